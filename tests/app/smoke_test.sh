#!/usr/bin/env bash
# Smoke test of the real program under Xvfb: the window with its exact title appears, a
# screenshot is written, a second start ends at once with status 0 and no second window, SIGTERM
# closes the window and the program ends with status 0, and once the first instance has ended a
# new start runs normally.
#   smoke_test.sh QUORVEX TCP_PEER ARTIFACT_DIR
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh"
[ "${1:-}" = "--inside" ] || in_xvfb "$0" "$@"
shift
quorvex=$1 peer=$2 artifacts=$3
title="Zentarok1.0.20180126"
mkdir -p "$artifacts"

trap end_started EXIT

# Windows that carry exactly the title and are mapped.
count_windows() {
  local n=0 id
  for id in $(xwininfo -root -tree | awk -v t="\"$title\":" '$2 == t {print $1}'); do
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && n=$((n + 1))
  done
  echo "$n"
}

wait_for_window() {
  for _ in $(seq 1 300); do
    [ "$(count_windows)" -ge 1 ] && return 0
    sleep 0.1
  done
  echo "FAIL: no window titled $title appeared" >&2
  return 1
}

coproc PEER { "$peer"; }
pids+=("$PEER_PID")
read -r ready port <&"${PEER[0]}"
[ "$ready" = ready ] || { echo "FAIL: the connection helper did not start" >&2; exit 1; }

"$quorvex" &
first=$!
pids+=("$first")
wait_for_window
sleep 1  # let the first paint finish
import -window root "$artifacts/quorvex-smoke.png"
echo "screenshot: $artifacts/quorvex-smoke.png"

set +e
timeout 60 "$quorvex"
status=$?
set -e
[ "$status" -eq 0 ] || { echo "FAIL: a second start ended with status $status" >&2; exit 1; }
sleep 0.5
[ "$(count_windows)" -eq 1 ] || { echo "FAIL: $(count_windows) windows after a second start" >&2; exit 1; }
kill -0 "$first" || { echo "FAIL: the first instance ended" >&2; exit 1; }

kill -TERM "$first"
set +e
wait "$first"
status=$?
set -e
[ "$status" -eq 0 ] || { echo "FAIL: after SIGTERM the program ended with status $status" >&2; exit 1; }
[ "$(count_windows)" -eq 0 ] || { echo "FAIL: the window is still shown after SIGTERM" >&2; exit 1; }
"$quorvex" &
again=$!
pids+=("$again")
wait_for_window
echo "PASS: window '$title' shown, a second start ended with 0, SIGTERM ended the first with 0," \
  "a later start ran (peer port $port)"
