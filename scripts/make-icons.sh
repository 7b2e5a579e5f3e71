#!/usr/bin/env bash
# Renders the program icon (data/icons/quendrix.svg) at the sizes of the desktop's icon
# theme and as the picture built into the program. The outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for s in 16 32 48 256; do
  convert -background none -density 300 quendrix.svg -resize "${s}x${s}" -depth 8 "quendrix-$s.png"
done
cp quendrix-32.png ../../app/res/quendrix.png
# The Windows program's icon: one .ico holding the same pictures (PNG entries, which every
# Windows since Vista reads).
python3 - <<'PY'
import struct
sizes = (16, 32, 48, 256)
pictures = [open(f"quendrix-{s}.png", "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for s, data in zip(sizes, pictures):
    out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open("quendrix.ico", "wb").write(out + b"".join(pictures))
PY
