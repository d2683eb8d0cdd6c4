# Sourced by the scripts that use a suite's root: one run at a time holds
# it (it builds in the root's /work and runs compositors there), and a
# second run of the same suite waits until the first has ended.
# hold_root_lock ROOTS SUITE: held until the calling shell exits; the
# commands it starts get the lock's descriptor closed (`9>&-`), so that
# nothing left running keeps the next run waiting.
hold_root_lock() {
  mkdir -p "$1"
  exec 9>"$1/$2.lock"
  if ! flock -n 9; then
    echo "desktops: another run is using the Debian $2 root; waiting for it to end" >&2
    flock 9
  fi
}
