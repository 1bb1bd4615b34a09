#!/usr/bin/env bash
# With no safe place for the instance lock (no runtime folder, and a file where the state folder
# should be: what another user could prepare), the program says on standard error that
# single-instance checking is off and shows its window all the same; SIGTERM then ends it with
# status 0.
#   no_lock_place_test.sh QUORVEX
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
  exit
fi
quorvex=$2
title="Zentarok1.0.20180126"
dir=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

touch "$dir/state"
env -u XDG_RUNTIME_DIR XDG_STATE_HOME="$dir/state" HOME="$dir/state" "$quorvex" 2>"$dir/err" &
pid=$!
shown=0
for _ in $(seq 1 300); do
  if xwininfo -root -tree | grep -q "\"$title\":"; then
    shown=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" -ne 1 ]; then
  echo "FAIL: no window; the program ended or hung:" >&2
  cat "$dir/err" >&2
  exit 1
fi
if ! grep -q 'single-instance checking is off' "$dir/err"; then
  echo "FAIL: no note on standard error:" >&2
  cat "$dir/err" >&2
  exit 1
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
  echo "FAIL: exit status $status after SIGTERM" >&2
  exit 1
fi
echo "PASS: without a place for the lock the window was shown, with the note on standard error"
