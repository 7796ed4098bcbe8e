#!/usr/bin/env bash
# Rebuilds launcher.ico from launcher-icon.svg, or makes ICO from SVG:
#   make-icon.sh [SVG ICO]
# Four 32-bit images with alpha and four 256-colour images with a one-bit
# mask, 48, 32, 24 and 16 pixels, in that order, all stored as bitmaps (not
# PNG-compressed): the formats and sizes of the launchers' icon, whatever
# the artwork, so that stamp-launcher --icon takes the result.
# Needs Debian's librsvg2-bin, imagemagick, icoutils and python3; the normal
# build uses the committed launcher.ico and needs none of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=${1:-$here/launcher-icon.svg}
ico=${2:-$here/launcher.ico}
magick=$(command -v convert-im6.q16 || command -v magick || true)
for tool in rsvg-convert icotool "$magick" python3; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "make-icon.sh needs rsvg-convert, ImageMagick, icotool and python3" \
      "(apt-get install librsvg2-bin imagemagick icoutils python3)" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(48 32 24 16)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$work/rgba-$size.png"
  # The 256-colour images can only be fully opaque or fully clear.
  "$magick" "$work/rgba-$size.png" -channel A -threshold 50% +channel \
    -colors 255 "PNG8:$work/palette-$size.png"
done
# icotool picks the smallest depth that holds an image's colours, so each
# half is made with its depth set, and the two are joined into one icon.
icotool --create --bit-depth=32 --output="$work/true-colour.ico" \
  $(printf "$work/rgba-%s.png " "${sizes[@]}")
icotool --create --bit-depth=8 --output="$work/256-colour.ico" \
  $(printf "$work/palette-%s.png " "${sizes[@]}")
python3 - "$work/true-colour.ico" "$work/256-colour.ico" "$ico" <<'JOIN'
import struct, sys
entries, images = [], []
for path in sys.argv[1:3]:
    data = open(path, "rb").read()
    for index in range(struct.unpack_from("<H", data, 4)[0]):
        entry = data[6 + 16 * index:22 + 16 * index]
        size, offset = struct.unpack_from("<II", entry, 8)
        entries.append(entry[:8])
        images.append(data[offset:offset + size])
offset = 6 + 16 * len(entries)
out = struct.pack("<HHH", 0, 1, len(entries))
for entry, image in zip(entries, images):
    out += entry + struct.pack("<II", len(image), offset)
    offset += len(image)
open(sys.argv[3], "wb").write(out + b"".join(images))
JOIN
