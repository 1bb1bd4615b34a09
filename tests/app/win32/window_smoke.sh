#!/usr/bin/env bash
# Smoke test of the Windows window under Wine (64-bit loader) and Xvfb: the program starts, its
# window appears with the exact title, the captions of its controls and columns are the Chinese
# ones, a second start ends at once with status 0 and leaves one window, a click of "退出" by
# the X server's own pointer (xdotool) ends the program with status 0. Screenshots of the window
# are written to the artifact folder.
#   window_smoke.sh QUORVEX_EXE WINDOW_PROBE_EXE [ARTIFACT_DIR]
# Environment: WINE64 (default /usr/lib/wine/wine64).
#   QUORVEX_SHARED_WINEPREFIX: a prefix whose persistent server the caller runs and ends, in the
#     caller's network namespace, with DISPLAY the session's X server (scripts/test-windows.sh
#     runs its tests in such a session); used as it is, and left running.
#   Otherwise QUORVEX_WINEPREFIX: the Wine prefix to use (default: a folder beside the executable,
#     made on the first run and kept for the next ones), whose server the test ends.
# Never ~/.wine. Exit 77 (skip) when Wine, Xvfb or xdotool is missing.
set -euo pipefail

# In a network namespace of its own, Wine's TCP table holds this test's sockets only: the
# machine's (tens of thousands on a busy one) would cost the first refresh minutes under Wine
# and make the list depend on whatever else runs. Without the right to make one, the test runs
# on the machine's table. A shared server lists the table of the namespace it runs in, the
# caller's: a namespace of this script's own would change nothing.
if [ "${1:-}" = --inside ]; then
  shift
  ip link set lo up 2> /dev/null || true
elif [ -z "${QUORVEX_SHARED_WINEPREFIX:-}" ] && unshare --net true 2> /dev/null; then
  exec unshare --net "$0" --inside "$@"
fi

exe=$(realpath "$1")
probe=$(realpath "$2")
artifacts=${3:-$(dirname "$exe")/window-smoke}
wine=${WINE64:-/usr/lib/wine/wine64}
prefix=${QUORVEX_WINEPREFIX:-$(dirname "$exe")/wineprefix-window}
title="Zentarok1.0.20180126"

for tool in "$wine" Xvfb xdotool import; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done
mkdir -p "$artifacts"
source "$(dirname "$0")/wine_session.sh"

# A shared session comes with its X server: the session's desktop process (explorer.exe), which
# every window of the session goes through, took its display from the program that started it.
if [ -n "${QUORVEX_SHARED_WINEPREFIX:-}" ]; then
  wine_shared_prefix "$QUORVEX_SHARED_WINEPREFIX"
else
  wine_prefix "$prefix"
fi
if [ -z "${QUORVEX_SHARED_WINEPREFIX:-}" ] || [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
# A window manager gives the window its frame and title bar, as on a desktop.
if command -v openbox > /dev/null; then
  openbox --sm-disable > /dev/null 2>&1 &
  pids+=("$!")
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The program, and the probe that waits for its window and lists its controls.
"$wine" "$exe" > "$artifacts/quorvex.out" 2>&1 &
program=$!
pids+=("$program")
"$wine" "$probe" 60 | tr -d '\r' > "$artifacts/probe.txt" || fail "no window appeared within 60 s"
cat "$artifacts/probe.txt"

grep -q "^window	$title	" "$artifacts/probe.txt" || fail "the window's title is not $title"
for caption in 刷新 只显示远程连接 5秒自动刷新 软件更新 退出; do
  grep -q "^control	Button	$caption	.*	visible\$" "$artifacts/probe.txt" ||
    fail "no visible button or check box \"$caption\""
done
grep -q "^control	Edit	1.0.20180126	.*	hidden\$" "$artifacts/probe.txt" ||
  fail "the hidden version box is missing or shown"
expected=(PID 程序名称 协议 本地主机 本地IP 本地端口 远程服务器 远程IP 远程端口 状态 地址 文件路径 "")
for i in "${!expected[@]}"; do
  grep -q "^column	$i	${expected[$i]}	" "$artifacts/probe.txt" ||
    fail "column $i is not \"${expected[$i]}\""
done

# The X window of the program: the screenshot, with the window drawn.
xid=$(wait_for_x_window "$title") || fail "no X window titled $title"
sleep 1
import -window root "$artifacts/win32-window.png"

# A second start ends at once with status 0 and shows no second window.
timeout 60 "$wine" "$exe" || fail "a second start ended with status $?"
[ "$(xdotool search --onlyvisible --name "^$title\$" | wc -l)" -eq 1 ] ||
  fail "a second start left a second window"

# The exit button, clicked where the probe saw it.
read -r x y w h < <(awk -F'\t' '$1 == "control" && $3 == "退出" {print $4, $5, $6, $7}' \
  "$artifacts/probe.txt")
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
status=0
for _ in $(seq 1 300); do
  kill -0 "$program" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$program" 2> /dev/null && fail "the program still runs 30 s after 退出 was clicked"
wait "$program" || status=$?
pids=("${pids[@]/$program/}")
[ "$status" -eq 0 ] || fail "the program ended with status $status after 退出"
echo "PASS: window shown with its captions, second start ended, 退出 ended the program with 0"
