# Sourced by scripts that need a private virtual display.

# start_display WORKDIR SECONDS COMMAND...: starts the X server that COMMAND
# runs on a display of its own, exports DISPLAY and sets `server` to its
# process id; fails if none comes up within SECONDS. COMMAND may start with
# another program that execs the server (a profiler), so that `server` stays
# the server's id. Sessions that share /tmp but not process ids take over
# each other's displays (a lock naming a process they cannot see looks
# stale), and clients then reach whichever server holds the display's
# abstract socket, which they try first: so a display counts only once this
# server holds it. The server does not reset when its last client leaves,
# which would turn the next one away while it does (slowly under a profiler).
start_display() {
  local work=$1 seconds=$2 n until
  shift 2
  n=$((100 + RANDOM % 800))
  for _ in 1 2 3 4 5; do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do
      n=$((n + 1))
    done
    # The server names its display on the descriptor it is given, once it is ready.
    rm -f "$work/display"
    exec 3>"$work/display"
    "$@" ":$n" -displayfd 3 -nolisten tcp -noreset >/dev/null 2>&1 &
    server=$!
    exec 3>&-
    until=$((SECONDS + seconds))
    while [ ! -s "$work/display" ] && [ "$SECONDS" -lt "$until" ] && kill -0 "$server" 2>/dev/null; do sleep 0.1; done
    if [ -s "$work/display" ] && holds_display "$server" "$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    n=$((n + 1))
  done
  echo "no virtual display came up: $*" >&2
  return 1
}

# start_xvfb WORKDIR GEOMETRY [PREFIX...]: Xvfb with one screen of GEOMETRY,
# under PREFIX where one is given (which may take a minute to come up).
start_xvfb() {
  local work=$1 geometry=$2 seconds=10
  shift 2
  [ $# -gt 0 ] && seconds=60
  start_display "$work" "$seconds" "$@" Xvfb -screen 0 "$geometry"
}

# holds_display PID N: does process PID listen on display N's abstract socket?
holds_display() {
  local inode
  for inode in $(awk -v name="@/tmp/.X11-unix/X$2" '$8 == name { print $7 }' /proc/net/unix); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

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
  start_display "$work" 10 Xorg -config "$work/xorg.conf" -logfile "$work/xorg.log" -sharevts -novtswitch
}

# wait_for_eyes: until the eyes window is there, at most ten seconds.
wait_for_eyes() {
  for _ in $(seq 100); do xdotool search --classname '^voggle$' >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
