#!/usr/bin/env bash
# Runs window_fill_bench.exe under Wine's 64-bit loader and a private Xvfb (its table is a fake
# one, so the machine's sockets play no part), prints its measures and saves screenshots of the
# filled window (at its first size, at the top and scrolled, and with the marking of a second
# refresh) into the output folder.
#   run_window_fill_bench.sh WINDOW_FILL_BENCH_EXE OUTPUT_DIR [QQWry.Dat]
set -euo pipefail
exe=$(realpath "$1")
out=$(realpath -m "$2")
db=${3:-}
wine=${WINE64:-/usr/lib/wine/wine64}
mkdir -p "$out"
source "$(dirname "$0")/../../../tests/app/win32/wine_session.sh"
wine_prefix "${QUORVEX_WINEPREFIX:-$(dirname "$exe")/wineprefix-window}"
start_xvfb
if command -v openbox > /dev/null; then
  openbox --sm-disable > /dev/null 2>&1 &
  pids+=("$!")
fi
dbArgs=()
if [ -n "$db" ]; then
  cp "$db" "$(dirname "$exe")/bench-QQWry.Dat"
  dbArgs=(--db 'bench-QQWry.Dat')
fi
cd "$(dirname "$exe")"
rm -f "$out/window_fill_bench.txt"
"$wine" "./$(basename "$exe")" --hold 40 "${dbArgs[@]}" > "$out/window_fill_bench.txt" 2>&1 &
bench=$!
pids+=("$bench")
xid=$(wait_for_x_window "Zentarok1.0.20180126")
for _ in $(seq 1 1200); do
  grep -q '^memory filled' "$out/window_fill_bench.txt" 2> /dev/null && break
  sleep 0.1
done
tr -d '\r' < "$out/window_fill_bench.txt"
sleep 3
import -window root "$out/win32-10000-rows-marked.png"
# The last rows, the list's menu over one of them, the smallest size, and the question before
# ending processes (the benchmark's services end nothing, whatever the answer).
xdotool windowactivate --sync "$xid" 2> /dev/null || true
read -r x y w h < <(xdotool getwindowgeometry --shell "$xid" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
xdotool mousemove --sync $((x + 300)) $((y + 120)) click 1
xdotool key End
sleep 1
import -window root "$out/win32-10000-rows-end.png"
xdotool mousemove --sync $((x + 300)) $((y + 200)) click 1 click 3
sleep 1
import -window root "$out/win32-list-menu.png"
xdotool key Escape
sleep 0.5
# The smallest client area the window asks for: 661 x 300 at 96 dpi.
xdotool windowsize --sync "$xid" 661 300 2> /dev/null || xdotool windowsize "$xid" 661 300
sleep 1
import -window root "$out/win32-minimum-size.png"
# Back to the first size for the question.
xdotool windowsize --sync "$xid" 850 497 2> /dev/null || xdotool windowsize "$xid" 850 497
sleep 1
xdotool key Delete
sleep 2
import -window root "$out/win32-end-question.png"
question=$(xdotool search --onlyvisible --name '^Zentarok$' | head -1)
if [ -n "$question" ]; then
  xdotool windowactivate --sync "$question" 2> /dev/null || true
  xdotool key --window "$question" Escape
fi
sleep 1
import -window root "$out/win32-after-question.png"
wait "$bench"
