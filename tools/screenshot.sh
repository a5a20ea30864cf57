#!/usr/bin/env bash
# Takes docs/upload-in-progress.png: the window under a real X server (Xvfb) while the Upload
# button sends a large file to the local demo endpoint. Needs xvfb, xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb :97 -screen 0 1280x800x24 >/dev/null 2>&1 &
export DISPLAY=:97
sleep 1
"$root/build/tavrel-demo-endpoint" 0 >"$work/endpoint.out" 2>&1 &
sleep 0.5
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/endpoint.out" | head -n1)
head -c 60000000 /dev/zero | tr '\0' 'x' >"$work/export-nightly.txt"

(cd "$work" && "$root/build/ProjectTavrel" "http://127.0.0.1:$port/upload" "Nightly export" \
  "$work/export-nightly.txt") &
sleep 2
window=$(xdotool search --sync --name '^Form1$' | head -n1)
# The Upload button sits at (144,152)-(219,177) in the window.
xdotool mousemove --window "$window" 180 164 click 1
sleep 1.5
mkdir -p docs
import -window root -crop "$(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}/^X/{x=$2}/^Y/{y=$2}END{print w "x" h "+" x "+" y}')" \
  docs/upload-in-progress.png
echo "wrote docs/upload-in-progress.png"
