#!/usr/bin/env bash
# The Windows build's tests: builds the x86_64 Windows programs and tests with MinGW-w64 and runs
# the tests under Wine's 64-bit loader, through CTest (CMAKE_CROSSCOMPILING_EMULATOR), each with
# its time-out; then builds the i686 programs, which this machine cannot run. Wine gets a prefix
# of its own under build/ (never ~/.wine), one persistent server for the run and one Xvfb for the
# window's smoke test, ended afterwards.
# Arguments go to CTest (`bash scripts/test-windows.sh -R windows.` runs the Windows layer's tests
# only). Installs the packages of scripts/deps.sh first.
#
# The tests run in a network namespace of their own with only the loopback interface, where the
# system's TCP table holds just their sockets: Wine lists the table by reading every socket of
# the namespace, and on a busy machine with tens of thousands of them that takes minutes, or never
# ends while they come and go. Without the rights to make a namespace they run beside the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/windows-build-env.sh

wine_prefix_up
windows_configure x86_64 -DQUORVEX_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE64"
cmake --build build/windows-x64 -j2
# A real database beside quorvex-cli.exe for the location subcommands' test over it, when the
# native set-up has made one (scripts/test.sh runs first).
if [ -f build/dev/cli/QQWry.Dat ]; then
  cp -f build/dev/cli/QQWry.Dat build/windows-x64/cli/QQWry.Dat
fi

# The Wine server has to live in the namespace of the tests, so the one of the build ends first.
wineserver -k 2>/dev/null || true
run_tests='
  set -euo pipefail
  if [ -n "${QUORVEX_NETNS:-}" ]; then ip link set lo up; fi
  wine=$WINE64
  source tests/app/win32/wine_session.sh
  # An X server before the first program: the session'"'"'s desktop process (explorer.exe), which
  # the first program starts and every window of the session goes through, takes its display
  # from that program. Only the window'"'"'s smoke test draws on it.
  if command -v Xvfb >/dev/null; then start_xvfb; fi
  wine_persistent_server "$WINEPREFIX"
  # The window'"'"'s smoke test runs its programs in this prefix, server and display too.
  export QUORVEX_SHARED_WINEPREFIX=$WINEPREFIX
  # One program first, alone: two that start the session'"'"'s services at once can hang there.
  "$WINE64" cmd.exe /c exit 0 >/dev/null 2>&1
  # The loopback tests reach 127.0.0.1 directly: Wine'"'"'s WinINet reads these variables. The
  # writer'"'"'s test of a 16 MiB database, which takes seconds on Linux, runs for over ten minutes
  # in Wine'"'"'s heap with its tens of thousands of blocks: the Linux suite runs it.
  env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY \
    ctest --test-dir build/windows-x64 --parallel 2 --output-on-failure \
    -E "^geo\.QQWryWriter\.RefusesADatabaseBeyondThePointersReach$" "$@"'
if unshare --net true 2>/dev/null; then
  QUORVEX_NETNS=1 unshare --net bash -c "$run_tests" bash "$@"
else
  echo "test-windows: no network namespace here; the tests share the machine's TCP table"
  bash -c "$run_tests" bash "$@"
fi

# 32-bit Windows: compiled and linked only.
windows_configure i686 -DQUORVEX_BUILD_TESTS=OFF
windows_build_programs build/windows-x86
echo "test-windows: the x86_64 tests passed under Wine; the i686 programs built in build/windows-x86"
