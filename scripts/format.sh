#!/usr/bin/env bash
# Applies clang-format to every tracked and new C++ source file.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' '*.hpp' '*.cc' \
  | xargs -r clang-format -i
