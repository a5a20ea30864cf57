#!/usr/bin/env bash
# Draws the application icon (an upward arrow leaving a tray, on a blue rounded square) in the
# six sizes the program carries, and packs them into the Windows .ico. Run once; the results
# are committed under app/resources/.
set -euo pipefail
cd "$(dirname "$0")/../app/resources"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
  -fill '#1f6fb2' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill white -draw 'polygon 128,36 200,116 152,116 152,172 104,172 104,116 56,116' \
  -fill none -stroke white -strokewidth 16 -draw 'line 56,168 56,212' -draw 'line 56,212 200,212' -draw 'line 200,212 200,168' \
  PNG32:"$master"
for s in 16 32 48 64 128 256; do
  convert "$master" -resize ${s}x${s} PNG32:icon-$s.png
done
convert icon-16.png icon-32.png icon-48.png icon-64.png icon-128.png icon-256.png ProjectTavrel.ico
