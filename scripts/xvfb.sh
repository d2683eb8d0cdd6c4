# Sourced by scripts that need a private virtual display.
# start_xvfb WORKDIR GEOMETRY [PREFIX...]: starts Xvfb on a display of its
# own, exports DISPLAY and sets `server` to its process id; fails if none
# comes up. A PREFIX runs the server under another program (a profiler that
# execs it, so that `server` stays the server's id), which may take a minute.
# Sessions that share /tmp but not process ids take over each other's
# displays (a lock naming a process they cannot see looks stale), and
# clients then reach whichever server holds the display's abstract socket,
# which they try first: so a display counts only once this server holds it.
# The server does not reset when its last client leaves, which would turn
# the next one away while it does (slowly under a profiler).
start_xvfb() {
  local work=$1 geometry=$2 seconds=10 n until
  shift 2
  [ $# -gt 0 ] && seconds=60
  n=$((100 + RANDOM % 800))
  for _ in 1 2 3 4 5; do
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix; do
      n=$((n + 1))
    done
    # Xvfb names its display on the descriptor it is given, once it is ready.
    rm -f "$work/display"
    exec 3>"$work/display"
    "$@" Xvfb ":$n" -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset >/dev/null 2>&1 &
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
  echo "no virtual display came up" >&2
  return 1
}

# holds_display PID N: does process PID listen on display N's abstract socket?
holds_display() {
  local inode
  for inode in $(awk -v name="@/tmp/.X11-unix/X$2" '$8 == name { print $7 }' /proc/net/unix); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

# wait_for_eyes: until the eyes window is there, at most ten seconds.
wait_for_eyes() {
  for _ in $(seq 100); do xdotool search --classname '^voggle$' >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
