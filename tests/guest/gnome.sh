#!/bin/bash
# GNOME Shell as the display server, on the session bus dbus-run-session
# made; it starts no program of ours, so in-session.sh follows once its Wayland
# socket is there and the overview (where it opens) is closed.
# ydotool's moves are relative: flat and unscaled, they land where aimed.
gsettings set org.gnome.desktop.peripherals.mouse accel-profile flat
gsettings set org.gnome.desktop.peripherals.mouse speed 0
# ydotool's absolute moves pass the top-left corner, which would open the overview.
gsettings set org.gnome.desktop.interface enable-hot-corners false
gnome-shell --wayland --display-server &
shell=$!
export WAYLAND_DISPLAY=wayland-0 DISPLAY=:0
# Up once the shell's object answers on the bus (within two minutes).
for _ in $(seq 240); do
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1 && break
  kill -0 $shell 2>/dev/null || exit 1
  sleep 0.5
done
# Its XWayland lets in only those with the cookie it gives its own programs.
for auth in "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*; do export XAUTHORITY=$auth; done
"$(dirname "$0")/in-session.sh"
kill $shell
wait $shell
