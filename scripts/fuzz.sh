#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (default 60 s).
# Seeds are hex text files in fuzz/seeds/<target>/ (lines starting with # are comments).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  for seed in fuzz/seeds/"$name"/*.hex; do
    [ -f "$seed" ] || continue
    hex=$(grep -v '^#' "$seed" | tr -d ' \n')
    printf "$(printf '%s' "$hex" | sed 's/\(..\)/\\x\1/g')" >"$corpus/$(basename "$seed" .hex)"
  done
  echo "Fuzzing $name for $seconds s"
  # Crash, leak or timeout artifacts land in the working folder; a failure fails the script.
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$corpus" >"$corpus.log" 2>&1; then
    status=1
  fi
  tail -n 15 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done
exit $status
