#!/usr/bin/env bash
# Sets the Win32 window under Wine beside the Qt window on Linux, each filled with 10,000 rows from
# the same fake table by the same refresh (bench/app/window_fill_common.cpp): the two benchmarks
# run alternately, ROUNDS times each, on one Xvfb under openbox (the Qt window through xcb, the
# Win32 one through Wine's X11 driver). Prints each side's median of the per-run medians of the
# refresh with the window (click to updated, painted) and without it, and the ratios
# Win32-under-Wine / Qt-on-Linux. The refresh without a window is the same portable code on both
# sides, so its ratio is what Wine and the MinGW build cost by themselves; the window ratio holds
# that cost too. Builds nothing: give it the two release executables.
#   compare_windows_fill.sh WIN32_FILL_BENCH_EXE QT_FILL_BENCH [ROUNDS [QQWry.Dat]]
# Environment: WINE64 (default /usr/lib/wine/wine64); QUORVEX_WINEPREFIX (default: a folder
# beside the Win32 executable, made on the first run and kept).
set -euo pipefail
win32=$(realpath "$1")
qt=$(realpath "$2")
rounds=${3:-5}
db=${4:-}
wine=${WINE64:-/usr/lib/wine/wine64}
source "$(dirname "$0")/../../tests/app/win32/wine_session.sh"

win32Args=(--runs 7)
qtArgs=(--runs 7)
if [ -n "$db" ]; then
  db=$(realpath "$db")
  # Wine's drive Z: is the root of the file system.
  win32Args+=(--db "Z:${db//\//\\}")
  qtArgs+=(--db "$db")
fi

wine_prefix "${QUORVEX_WINEPREFIX:-$(dirname "$win32")/wineprefix-window}"
start_xvfb
if command -v openbox > /dev/null; then
  openbox --sm-disable > /dev/null 2>&1 &
  pids+=("$!")
fi

out=$(mktemp -d)
trap 'rm -rf "$out"; end_session' EXIT

# The two medians a benchmark prints: with the window, then without it.
medians() {
  tr -d '\r' < "$1" | awk '
    /^refresh with the window/ { sub(/.*\): /, ""); print $1 }
    /^the same refresh without a window/ { sub(/.*: /, ""); print $1 }' | paste -sd ' '
}

for round in $(seq 1 "$rounds"); do
  "$wine" "$win32" "${win32Args[@]}" > "$out/win32.txt" 2>&1 || {
    cat "$out/win32.txt" >&2
    exit 1
  }
  QT_QPA_PLATFORM=xcb "$qt" "${qtArgs[@]}" > "$out/qt.txt" 2>&1 || {
    cat "$out/qt.txt" >&2
    exit 1
  }
  for side in win32 qt; do
    if [ -n "$db" ] && ! tr -d '\r' < "$out/$side.txt" | grep -q '^database: loaded$'; then
      echo "the $side benchmark did not open $db" >&2
      exit 1
    fi
  done
  read -r w32Window w32Core < <(medians "$out/win32.txt")
  read -r qtWindow qtCore < <(medians "$out/qt.txt")
  echo "round $round: Win32 under Wine $w32Window ms (without a window $w32Core ms);" \
    "Qt on Linux $qtWindow ms (without a window $qtCore ms)"
  echo "$w32Window $w32Core $qtWindow $qtCore" >> "$out/rounds.txt"
done

awk -v rounds="$rounds" '
  function median(column,   i, n, v, t) {
    n = 0
    for (i = 1; i <= NR; i++) v[++n] = value[i, column]
    for (i = 1; i <= n; i++) for (t = i + 1; t <= n; t++) if (v[t] < v[i]) { x = v[i]; v[i] = v[t]; v[t] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { for (c = 1; c <= 4; c++) value[NR, c] = $c }
  END {
    w = median(1); wc = median(2); q = median(3); qc = median(4)
    printf "10,000 rows, median of %d rounds (each the median of 7 refreshes):\n", rounds
    printf "  Win32 window under Wine: %.1f ms; the same refresh without a window %.1f ms\n", w, wc
    printf "  Qt window on Linux:      %.1f ms; the same refresh without a window %.1f ms\n", q, qc
    printf "  Win32-under-Wine / Qt-on-Linux: window %.2f, without a window %.2f\n", w / q, wc / qc
  }' "$out/rounds.txt"
