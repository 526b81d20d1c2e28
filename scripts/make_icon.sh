#!/bin/sh
# Draws the application icon: a blue square with curved corners and three
# white bars rising from left to right. Needs ImageMagick.
set -eu
out="${1:-$(dirname "$0")/../config/icons/icon.png}"
convert -size 256x256 xc:none \
  -fill '#1f5fbf' -draw 'roundrectangle 0,0 255,255 48,48' \
  -fill white \
  -draw 'roundrectangle 52,148 92,208 8,8' \
  -draw 'roundrectangle 108,104 148,208 8,8' \
  -draw 'roundrectangle 164,52 204,208 8,8' \
  -define png:color-type=6 "PNG32:$out"
