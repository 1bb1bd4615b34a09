#!/usr/bin/env bash
# Sets everything up and runs every test: the Debian packages, the dev build (ASan + UBSan), a
# real location database beside the binaries, then CTest; then the Debian package is made and
# checked (tests/package/check_package.sh: lintian, contents, and, in CI or a fresh root, install,
# use and removal); then the Windows build's tests under Wine and the 32-bit Windows build
# (scripts/test-windows.sh). Arguments go to CTest; with arguments the package and Windows steps
# are left out, so `bash scripts/test.sh -R Qqwry` runs just those tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
bash scripts/fetch-database.sh build/dev
ctest --preset dev --parallel 2 "$@"
if [ $# -eq 0 ]; then
  # package.sh's output goes on as it comes (no tee to /dev/stderr: reopening that truncates a
  # log file that standard error is redirected to); the package folder holds just the one .deb.
  bash scripts/package.sh >&2
  deb=$(ls build/release/package/quorvex_*.deb)
  bash tests/package/check_package.sh "$deb"
  bash scripts/test-windows.sh
fi
