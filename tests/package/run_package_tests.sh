#!/usr/bin/env bash
# The Debian package: its desktop entry and AppStream data valid, no lintian
# errors, and installed into a throwaway root, run on a virtual display and
# removed again, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/../.."
deb=$(ls out/voggle_*_amd64.deb | tail -n1)
work=$(mktemp -d)
root=$work/root
eyes= server=
trap 'kill $eyes $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "package test failed: $*" >&2; exit 1; }

desktop-file-validate data/com.kelvadrin.Voggle.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net data/com.kelvadrin.Voggle.metainfo.xml || fail "the AppStream data is not valid"

# lintian names errors with "E:"; warnings are printed for the reader.
lintian --tag-display-limit 0 "$deb" > "$work/lintian" 2>&1 || true
cat "$work/lintian"
! grep -q '^E: ' "$work/lintian" || fail "lintian found errors"

# What the package holds.
dpkg-deb -c "$deb" | awk '{ print $6 }' > "$work/contents"
for want in ./usr/bin/voggle ./usr/share/man/man1/voggle.1.gz ./usr/share/applications/com.kelvadrin.Voggle.desktop \
    ./usr/share/metainfo/com.kelvadrin.Voggle.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/voggle.svg \
    ./usr/share/icons/hicolor/16x16/apps/voggle.png ./usr/share/icons/hicolor/256x256/apps/voggle.png \
    ./usr/share/doc/voggle/copyright \
    ./usr/share/gnome-shell/extensions/voggle-pointer-43@kelvadrin.com/extension.js \
    ./usr/share/gnome-shell/extensions/voggle-pointer-43@kelvadrin.com/metadata.json \
    ./usr/share/gnome-shell/extensions/voggle-pointer@kelvadrin.com/extension.js \
    ./usr/share/gnome-shell/extensions/voggle-pointer@kelvadrin.com/metadata.json; do
  grep -qx "$want" "$work/contents" || fail "the package lacks $want"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libx11-6 libxext6 libxi6 libxft2 libxrandr2 libsystemd0; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends ($depends) does not name $lib"
done

# Installed into an empty root: its dependencies are this machine's, so
# dpkg is told not to look for them there.
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 || fail "dpkg could not install it"
before=$(cd "$root" && find . -path ./var -prune -o -print | sort)

. scripts/xvfb.sh
start_xvfb "$work" 1024x768x24
VOGGLE_REGISTRY="$work/system.reg" "$root/usr/bin/voggle" -x 10 -y 10 &
eyes=$!
wait_for_eyes || fail "the installed program showed no eyes"
kill -TERM "$eyes"
wait "$eyes" || fail "the installed program did not end cleanly"
eyes=

dpkg --root="$root" --force-depends --force-script-chrootless -r voggle >/dev/null 2>&1 || fail "dpkg could not remove it"
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
[ -z "$left" ] || fail "removal left files behind: $left"
echo "package: $(basename "$deb") holds $(echo "$before" | grep -c . ) paths, installs, runs and removes cleanly"
