#!/usr/bin/env bash
# Checks the Debian package as a distribution and a user meet it: lintian finds no error, the
# package holds what it should, and, where the system may be changed (CI=true, as in a fresh
# root, or QUORVEX_INSTALL_TEST=1), it installs with apt-get, quorvex-cli in the binary folder
# locates 8.8.8.8 in the installed database, the installed window starts under Xvfb, the installed
# desktop file and metainfo validate, and the package removes without leaving a file behind.
#   check_package.sh DEB
set -uo pipefail
deb=$(realpath "${1:?usage: check_package.sh DEB}")
passed=0 failed=0
check() {  # check NAME COMMAND...: runs COMMAND, counts and reports the result
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "PASS: $name"
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
  fi
}

lintian_clean() {
  lintian --fail-on error "$deb"
}

holds_everything() {
  local listing missing=0 path
  listing=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for path in ./usr/lib/quorvex/quorvex ./usr/lib/quorvex/quorvex-cli ./usr/lib/quorvex/QQWry.Dat \
    ./usr/lib/quorvex/quorvex-helper \
    ./usr/bin/quorvex ./usr/bin/quorvex-cli ./usr/share/applications/org.quorvex.Quorvex.desktop \
    ./usr/share/metainfo/org.quorvex.Quorvex.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.quorvex.Quorvex.svg \
    ./usr/share/icons/hicolor/128x128/apps/org.quorvex.Quorvex.png \
    ./usr/share/man/man1/quorvex.1.gz ./usr/share/man/man1/quorvex-cli.1.gz \
    ./usr/share/doc/quorvex/copyright; do
    grep -qxF "$path" <<<"$listing" || { echo "not in the package: $path"; missing=1; }
  done
  # Dependencies are computed from the linked libraries.
  dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || { echo "Depends lacks Qt"; missing=1; }
  # The maintainer script needs addgroup and setcap.
  dpkg-deb --field "$deb" Depends | grep -qw 'adduser' || { echo "Depends lacks adduser"; missing=1; }
  dpkg-deb --field "$deb" Depends | grep -qw 'libcap2-bin' || { echo "Depends lacks libcap2-bin"; missing=1; }
  return "$missing"
}

check "lintian reports no error" lintian_clean
check "the package holds the programs, database, desktop files, icons, manuals, copyright" \
  holds_everything

if [ "${CI:-}" != true ] && [ "${QUORVEX_INSTALL_TEST:-}" != 1 ]; then
  echo "SKIP: installing the package (changes this system; runs with CI=true or QUORVEX_INSTALL_TEST=1)"
  echo "package: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi
if dpkg-query -W -f='${Status}' quorvex 2>/dev/null | grep -q 'ok installed'; then
  echo "FAIL: a quorvex package is installed already; not replacing it"
  echo "package: $passed passed, $((failed + 1)) failed"
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
installs() { timeout 600 apt-get install -y -qq "$deb" >/dev/null; }
check "apt-get installs the package" installs

locates() {
  local out
  out=$(cd / && env -u QUORVEX_DB quorvex-cli lookup 8.8.8.8) || return 1
  echo "$out"
  [ "$(command -v quorvex-cli)" = /usr/bin/quorvex-cli ] &&
    [ "$(cut -f7 <<<"$out")" = "美国加利福尼亚州圣克拉拉山景城谷歌公司DNS服务器" ]
}
check "quorvex-cli lookup 8.8.8.8 prints the location from the installed database" locates

window_starts() {
  local runtime status
  runtime=$(mktemp -d)
  # The window keeps running until the timeout ends it with SIGTERM, on which it exits with 0.
  XDG_RUNTIME_DIR=$runtime timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    quorvex & pid=$!
    for _ in $(seq 1 300); do
      if xwininfo -root -tree | grep -q "\"Zentarok1.0.20180126\":"; then
        kill -TERM "$pid"; wait "$pid"; exit
      fi
      kill -0 "$pid" 2>/dev/null || { wait "$pid"; echo "quorvex ended before its window showed"; exit 1; }
      sleep 0.1
    done
    echo "no window"; kill -KILL "$pid"; exit 1'
  status=$?
  rm -rf "$runtime"
  return "$status"
}
check "the installed window starts under Xvfb and ends on SIGTERM with status 0" window_starts
helper_set_up() {
  local helper=/usr/lib/quorvex/quorvex-helper caps program
  getent group quorvex >/dev/null || { echo "no group quorvex"; return 1; }
  [ "$(stat -c '%U:%G %a' "$helper")" = "root:quorvex 750" ] ||
    { echo "helper is $(stat -c '%U:%G %a' "$helper")"; return 1; }
  caps=$(getcap "$helper")
  for cap in cap_kill cap_sys_ptrace cap_dac_read_search; do
    grep -q "$cap" <<<"$caps" || { echo "helper lacks $cap: $caps"; return 1; }
  done
  # The big programs never hold a capability.
  for program in /usr/lib/quorvex/quorvex /usr/lib/quorvex/quorvex-cli; do
    [ -z "$(getcap "$program")" ] || { echo "$program holds $(getcap "$program")"; return 1; }
  done
}
check "the helper is root:quorvex 0750 with its capabilities, the programs hold none" helper_set_up
check "desktop-file-validate passes on the installed desktop file" \
  desktop-file-validate /usr/share/applications/org.quorvex.Quorvex.desktop
check "appstreamcli validate passes on the installed metainfo" \
  appstreamcli validate --no-net /usr/share/metainfo/org.quorvex.Quorvex.metainfo.xml

removes_cleanly() {
  local files left=0 f
  files=$(dpkg-query -L quorvex) || return 1
  timeout 300 apt-get purge -y -qq quorvex >/dev/null || return 1
  dpkg-query -W -f='${Status}' quorvex 2>/dev/null | grep -q 'ok installed' && return 1
  while IFS= read -r f; do
    # Folders shared with other packages stay; every file and link of ours must be gone.
    if [ -e "$f" ] || [ -L "$f" ]; then
      [ -d "$f" ] && [ ! -L "$f" ] && [ "$f" != /usr/lib/quorvex ] && [ "$f" != /usr/share/doc/quorvex ] && continue
      echo "left behind: $f"
      left=1
    fi
  done <<<"$files"
  return "$left"
}
check "the package removes without leaving a file behind" removes_cleanly

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
