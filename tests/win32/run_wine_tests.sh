#!/usr/bin/env bash
# Runs both Windows programs under Wine on a private virtual display, with a
# Wine prefix of its own, and lets the probe check each from outside; then the
# 64-bit one on two monitors, and once more after the second went away.
# Usage: tests/win32/run_wine_tests.sh BUILD64 BUILD32
#   BUILD64 holds voggle-x86_64.exe, voggle_faults.exe and voggle_probe.exe;
#   BUILD32 holds voggle-i686.exe.
set -euo pipefail
build64=$(realpath "$1")
build32=$(realpath "$2")
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill ${xvfb:-} ${server:-} 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}

# Debian's `wine` starts the 32-bit loader whenever wine32 is installed, even
# for a 64-bit program; the 64-bit loader is called by its own name.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
trap cleanup EXIT

. "$(dirname "$0")/../../scripts/xvfb.sh"
# Kept as it is while no client is connected, for the work area set below.
start_xvfb "$work" 1024x768x24
xvfb=$server xvfb_display=$DISPLAY

timeout 300 "$wine64" wineboot -i >/dev/null 2>&1
# Wine 8's XF86VidMode settings (Xorg has the extension, Xvfb not) crash its
# desktop process while it lists a second monitor; no check changes modes.
# A new prefix may still be settling after wineboot on a loaded machine: the
# server is waited for, and the setting tried a few times.
timeout 60 "$wineserver" -w || true
for try in 1 2 3 4 5; do
  "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXVidMode /d N /f >/dev/null 2>&1 && break
  [ "$try" = 5 ] && { echo "FAILED: Wine's XVidMode could not be turned off in the test prefix"; exit 1; }
  timeout 60 "$wineserver" -w || true
done
win() { "$wine64" winepath -w "$1" 2>/dev/null; }
exe64=$(win "$build64/voggle-x86_64.exe")
exe32=$(win "$build32/voggle-i686.exe")
faults=$(win "$build64/voggle_faults.exe")
probe="$build64/voggle_probe.exe"

# 32-bit Windows programs need the 32-bit Wine loader, and a kernel that runs 32-bit code.
if [ -x /usr/lib/wine/wine ]; then why="its kernel does not run 32-bit programs"; else why="it has no 32-bit Wine"; fi
has32=false
if /usr/lib/wine/wine --version >/dev/null 2>&1; then has32=true; fi
if $has32; then
  timeout 600 "$wine64" "$probe" "$exe64" --faults "$faults" --other "$exe32"
  timeout 600 "$wine64" "$probe" "$exe32" --other "$exe64"
else
  timeout 600 "$wine64" "$probe" "$exe64" --faults "$faults"
  echo "not run: the i686 program's Wine checks, because $why"
fi

# The regions, with Wine's trace of each program's own calls: Wine writes a
# program's debug output to the standard error it inherits from the probe,
# not to the handles it is given, so the probe's goes to the trace's file.
regions() {
  local trace="$work/regions-$2.log"
  timeout 300 "$wine64" "$probe" "$1" --regions "$(win "$trace")" 2>"$trace" || {
    grep -v -e ':Call ' -e ':Ret ' -e 'trace:relay' "$trace" | tail -20
    return 1
  }
}
regions "$exe64" x86_64
if $has32; then
  regions "$exe32" i686
else
  echo "not run: the i686 program's region checks, because $why"
fi

# At 144 and 192 dpi (Wine's LogPixels, read when its session starts), both
# programs; then back to 96 for the rest.
set_dpi() {
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w || true
  "$wine64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
    { echo "FAILED: Wine's LogPixels could not be set to $1"; exit 1; }
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w || true
}
for dpi in 144 192; do
  set_dpi "$dpi"
  if $has32; then
    timeout 600 "$wine64" "$probe" "$exe64" --other "$exe32" --dpi "$dpi"
  else
    timeout 600 "$wine64" "$probe" "$exe64" --dpi "$dpi"
    echo "not run: the i686 program's Wine checks at $dpi dpi, because $why"
  fi
done
set_dpi 96

# Wine takes two monitors from Xinerama heads only where they stand apart
# (Xvfb's stand at 0,0): Xorg's dummy screens side by side give them. Each
# display gets a Wine session of its own; the prefix, and so the stored
# position, stays. Work areas have panels, so they differ from the monitors.
on_display() {
  "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w
  export DISPLAY=$1
}
if ! [ -x /usr/lib/xorg/Xorg ] || ! [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || ! command -v xprop >/dev/null; then
  echo "not run: the Wine checks on two monitors, because Xorg's dummy video driver or xprop is not installed (scripts/deps.sh monitors)"
elif [ "$(id -u)" -ne 0 ]; then
  echo "not run: the Wine checks on two monitors, because Xorg takes a configuration of the script's own only from root"
else
  # The second monitor at 0,0 in X (Wine's at -800,0), 800 x 600 with a panel
  # at its top; the primary 1024 x 768 with one at its bottom.
  start_xorg_dummy "$work" 1024x768 800x600 ||
    { echo "FAILED: Xorg with two dummy screens did not come up:"; grep -F '(EE)' "$work/xorg.log" || true; exit 1; }
  xprop -root -f _GTK_WORKAREAS_D0 32c -set _GTK_WORKAREAS_D0 0,40,800,560,800,0,1024,740
  on_display "$DISPLAY"
  timeout 600 "$wine64" "$probe" "$exe64" --monitors two
  # The second monitor goes away: back to the one of Xvfb, with a panel at its top.
  on_display "$xvfb_display"
  kill "$server" && wait "$server" || true
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,40,1024,728
  timeout 300 "$wine64" "$probe" "$exe64" --monitors gone
fi
