#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs every fuzz_* executable that the fuzz preset
# built, sharing SECONDS (default 60) among them. Seeds come from fuzz/seeds/<target>/: a .hex
# file is hex text (lines starting with # are comments), any other file is taken as it is. Any
# finding (crash, sanitizer report, leak, timeout, out of memory) fails the run; its input is
# kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all

targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi
share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1
findings=build/fuzz/findings
mkdir -p "$findings"

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  for seed in fuzz/seeds/"$name"/*; do
    [ -f "$seed" ] || continue
    case "$seed" in
      *.hex)
        hex=$(grep -v '^#' "$seed" | tr -d ' \n')
        printf "$(printf '%s' "$hex" | sed 's/\(..\)/\\x\1/g')" >"$corpus/$(basename "$seed" .hex)"
        ;;
      *) cp "$seed" "$corpus/" ;;
    esac
  done
  echo "Fuzzing $name for $share s"
  if ! "$target" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$corpus" >"$corpus.log" 2>&1; then
    status=1
    echo "FINDING in $name:" >&2
  fi
  tail -n 15 "$corpus.log"
  rm -rf "$corpus" "$corpus.log"
done
[ "$status" -eq 0 ] || ls -l "$findings" >&2
exit $status
