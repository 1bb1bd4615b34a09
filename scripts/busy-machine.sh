#!/usr/bin/env bash
# Runs a command on a busy machine: while it runs, 20,000 established loopback connections are
# held across a few processes and about 1,000 more are opened and closed every second, all on
# 127.0.0.0/8. Afterwards everything the script started is ended, and it exits with the
# command's status.
#   busy-machine.sh [--connections N] [--processes N] [--churn PER_SECOND] [--build DIR] COMMAND...
# The load program is built with the tests (default build folder: build/dev); for example
#   bash scripts/busy-machine.sh ctest --preset dev -j2 --repeat until-fail:2
set -euo pipefail

connections=20000 processes=4 churn=1000
build=$(cd "$(dirname "$0")/.." && pwd)/build/dev
while [ $# -gt 0 ]; do
  case $1 in
    --connections) connections=$2; shift 2 ;;
    --processes) processes=$2; shift 2 ;;
    --churn) churn=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "busy-machine.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: busy-machine.sh [options] COMMAND..." >&2; exit 2; }
load=$build/tests/connections/quorvex_busy_load
[ -x "$load" ] || { echo "busy-machine.sh: $load is missing; build the tests first" >&2; exit 2; }

# The load leads a process group of its own, ends when its standard input (our pipe) closes, and
# its processes end with it; the group is also ended by its id below, whatever happens.
coproc LOAD { exec "$load" "$connections" "$processes" "$churn"; }
load_pid=$LOAD_PID
finish() {
  kill -KILL -- "-$load_pid" 2>/dev/null || kill -KILL "$load_pid" 2>/dev/null || true
  wait "$load_pid" 2>/dev/null || true
}
trap finish EXIT
trap 'exit 130' INT TERM

if ! read -r ready rest <&"${LOAD[0]}" || [ "$ready" != ready ]; then
  echo "busy-machine.sh: the load did not start" >&2
  exit 1
fi
echo "busy-machine.sh: $rest; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
start=$(date +%s)
set +e
"$@"
status=$?
set -e
end=$(date +%s)
if ! kill -0 "$load_pid" 2>/dev/null; then
  echo "busy-machine.sh: the load ended before the command did" >&2
  status=1
fi
echo "busy-machine.sh: the command took $((end - start)) s, status $status;" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
# Closing its input makes the load report its churn and end; the EXIT trap makes sure.
eval "exec ${LOAD[1]}>&-"
wait "$load_pid" 2>/dev/null || true
exit "$status"
