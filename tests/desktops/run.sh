#!/usr/bin/env bash
# Builds the project inside a Debian root of SUITE with that suite's compiler
# and runs its tests there: the Wayland ones under that suite's KWin and
# GNOME Shell (the extension installed as `cmake --install` puts it), under
# sway and labwc, and those that need no display.
# Usage: tests/desktops/run.sh SUITE [COMMAND...]
#   With a command, that runs in the root's copy of the project instead
#   (e.g. bench/wayland_pointer.sh /work/build 20).
set -euo pipefail
suite=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
. "$here/lock.sh"
hold_root_lock "${VOGGLE_ROOTS:-/var/cache/voggle/roots}" "$suite"
root=$("$here/root.sh" "$suite" 9>&-)

# The project's files as git sees them (tracked, and new ones not ignored),
# into the root; the build folder there is kept between runs.
rm -rf --one-file-system "$root/work/src"
mkdir -p "$root/work/src"
# (A file deleted but not yet committed is left out, not an error.)
(cd "$project" && git ls-files -z --cached --others --exclude-standard |
  tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$root/work/src"

versions=$("$here/enter.sh" "$root" 9>&- sh -c \
  'echo "$(g++ --version | head -1); KWin $(kwin_wayland --version 2>/dev/null | cut -d" " -f2); $(gnome-shell --version 2>/dev/null); $(sway --version 2>/dev/null); $(labwc --version 2>/dev/null | head -1)"')
echo "desktops: Debian $suite: $versions"
if [ $# -gt 0 ]; then
  exec "$here/enter.sh" "$root" bash -c 'cd /work/src && exec "$@"' command "$@"
fi
"$here/enter.sh" "$root" 9>&- bash -c '
  set -e
  for step in "cmake -S /work/src -B /work/build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOGGLE_WLROOTS_TESTS=ON" "cmake --build /work/build -j 2"; do
    $step >/work/build.log 2>&1 || { tail -60 /work/build.log; echo "desktops: failed: $step"; exit 1; }
  done
  # Warnings are errors in the project: a clean build says it all.
  cd /work/build
  # The X11 suites need an X server and window managers of their own: the
  # host runs them.
  ctest --output-on-failure -j 2 -E "^X11"
'
