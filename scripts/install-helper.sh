#!/usr/bin/env bash
# Sets up a build folder's privileged helper the way the package sets up the installed one: the
# system group quorvex, and a copy of quorvex-helper beside the window and beside quorvex-cli
# (each looks for it in its own folder), owned root:quorvex, mode 0750, with the file
# capabilities cap_kill, cap_sys_ptrace and cap_dac_read_search. Members of the group then see
# every connection's owner and can end other users' processes; nobody else can run the helper.
# Run it again after rebuilding the helper.
#   sudo scripts/install-helper.sh [BUILD_DIR]      (default: build/release)
set -euo pipefail
build=${1:-build/release}
helper="$build/helper/quorvex-helper"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-helper.sh: run as root (sudo)" >&2
  exit 1
fi
if [ ! -f "$helper" ]; then
  echo "install-helper.sh: $helper not found; build first" >&2
  exit 1
fi
command -v setcap >/dev/null || {
  echo "install-helper.sh: setcap not found (Debian package libcap2-bin)" >&2
  exit 1
}
getent group quorvex >/dev/null || groupadd --system quorvex
tmp=
trap 'rm -f -- "$tmp"' EXIT
installed=0
for dir in "$build/app" "$build/cli"; do
  [ -d "$dir" ] || continue
  # A new file beside the target, renamed over it once it is complete and set up.
  tmp=$(mktemp "$dir/.quorvex-helper.XXXXXX")
  cp -- "$helper" "$tmp"
  chown root:quorvex -- "$tmp"
  chmod 0750 -- "$tmp"
  setcap cap_kill,cap_sys_ptrace,cap_dac_read_search+ep "$tmp"
  sync -- "$tmp"
  mv -f -- "$tmp" "$dir/quorvex-helper"
  tmp=
  echo "installed $dir/quorvex-helper"
  installed=1
done
if [ "$installed" -eq 0 ]; then
  echo "install-helper.sh: no app/ or cli/ folder in $build" >&2
  exit 1
fi
echo "Add a user to the group with: sudo usermod -aG quorvex USER (takes effect at the next login)"
