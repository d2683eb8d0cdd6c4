#!/usr/bin/env bash
# The guest's disk: a Debian root made by tests/desktops/root.sh with the
# packages beside this script too, set up to boot under QEMU into a session
# on tty1, and an ext4 image of it made anew only when the root changed.
# Usage: tests/guest/image.sh [SUITE]   (unstable; prints the image's path)
# VOGGLE_GUEST: where the root, the image and its kernel are kept
# (/var/cache/voggle/guest).
set -euo pipefail
suite=${1:-unstable}
here=$(cd "$(dirname "$0")" && pwd)
guest=${VOGGLE_GUEST:-/var/cache/voggle/guest}
mkdir -p "$guest"
"$here/../../scripts/deps.sh" guest >&2
root=$(VOGGLE_ROOTS=$guest VOGGLE_PACKAGES=$here/packages.txt "$here/../desktops/root.sh" "$suite")

# What makes the root boot into a session: written at every run (it takes
# no time), so a change here reaches the image through the stamp below.
configure() {
  local r=$1
  echo voggle-guest >"$r/etc/hostname"
  # The disk is a snapshot that QEMU throws away: no check, no sync worth waiting for.
  cat >"$r/etc/fstab" <<'EOF'
/dev/vda / ext4 rw,noatime 0 0
work /work 9p trans=virtio,version=9p2000.L,msize=1048576,cache=loose,ro 0 0
results /results 9p trans=virtio,version=9p2000.L,msize=1048576 0 0
EOF
  mkdir -p "$r/work" "$r/results"
  # Hyprland and GNOME Shell will not run as root; the seat is the user's
  # through logind's session on tty1.
  if ! grep -q '^voggle:' "$r/etc/passwd"; then
    "$here/../desktops/enter.sh" "$r" useradd -m -s /bin/bash voggle
  fi
  for group in video input render; do
    "$here/../desktops/enter.sh" "$r" sh -c "getent group $group >/dev/null && usermod -aG $group voggle || true"
  done
  mkdir -p "$r/etc/systemd/system/getty@tty1.service.d"
  cat >"$r/etc/systemd/system/getty@tty1.service.d/autologin.conf" <<'EOF'
[Service]
ExecStart=
ExecStart=-/sbin/agetty --autologin voggle --noclear %I $TERM
EOF
  # The session itself is read from the shared tree at each boot: changing
  # it needs no new image.
  cat >"$r/home/voggle/.bash_profile" <<'EOF'
if [ "$(tty)" = /dev/tty1 ]; then
  exec /work/src/tests/guest/session.sh >/results/session.log 2>&1
fi
EOF
  "$here/../desktops/enter.sh" "$r" chown voggle:voggle /home/voggle/.bash_profile
  # The guest powers off once the command has left its status.
  cat >"$r/etc/systemd/system/voggle-done.path" <<'EOF'
[Path]
PathExists=/results/status
[Install]
WantedBy=multi-user.target
EOF
  cat >"$r/etc/systemd/system/voggle-done.service" <<'EOF'
[Service]
Type=oneshot
ExecStart=/bin/systemctl poweroff
EOF
  # ydotool's daemon writes to /dev/uinput, which only root may: its socket
  # is open to the session's user.
  cat >"$r/etc/systemd/system/voggle-ydotoold.service" <<'EOF'
[Service]
ExecStart=/usr/bin/ydotoold --socket-path=/run/ydotool.sock --socket-perm=0666
[Install]
WantedBy=multi-user.target
EOF
  mkdir -p "$r/etc/systemd/system/multi-user.target.wants"
  ln -sf /etc/systemd/system/voggle-done.path "$r/etc/systemd/system/multi-user.target.wants/"
  ln -sf /etc/systemd/system/voggle-ydotoold.service "$r/etc/systemd/system/multi-user.target.wants/"
  # A TCG boot is slow enough without waiting for a network that is not there.
  for unit in systemd-networkd-wait-online.service apt-daily.timer apt-daily-upgrade.timer \
              e2scrub_all.timer man-db.timer fstrim.timer; do
    ln -sf /dev/null "$r/etc/systemd/system/$unit"
  done
}
configure "$root"

# The image stands for the root's packages and the set-up above.
stamp=$( { cat "$root/.voggle-ready" "$root/var/lib/dpkg/status"; declare -f configure; } | sha256sum | cut -c1-16)
image=$guest/$suite.img
if [ -f "$image" ] && [ "$(cat "$image.stamp" 2>/dev/null)" = "$stamp" ]; then
  echo "$image"
  exit 0
fi
echo "guest: making the disk image $image" >&2
kernel=$(ls "$root"/boot/vmlinuz-* | sort -V | tail -1)
initrd=$root/boot/initrd.img-${kernel##*/vmlinuz-}
[ -f "$initrd" ] || { echo "guest: no initrd beside $kernel" >&2; exit 1; }
# The used space and room for what the session writes (the disk is a
# snapshot: nothing of it is kept).
size=$(( $(du -sxm "$root" | cut -f1) * 11 / 10 + 1024 ))
rm -f "$image.new"
mke2fs -q -t ext4 -L voggle -E root_owner=0:0 -d "$root" "$image.new" "${size}M"
cp "$kernel" "$image.vmlinuz.new"
cp "$initrd" "$image.initrd.new"
rm -f "$image.stamp"
mv "$image.vmlinuz.new" "$image.vmlinuz"
mv "$image.initrd.new" "$image.initrd"
mv "$image.new" "$image"
echo "$stamp" >"$image.stamp"
echo "$image"
