# Sourced by the tests that run the real program under Xvfb.
#
#   in_xvfb SCRIPT ARGS...   runs `SCRIPT --inside ARGS...` under xvfb-run with a private runtime
#                            folder (the instance lock and the raise socket of this run only) and
#                            the sanitizer suppressions, and exits with its status
#   pids+=("$!")             a process started in the session; each is ended by its PID at exit

in_xvfb() {
  local script=$1 runtime status=0
  shift
  runtime=$(mktemp -d)
  # Sanitizer builds: a buffer that libdbus keeps for Qt's bus thread until the process ends is
  # no leak of ours, and must not turn an exit status the tests check into 1.
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan_suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" "$script" --inside "$@" ||
    status=$?
  rm -rf "$runtime"
  exit "$status"
}

pids=()
end_started() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
