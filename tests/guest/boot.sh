#!/usr/bin/env bash
# Boots the guest (tests/guest/image.sh) under QEMU's software emulation
# with a virtio-gpu DRM device, starts SESSION on tty1 as its user and runs
# COMMAND in that session once it is up; the guest powers off after it.
# Usage: tests/guest/boot.sh [options] hyprland|kwin|gnome COMMAND...
#   -r DIR   the results folder, shared read-write as /results (a new one
#            under the cache's runs/ otherwise); COMMAND's output is in
#            DIR/output, the session's and the compositor's logs beside it,
#            the serial console in DIR/console.log
#   -w DIR   shared read-only as /work (the cache's SUITE.work/: the project's
#            tree in src/, its guest build in build/)
#   -c FILE  added to the compositor's configuration (Hyprland: Lua)
#   -o N     monitors (1): N virtio-gpu devices of one head each (QEMU
#            without a display of its own connects no second head of one)
#   -t SECS  the bound on one boot and run (600)
# Exits with COMMAND's status, or 125 when the guest did not come up or the
# command did not end within the bound. A kernel panic is tried once more.
# VOGGLE_GUEST: the cache (/var/cache/voggle/guest); VOGGLE_GUEST_SUITE
# (unstable); VOGGLE_GUEST_CPUS: the guest's processors (those this
# process may run on); VOGGLE_GUEST_MEMORY (4096, in MiB).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
guest=${VOGGLE_GUEST:-/var/cache/voggle/guest}
suite=${VOGGLE_GUEST_SUITE:-unstable}
results="" work=$guest/$suite.work config="" outputs=1 bound=600
while getopts "r:w:c:o:t:" opt; do
  case $opt in
    r) results=$OPTARG ;;
    w) work=$OPTARG ;;
    c) config=$OPTARG ;;
    o) outputs=$OPTARG ;;
    t) bound=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '5,13p' "$0" >&2; exit 2; }
session=$1
shift
case $session in hyprland|kwin|gnome) ;; *) echo "guest: no session named $session" >&2; exit 2 ;; esac
image=$guest/$suite.img
[ -f "$image" ] && [ -f "$image.vmlinuz" ] || { echo "guest: no image $image (tests/guest/image.sh makes it)" >&2; exit 125; }
[ -d "$work" ] || { echo "guest: no folder $work to share" >&2; exit 125; }
if [ -z "$results" ]; then
  mkdir -p "$guest/runs"
  results=$(mktemp -d "$guest/runs/$session.XXXXXX")
fi
mkdir -p "$results"
chmod 0777 "$results"
cpus=${VOGGLE_GUEST_CPUS:-$(nproc)}

# The command as the guest's shell will run it, word for word.
{ echo '#!/bin/bash'; printf '%q ' "$@"; echo; } >"$results/command"
if [ -n "$config" ]; then cp "$config" "$results/config"; else rm -f "$results/config"; fi

gpus=(-device virtio-vga)
for _ in $(seq 2 "$outputs"); do gpus+=(-device virtio-gpu-pci); done

boot() {
  rm -f "$results/status" "$results/output" "$results/console.log"
  # llvmpipe's AVX code dies under TCG; KVM is not to be had here.
  timeout -k 10 "$bound" qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-avx,-avx2,-fma,-f16c \
    -smp "$cpus" -m "${VOGGLE_GUEST_MEMORY:-4096}" \
    -kernel "$image.vmlinuz" -initrd "$image.initrd" \
    -append "root=/dev/vda rw console=ttyS0 panic=5 voggle.session=$session" \
    -drive "file=$image,format=raw,if=virtio,snapshot=on" \
    -virtfs "local,path=$work,mount_tag=work,security_model=none,readonly=on" \
    -virtfs "local,path=$results,mount_tag=results,security_model=mapped-xattr" \
    -vga none "${gpus[@]}" -display none -nic none -no-reboot \
    -serial "file:$results/console.log" -monitor none </dev/null >"$results/qemu.log" 2>&1
}

start=$(date +%s)
for attempt in 1 2; do
  code=0
  boot || code=$?
  if [ -f "$results/status" ]; then
    status=$(cat "$results/status")
    echo "guest: $session: the command ended with $status after $(($(date +%s) - start)) s; results in $results" >&2
    exit "$status"
  fi
  if [ "$attempt" = 1 ] && grep -q 'Kernel panic' "$results/console.log" 2>/dev/null; then
    echo "guest: $session: the kernel panicked; booting once more" >&2
    cp "$results/console.log" "$results/console-panic.log"
    continue
  fi
  break
done
if [ "$code" = 124 ] || [ "$code" = 137 ]; then
  echo "guest: $session: no result within $bound s (QEMU stopped)" >&2
else
  echo "guest: $session: the guest ended without a result (QEMU's status $code)" >&2
fi
echo "guest: the console's last lines ($results/console.log):" >&2
tail -15 "$results/console.log" >&2 2>/dev/null || true
[ ! -s "$results/session.log" ] || { echo "guest: the session's log:" >&2; tail -15 "$results/session.log" >&2; }
exit 125
