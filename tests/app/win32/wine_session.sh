# Sourced by the scripts that run the Windows window under Wine and Xvfb.
#
#   wine_prefix DIR        uses DIR as WINEPREFIX (made on first use, with the CJK font link); its
#                          server is ended at exit
#   wine_shared_prefix DIR uses DIR as WINEPREFIX as it is, with the persistent server that its
#                          owner runs and ends (scripts/test-windows.sh's tests run in one)
#   wine_persistent_server DIR
#                          uses DIR as WINEPREFIX as it is and starts one persistent server for
#                          it, for every program of the run; ended at exit
#   start_xvfb             a private X server for this run; DISPLAY is set
#   wait_for_x_window T    prints the id of the mapped X window titled exactly T (bounded wait)
#   pids+=("$!")           a process started by the script; each is ended by its PID at exit

source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-cjk-fonts.sh"

pids=()
xvfb_pid=
own_server=

end_session() {
  for pid in "${pids[@]}"; do
    [ -n "$pid" ] && kill "$pid" 2> /dev/null || true
  done
  # The prefix's own server, which this script's Wine processes started; a shared one is its
  # owner's, and other programs may be using it.
  [ -n "$own_server" ] && "$(dirname "$wine")/wineserver" -k 2> /dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap end_session EXIT

wine_shared_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=${WINEDEBUG:--all}
  # No Mono or Gecko installer dialogs, no menu entries written into the user's desktop.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

wine_prefix() {
  wine_shared_prefix "$1"
  own_server=1
  if [ ! -f "$WINEPREFIX/.quorvex-ready" ]; then
    mkdir -p "$WINEPREFIX"
    DISPLAY= "$wine" wineboot --init > /dev/null 2>&1
    wine_link_cjk_fonts "$wine"
    "$(dirname "$wine")/wineserver" -w
    touch "$WINEPREFIX/.quorvex-ready"
  fi
}

wine_persistent_server() {
  wine_shared_prefix "$1"
  own_server=1
  "$(dirname "$wine")/wineserver" -p
}

start_xvfb() {
  local numberFile display=
  numberFile=$(mktemp)
  # -displayfd: the server picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$numberFile" > /dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 300); do
    display=$(head -1 "$numberFile")
    [ -n "$display" ] && break
    sleep 0.1
  done
  rm -f "$numberFile"
  if [ -z "$display" ]; then
    echo "FAIL: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$display"
}

wait_for_x_window() {
  local id
  for _ in $(seq 1 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1) || true
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
