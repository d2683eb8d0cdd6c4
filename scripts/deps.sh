#!/usr/bin/env bash
# Installs the Debian packages a target needs, when any is missing.
# Usage: scripts/deps.sh [--optional] build|x11|desktops|kde-wayland|gnome-wayland|roots|guest|package|run|windows|windows32|monitors|fuzz|bench ...
# With --optional, packages that cannot be installed are reported in one line
# and the caller goes on without them.
set -euo pipefail
optional=false
if [ "${1:-}" = "--optional" ]; then
  optional=true
  shift
fi

declare -A groups=(
  [build]="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev"
  [x11]="libx11-dev libxext-dev libxi-dev libxrandr-dev libxft-dev libxtst-dev libxres-dev fonts-dejavu-core xvfb xauth openbox x11-utils x11-xserver-utils"
  [run]="xvfb xauth xdotool imagemagick x11-utils"
  [windows]="mingw-w64 wine wine64 xvfb xauth zip"
  [windows32]="wine32:i386"
  # An Xorg whose two dummy screens, side by side under Xinerama, are Wine's two monitors.
  [monitors]="xserver-xorg-core xserver-xorg-video-dummy x11-utils"
  [fuzz]="clang libclang-rt-14-dev"
  [desktops]="xfwm4 fluxbox icewm i3-wm metacity mutter kwin-x11 dbus-daemon"
  # Headless Wayland compositors with XWayland, and what the tests move their pointer with.
  [kde-wayland]="kwin-wayland xwayland libwayland-dev plasma-wayland-protocols dbus dbus-bin"
  [gnome-wayland]="gnome-shell xwayland libglib2.0-bin dconf-gsettings-backend dconf-service dbus dbus-bin"
  # Debian roots of newer suites, for their desktops (tests/desktops).
  [roots]="debootstrap debian-archive-keyring util-linux tar"
  # The guest that runs the desktops on a DRM device of its own (tests/guest).
  [guest]="qemu-system-x86 e2fsprogs coreutils"
  [package]="dpkg-dev lintian desktop-file-utils appstream gzip"
  [bench]="x11-apps bc valgrind libx11-dev libxcb1-dev libxext-dev libxtst-dev"
)

wanted=()
for group in "$@"; do
  for pkg in ${groups[$group]}; do wanted+=("$pkg"); done
done

# Elsewhere than Debian and its kin: say what is needed and go on.
if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "no dpkg here; make sure these (Debian's names) or their equivalents are installed: ${wanted[*]}"
  exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# 32-bit packages (the i686 Windows program's Wine) need the i386 architecture.
if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386 || true
fi
install_missing() {
  # Another install may hold the lock for a while (a machine's first boot).
  "${sudo_cmd[@]}" apt-get update -q &&
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
}
if $optional; then
  install_missing || echo "not installed: ${missing[*]} (optional; what needs it will say it did not run)"
else
  install_missing
fi
