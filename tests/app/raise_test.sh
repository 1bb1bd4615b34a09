#!/usr/bin/env bash
# A second start of the real program brings the running window to the front, under Xvfb and a
# window manager (openbox): once while another window covers it and has the focus, once while it
# is minimised. Each second start ends with status 0 and opens no window of its own. Every wait
# is a bounded poll of the window manager's state, never a fixed delay.
#   raise_test.sh QUORVEX
# Exits 77 (skipped) when the window manager or the X tools it drives are not installed.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh"
if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run openbox xdotool xprop xwininfo xmessage; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  in_xvfb "$0" "$@"
fi
shift
quorvex=$1
title="Zentarok1.0.20180126"

trap end_started EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls `condition` (a command) every 0.1 s, at most `tries` times.
poll() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# The window manager's view of a client window: its ICCCM state and the focused window.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
active_window() { printf '%d\n' "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.* # //p' | cut -d, -f1)"; }
# The topmost managed window (the list runs from bottom to top).
top_window() {
  printf '%d\n' "$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.* # //p' | tr ',' '\n' | tail -n 1)"
}
iconic() { [ "$(wm_state "$1")" = Iconic ]; }
in_front() { [ "$(active_window)" = "$1" ] && [ "$(top_window)" = "$1" ]; }
shown_normal() { [ "$(wm_state "$1")" = Normal ] && xwininfo -id "$1" | grep -q IsViewable; }
windows_titled() { xdotool search --name "^${title}\$" 2>/dev/null | wc -l; }

second_start() {
  local status=0
  timeout 120 "$quorvex" || status=$?
  [ "$status" -eq 0 ] || fail "a second start ended with status $status"
  kill -0 "$first" 2>/dev/null || fail "the first instance ended"
  [ "$(windows_titled)" -eq 1 ] || fail "$(windows_titled) windows titled $title after a second start"
}

openbox --sm-disable &
pids+=("$!")
poll 300 wm_running || fail "the window manager did not start"

"$quorvex" &
first=$!
pids+=("$first")
# The window appears after the first refresh: up to minutes on a busy machine.
window=
find_window() {
  window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
poll 1800 find_window || fail "no window titled $title appeared"
poll 300 shown_normal "$window" || fail "the window is not shown normally (WM_STATE $(wm_state "$window"))"

# 1. Covered by another program's window, which has the focus.
xmessage -geometry 1000x700+0+0 "a window over the list" &
pids+=("$!")
cover_in_front() {
  local id
  id=$(xdotool search --onlyvisible --class Xmessage 2>/dev/null | head -n 1)
  [ -n "$id" ] && in_front "$id"
}
poll 300 cover_in_front || fail "the covering window did not come to the front"
second_start
poll 300 in_front "$window" ||
  fail "not in front after a second start (active $(active_window), top $(top_window), window $window)"

# 2. Minimised.
xdotool windowminimize "$window"
poll 300 iconic "$window" || fail "the window could not be minimised"
second_start
poll 300 shown_normal "$window" || fail "still minimised after a second start (WM_STATE $(wm_state "$window"))"
poll 300 in_front "$window" || fail "restored but not in front after a second start"

echo "PASS: a second start brought the covered window and the minimised one to the front, ending with 0"
