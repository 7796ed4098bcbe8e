#!/usr/bin/env bash
# Rebuilds launcher.ico from launcher-icon.svg, or makes ICO from SVG:
#   make-icon.sh [SVG ICO]
# Four 32-bit images with alpha
# and four 256-colour images with a one-bit mask, 48, 32, 24 and 16 pixels,
# in that order, all stored as bitmaps (not PNG-compressed).
# Needs Debian's librsvg2-bin, imagemagick and icoutils; the normal build
# uses the committed launcher.ico and needs none of them. The images have the
# formats and sizes of the launchers' icon, so stamp-launcher --icon takes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=${1:-$here/launcher-icon.svg}
ico=${2:-$here/launcher.ico}
magick=$(command -v convert-im6.q16 || command -v magick || true)
for tool in rsvg-convert icotool "$magick"; do
  if [ -z "$tool" ] || ! command -v "$tool" >/dev/null; then
    echo "make-icon.sh needs rsvg-convert, ImageMagick and icotool" \
      "(apt-get install librsvg2-bin imagemagick icoutils)" >&2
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
icotool --create --output="$ico" \
  $(printf "$work/rgba-%s.png " "${sizes[@]}") $(printf "$work/palette-%s.png " "${sizes[@]}")
