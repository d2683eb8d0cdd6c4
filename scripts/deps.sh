#!/usr/bin/env bash
# Installs the Debian packages a target needs, when any is missing.
# Usage: scripts/deps.sh build|x11|run|windows|fuzz ...
set -euo pipefail

declare -A groups=(
  [build]="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev"
  [x11]="libx11-dev libxext-dev libxft-dev libxtst-dev fonts-dejavu-core xvfb xauth openbox x11-utils"
  [run]="xvfb xauth xdotool imagemagick x11-utils"
  [windows]="mingw-w64 wine wine64 wine32:i386 xvfb xauth zip"
  [fuzz]="clang libclang-rt-14-dev"
)

wanted=()
for group in "$@"; do
  for pkg in ${groups[$group]}; do wanted+=("$pkg"); done
done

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
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
