# Sourced by scripts that need a private virtual display.
# start_display WORKDIR SERVER [ARGS...]: starts an X server on a free
# display, exports DISPLAY and sets `server` to its process id; fails if it
# does not come up within ten seconds.
start_display() {
  local work=$1 named
  shift
  named=$(mktemp "$work/display.XXXXXX")
  # The server names its display on the descriptor it is given, once it is ready.
  exec 3>"$named"
  "$@" -displayfd 3 -nolisten tcp >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$named" ] || ! kill -0 "$server" 2>/dev/null && break
    sleep 0.1
  done
  [ -s "$named" ] || { echo "no virtual display came up: $*" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$named")"
}

# start_xvfb WORKDIR GEOMETRY [ARGS...]: Xvfb with one screen of GEOMETRY.
start_xvfb() { start_display "$1" Xvfb -screen 0 "$2" "${@:3}"; }

# start_xorg_dummy WORKDIR PRIMARY SECOND: Xorg with the dummy video driver and
# two screens of WIDTHxHEIGHT, SECOND left of PRIMARY, joined by Xinerama into
# two heads (PRIMARY the first). Needs root; its log is WORKDIR/xorg.log.
start_xorg_dummy() {
  local work=$1 i=0 geometry
  shift
  {
    # No input devices of the machine's: the server keeps its virtual core pointer and keyboard.
    printf 'Section "ServerFlags"\n  Option "AutoAddDevices" "false"\n  Option "DontVTSwitch" "true"\nEndSection\n'
    printf 'Section "Monitor"\n  Identifier "m"\n  HorizSync 5-1000\n  VertRefresh 5-200\nEndSection\n'
    for geometry in "$@"; do
      printf 'Section "Device"\n  Identifier "d%s"\n  Driver "dummy"\n  VideoRam 32768\nEndSection\n' "$i"
      printf 'Section "Screen"\n  Identifier "s%s"\n  Device "d%s"\n  Monitor "m"\n  DefaultDepth 24\n' "$i" "$i"
      printf '  SubSection "Display"\n    Depth 24\n    Virtual %s %s\n  EndSubSection\nEndSection\n' "${geometry%x*}" "${geometry#*x}"
      i=$((i + 1))
    done
    printf 'Section "ServerLayout"\n  Identifier "l"\n  Screen 0 "s0" 0 0\n  Screen 1 "s1" LeftOf "s0"\n'
    printf '  Option "Xinerama" "on"\nEndSection\n'
  } >"$work/xorg.conf"
  # Shares the console's VT and never switches it: nothing else on the machine notices.
  start_display "$work" Xorg -config "$work/xorg.conf" -logfile "$work/xorg.log" -noreset -sharevts -novtswitch
}

# wait_for_eyes: until the eyes window is there, at most ten seconds.
wait_for_eyes() {
  for _ in $(seq 100); do xdotool search --classname '^voggle$' >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
