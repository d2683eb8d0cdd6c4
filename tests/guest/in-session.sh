#!/bin/bash
# The session's first program in the guest: runs /results/command there and
# leaves its output and status in /results (the status last: the guest
# powers off when it comes).
echo "command at $(cut -d' ' -f1 /proc/uptime) s" >>/results/session.log
env | sort >/results/env
bash /results/command >/results/output 2>&1
echo $? >/results/status.new
echo "command ended at $(cut -d' ' -f1 /proc/uptime) s" >>/results/session.log
# Hyprland's own log, for the facts it tells.
for log in "$XDG_RUNTIME_DIR"/hypr/*/hyprland.log; do [ ! -f "$log" ] || cp "$log" /results/hyprland.log; done
mv /results/status.new /results/status
