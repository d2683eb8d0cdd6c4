#!/usr/bin/env bash
# Runs a command as root inside a Debian root, with /proc, /sys and /dev
# bound in a mount namespace of its own: the mounts go with the command,
# however it ends.
# Usage: tests/desktops/enter.sh ROOT COMMAND...
set -euo pipefail
root=$1
shift
exec unshare --mount --propagation private --fork -- /bin/bash -c '
  set -e
  root=$1; shift
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  [ -e "$root/etc/resolv.conf" ] || cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
' enter "$root" "$@"
