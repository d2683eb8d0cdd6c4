#!/usr/bin/env bash
# Draws the program's icon with ImageMagick, in the geometry of data/voggle.svg.
# Usage: scripts/make_icons.sh ico OUT.ico      the Windows icon, 16 to 256 px
#        scripts/make_icons.sh png DIR          DIR/NxN/apps/voggle.png for each size
set -euo pipefail
sizes=(16 20 24 32 48 64 128 256)
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
  -fill black -draw "ellipse 66,128 58,112 0,360" -draw "ellipse 190,128 58,112 0,360" \
  -fill white -draw "ellipse 66,128 44,98 0,360" -draw "ellipse 190,128 44,98 0,360" \
  -fill black -draw "ellipse 84,150 18,24 0,360" -draw "ellipse 208,150 18,24 0,360" \
  -depth 8 "$master"
case "${1:-}" in
  ico)
    convert "$master" -depth 8 -define png:color-type=6 \
      -define icon:auto-resize=256,48,32,24,20,16 "$2" ;;
  png)
    for n in "${sizes[@]}"; do
      mkdir -p "$2/${n}x${n}/apps"
      convert "$master" -resize "${n}x${n}" -depth 8 -define png:color-type=6 "$2/${n}x${n}/apps/voggle.png"
    done ;;
  *) echo "usage: $0 ico OUT.ico | png DIR" >&2; exit 2 ;;
esac
