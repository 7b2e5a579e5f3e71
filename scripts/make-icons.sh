#!/usr/bin/env bash
# Renders the program icon (data/icons/quendrix.svg) at the sizes of the desktop's icon
# theme and as the picture built into the program. The outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for s in 16 32 48 256; do
  convert -background none -density 300 quendrix.svg -resize "${s}x${s}" -depth 8 "quendrix-$s.png"
done
cp quendrix-32.png ../../app/res/quendrix.png
