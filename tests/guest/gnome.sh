#!/bin/bash
# GNOME Shell as the display server, on the session bus dbus-run-session
# made; it starts no program of ours, so in-session.sh follows once its Wayland
# socket is there and the overview (where it opens) is closed.
# ydotool's moves are relative: flat and unscaled, they land where aimed.
gsettings set org.gnome.desktop.peripherals.mouse accel-profile flat
gsettings set org.gnome.desktop.peripherals.mouse speed 0
gnome-shell --wayland --display-server &
shell=$!
export WAYLAND_DISPLAY=wayland-0 DISPLAY=:0
for _ in $(seq 240); do
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && gdbus introspect --session --dest org.gnome.Shell \
    --object-path /org/gnome/Shell >/dev/null 2>&1 && break
  kill -0 $shell 2>/dev/null || exit 1
  sleep 0.5
done
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null
"$(dirname "$0")/in-session.sh"
kill $shell
wait $shell
