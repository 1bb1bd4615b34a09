#!/usr/bin/env bash
# Sets everything up and runs every test: the Debian packages, the dev build (ASan + UBSan), a
# real location database beside the binaries, then CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
bash scripts/fetch-database.sh build/dev
ctest --preset dev --parallel 2 "$@"
