#!/bin/bash
# Runs in the guest, as its user, from the login on tty1: starts the session
# the kernel's command line names (voggle.session=), whose first program is
# tests/guest/in-session.sh, which runs /results/command. Should the compositor end
# without that, a status says so and the guest powers off all the same.
here=$(cd "$(dirname "$0")" && pwd)
session=$(sed -n 's/.*voggle\.session=\([a-z]*\).*/\1/p' /proc/cmdline)
echo "session $session at $(cut -d' ' -f1 /proc/uptime) s"
export XDG_SESSION_TYPE=wayland
# The project's GNOME extension and other files, as `cmake --install` puts them.
export XDG_DATA_DIRS=/work/install/share:/usr/local/share:/usr/share
extra=/results/config
case $session in
  hyprland)
    mkdir -p ~/.config/hypr
    {
      cat <<LUA
hl.config({
  misc = { disable_hyprland_logo = true, force_default_wallpaper = 0 },
  animations = { enabled = false },
  ecosystem = { no_update_news = true, no_donation_nag = true },
  input = { accel_profile = "flat" },
})
hl.on("hyprland.start", function() hl.exec_cmd("$here/in-session.sh") end)
LUA
      [ ! -f $extra ] || cat $extra
    } >~/.config/hypr/hyprland.lua
    Hyprland >/results/compositor.log 2>&1
    ;;
  kwin)
    export XDG_CURRENT_DESKTOP=KDE
    # Lets the tests' fake-input client move the pointer, as under the
    # headless KWin of the Wayland tests; the program asks KWin for nothing
    # that this opens.
    export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
    dbus-run-session -- kwin_wayland --drm --xwayland --no-lockscreen --exit-with-session "$here/in-session.sh" \
      >/results/compositor.log 2>&1
    ;;
  gnome)
    export XDG_CURRENT_DESKTOP=GNOME
    dbus-run-session -- "$here/gnome.sh" >/results/compositor.log 2>&1
    ;;
esac
echo "compositor ended with $? at $(cut -d' ' -f1 /proc/uptime) s"
if [ ! -f /results/status ]; then
  echo 125 >/results/status.new && mv /results/status.new /results/status
fi
