#!/usr/bin/env bash
# Sets everything up and starts the program: the Debian packages, the release build, a real
# location database beside the binaries, then the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release
bash scripts/fetch-database.sh build/release
exec build/release/app/quorvex "$@"
