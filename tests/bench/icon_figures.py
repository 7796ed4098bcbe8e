#!/usr/bin/env python3
"""The size of a made launcher's 256 x 256 image against optipng's, and the
size of the launcher.

  icon_figures.py STAMP-TOOL BASE.exe ARTWORK.png WORK-FOLDER

For three pictures, each stamped onto BASE.exe with --icon:
- a flat logo: 512 pixels a side, a few flat colours with smooth edges;
- a photo-like picture: 1024 pixels a side, soft shapes and shading with
  the fine noise of a camera's sensor (made here from a fixed seed, as no
  photograph ships with the tools);
- the default artwork, ARTWORK.png (resources/launcher-icon.png).

Prints the bytes of the 256-pixel PNG that the tool stored, the bytes that
Debian's `optipng -o2 -nx` makes of the same pixels (its filters and zlib's
strategies tried, without its reductions, so that it keeps the 8-bit RGBA
form that Windows reads), their ratio, and the size of the made launcher.
Exits 1 when an image is not in that form or a ratio is above the goal of
1.02.
"""

import io
import os
import random
import struct
import subprocess
import sys

import pefile
from PIL import Image, ImageDraw, ImageFilter

GOAL = 1.02
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def flat_logo(path):
    image = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((32, 32, 480, 480), radius=90, fill=(24, 92, 180, 255))
    draw.ellipse((150, 150, 362, 362), fill=(250, 250, 250, 255))
    draw.polygon([(230, 200), (320, 256), (230, 312)], fill=(230, 60, 40, 255))
    draw.rectangle((70, 400, 442, 430), fill=(250, 200, 40, 255))
    image.save(path)


def photo_like(path):
    rng = random.Random(2026)
    side = 1024
    # Shading: a coarse random field enlarged smoothly, then soft shapes.
    image = Image.frombytes("RGB", (8, 8), rng.randbytes(8 * 8 * 3)).resize(
        (side, side), Image.Resampling.BICUBIC)
    shapes = Image.new("RGB", (side, side))
    draw = ImageDraw.Draw(shapes)
    for _ in range(12):
        x, y, r = rng.randrange(side), rng.randrange(side), rng.randrange(60, 260)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rng.randbytes(3)))
    mask = Image.new("L", (side, side))
    ImageDraw.Draw(mask).rectangle((0, 0, side, side), fill=120)
    image = Image.composite(shapes.filter(ImageFilter.GaussianBlur(18)), image, mask)
    # Sensor noise, a few levels either way in each channel.
    noise = Image.frombytes("RGB", (side, side), rng.randbytes(side * side * 3))
    image = Image.blend(image, noise, 0.06)
    image.save(path)


def large_image(launcher):
    """The bytes of the launcher's icon image of 256 pixels, its group's last."""
    pe = pefile.PE(launcher)
    entries = {entry.id: entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries}
    group_data = entries[14].directory.entries[0].directory.entries[0].data.struct
    group = pe.get_data(group_data.OffsetToData, group_data.Size)
    count = struct.unpack_from("<H", group, 4)[0]
    width, _, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * (count - 1))
    if width != 0:
        raise SystemExit(f"{launcher} has no 256-pixel image")
    icon = next(entry for entry in entries[3].directory.entries if entry.id == icon_id)
    data = icon.directory.entries[0].data.struct
    return pe.get_data(data.OffsetToData, data.Size)


def form_of(png):
    """(width, height, bit depth, colour type, interlace, chunk types)."""
    if not png.startswith(PNG_SIGNATURE):
        raise SystemExit("the 256-pixel image is not a PNG")
    chunks, at = [], len(PNG_SIGNATURE)
    while at < len(png):
        length, kind = struct.unpack_from(">I4s", png, at)
        chunks.append(kind.decode("latin-1"))
        at += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack_from(">IIBBBBB", png, 16)
    return width, height, depth, colour, interlace, chunks


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    tool, base, artwork, work = (os.path.abspath(word) for word in sys.argv[1:5])
    os.makedirs(work, exist_ok=True)
    pictures = [("flat logo, 512 px", os.path.join(work, "flat-logo.png")),
                ("photo-like, 1024 px", os.path.join(work, "photo-like.png")),
                ("default artwork, 256 px", artwork)]
    flat_logo(pictures[0][1])
    photo_like(pictures[1][1])
    print(f"{'picture':26} {'256 PNG':>8} {'optipng':>8} {'ratio':>6} {'launcher':>9}")
    worst = 0.0
    for name, picture in pictures:
        launcher = os.path.join(work, os.path.basename(picture) + ".exe")
        subprocess.run([tool, base, launcher, "--icon", picture], check=True)
        png = large_image(launcher)
        width, height, depth, colour, interlace, chunks = form_of(png)
        if (width, height, depth, colour, interlace) != (256, 256, 8, 6, 0) \
                or chunks[0] != "IHDR" or chunks[-1] != "IEND" \
                or set(chunks[1:-1]) != {"IDAT"}:
            raise SystemExit(f"{name}: the image is {width}x{height}, {depth} bits, colour type "
                             f"{colour}, interlace {interlace}, chunks {chunks}")
        # optipng keeps its input when none of its trials is smaller, so it
        # is given the pixels unpacked, and its figure is its own encoding.
        unpacked = os.path.join(work, os.path.basename(picture) + ".unpacked.png")
        optimised = os.path.join(work, os.path.basename(picture) + ".optipng.png")
        Image.open(io.BytesIO(png)).convert("RGBA").save(unpacked, compress_level=0)
        if os.path.exists(optimised):
            os.remove(optimised)
        subprocess.run(["optipng", "-quiet", "-o2", "-nx", "-out", optimised, unpacked],
                       check=True)
        with open(optimised, "rb") as file:
            by_optipng = file.read()
        if form_of(by_optipng)[2:4] != (8, 6):
            raise SystemExit(f"{name}: optipng wrote another form")
        same = (Image.open(io.BytesIO(png)).convert("RGBA").tobytes()
                == Image.open(io.BytesIO(by_optipng)).convert("RGBA").tobytes())
        if not same:
            raise SystemExit(f"{name}: optipng's file shows other pixels")
        ratio = len(png) / len(by_optipng)
        worst = max(worst, ratio)
        print(f"{name:26} {len(png):8} {len(by_optipng):8} {ratio:6.3f} "
              f"{os.path.getsize(launcher):9}")
    print(f"base launcher {os.path.getsize(base)} bytes; goal: each ratio within {GOAL}")
    if worst > GOAL:
        sys.exit(1)


if __name__ == "__main__":
    main()
