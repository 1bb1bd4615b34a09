#!/usr/bin/env bash
# With no safe place for the instance lock (no runtime folder, and a file where the state folder
# should be: what another user could prepare), the program says on standard error that
# single-instance checking is off and runs all the same; SIGTERM then ends it with status 0.
#   no_lock_place_test.sh QUORVEX
set -euo pipefail
quorvex=$1
dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

touch "$dir/state"
env -u XDG_RUNTIME_DIR XDG_STATE_HOME="$dir/state" HOME="$dir/state" QT_QPA_PLATFORM=offscreen \
  "$quorvex" 2>"$dir/err" &
pid=$!
# Until the note appears or the program ends, whichever comes first (the loop only bounds a hang).
for _ in $(seq 1 600); do
  grep -q 'single-instance checking is off' "$dir/err" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'single-instance checking is off' "$dir/err"; then
  echo "FAIL: no note on standard error:" >&2
  cat "$dir/err" >&2
  exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program ended instead of running without the lock" >&2
  exit 1
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
  echo "FAIL: exit status $status after SIGTERM" >&2
  cat "$dir/err" >&2
  exit 1
fi
echo "PASS"
