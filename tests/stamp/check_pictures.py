#!/usr/bin/env python3
"""Runs stamp-launcher --icon with pictures of every kind a user may have (PNG
files, .ico files, executables) and reads back the eight icon images it
writes, against an independent scaling of the same picture made with Pillow.

The pictures are made here, at run time: logo-like artwork (a tile with a
gradient, a soft shadow, an arrow, a thin ring, anti-aliased edges on a
transparent ground), written in each format by the encoders below so that
every colour type, bit depth, filter and interlace pass is exercised.

Settings come from the environment (the CTest definitions set them):
  STAMP_TOOL               the host stamp-launcher
  STAMP_WINDOWS_TOOL       stamp-launcher.exe, which CrossBuildTest runs under Wine
                           (WINEPREFIX names a started prefix)
  STAMP_WORK               a folder for this group's files
  STAMP_ICON               resources/launcher.ico
  LAUNCHER_FOLDER          the folder holding run-css.exe and run-fullscreen.exe
  PICTURE_NO_ICON_PROGRAM  a Windows program without icons (the launch probe);
                           its case is skipped when the file is not there

Usage: check_pictures.py [unittest arguments, e.g. a test class name]
"""

import io
import os
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import pefile
from PIL import Image, ImageDraw, ImageFilter, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release"))
from check_executables import ICON_IMAGES, RT_GROUP_ICON, RT_ICON, resource_entries  # noqa: E402
from icon_form import windows_form_problems  # noqa: E402

TOOL = os.environ["STAMP_TOOL"]
WINDOWS_TOOL = os.environ.get("STAMP_WINDOWS_TOOL")
WORK = os.environ["STAMP_WORK"]
LAUNCHER_ICON = os.environ["STAMP_ICON"]
SOURCE = os.path.join(os.environ["LAUNCHER_FOLDER"], "run-css.exe")
OTHER_LAUNCHER = os.path.join(os.environ["LAUNCHER_FOLDER"], "run-fullscreen.exe")
NO_ICON_PROGRAM = os.environ.get("PICTURE_NO_ICON_PROGRAM", "")

# The host tool runs under this address-space limit: a picture it refuses
# must be refused without first allocating what its header claims.
MEMORY_LIMIT = 1 << 30
# Far more than any case needs; only a hang reaches it.
TIMEOUT = 300

# Mean absolute error allowed between a scaled slot image and the Pillow
# reference, in alpha and in each colour channel, in steps of 255. The tool
# scales down with a Mitchell filter and Pillow's bicubic filter is
# Catmull-Rom, which is a little sharper; both round to 8 bits.
SCALING_TOLERANCE = 6
# The 8-bit images against the tool's own 32-bit image of the same picture:
# a median cut of a logo's few hundred colours into 255 boxes leaves a mean
# error of about 2 (a fixed palette, such as the 216 web colours, about 14).
# A box's average lies inside the box, but in a sparse box it can be some
# way off the nearest colour of the picture.
PALETTE_TOLERANCE = 5
PALETTE_COLOUR_DISTANCE = 48

shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
FIXTURES = os.path.join(WORK, "fixtures")
os.makedirs(FIXTURES)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(name, data):
    path = os.path.join(FIXTURES, name)
    with open(path, "wb") as file:
        file.write(data)
    return path


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Wine runs in a UTF-8 locale, so that names in any script reach it whole
# from the Linux side; its code page there is 1252, a Western Windows's, which
# holds none of the Japanese, Cyrillic or emoji names of the cases below.
WINE_LOCALE = "en_US.UTF-8"


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


def stamp(target, icon, source=SOURCE, under_wine=False):
    """Runs the tool as `stamp-launcher SOURCE TARGET --icon ICON`; gives
    (exit code, stdout, stderr) as texts."""
    code, out, err = stamp_with(source, target, icon, under_wine=under_wine)
    return code, out.decode("latin-1"), err.decode("latin-1")


def stamp_with(source, target, icon, settings=(), under_wine=False):
    """Runs the tool as `stamp-launcher SOURCE TARGET SETTINGS... --icon
    ICON`, or without --icon when icon is None; gives (exit code, stdout,
    stderr) as bytes."""
    # The messages these cases read are the English ones, whatever the
    # language of the machine that runs them.
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    if under_wine:
        command = ["wine", WINDOWS_TOOL, windows_path(source), windows_path(target), *settings]
        command += ["--icon", windows_path(icon)] if icon is not None else []
        environment["LC_ALL"] = WINE_LOCALE
        limit = None
    else:
        command = [TOOL, source, target, *settings] + (["--icon", icon] if icon else [])
        limit = limit_memory
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=TIMEOUT, check=False, cwd=WORK, preexec_fn=limit,
                          env=environment)
    return done.returncode, done.stdout, done.stderr


def new_target():
    return os.path.join(tempfile.mkdtemp(dir=WORK), "target.exe")


# --- PNG files, written sample by sample -------------------------------------

GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2)]


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def pack_samples(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return struct.pack(f">{len(samples)}H", *samples)
    per_byte = 8 // depth
    packed = bytearray((len(samples) + per_byte - 1) // per_byte)
    for index, sample in enumerate(samples):
        packed[index // per_byte] |= sample << (8 - depth * (index % per_byte + 1))
    return bytes(packed)


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def filtered(rows, step):
    """The rows with their filter bytes. The filter type goes round all five,
    so that a reader has to undo each of them; step is the bytes a pixel
    takes (at least 1)."""
    out = bytearray()
    prior = bytes(len(rows[0]))
    for number, row in enumerate(rows):
        kind = number % 5
        line = bytearray([kind])
        for at, value in enumerate(row):
            left = row[at - step] if at >= step else 0
            up = prior[at]
            up_left = prior[at - step] if at >= step else 0
            predictor = (0, left, up, (left + up) >> 1, paeth(left, up, up_left))[kind]
            line.append((value - predictor) & 0xFF)
        out += line
        prior = row
    return bytes(out)


def png_file(width, height, colour_type, depth, samples, palette=None, transparency=None,
             interlaced=False):
    """A PNG of the given samples (row by row, channels interleaved), with a
    gamma chunk saying linear light that a reader must ignore, a text chunk,
    and the image data split over several chunks."""
    channels = CHANNELS[colour_type]
    step = max(1, channels * depth // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        if x0 >= width or y0 >= height:
            continue  # an empty pass has no rows at all
        rows = []
        for y in range(y0, height, dy):
            line = []
            for x in range(x0, width, dx):
                start = (y * width + x) * channels
                line.extend(samples[start:start + channels])
            rows.append(pack_samples(line, depth))
        raw += filtered(rows, step)
    compressed = zlib.compress(bytes(raw), 9)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced))
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
    data += png_chunk(b"gAMA", struct.pack(">I", 100000))
    data += png_chunk(b"tEXt", b"Software\0run-launchers tests")
    if palette is not None:
        data += png_chunk(b"PLTE", bytes(palette))
    if transparency is not None:
        data += png_chunk(b"tRNS", bytes(transparency))
    for start in range(0, len(compressed), 4096):
        data += png_chunk(b"IDAT", compressed[start:start + 4096])
    return data + png_chunk(b"IEND", b"")


def blank_png(width, height):
    """A valid PNG of one-bit grey, all black, of any size: its rows are
    only filter and zero bytes, which compress to almost nothing."""
    row = bytes(1 + (width + 7) // 8)
    header = struct.pack(">IIBBBBB", width, height, 1, GREY, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(row * height, 9)) + png_chunk(b"IEND", b""))


def pillow_png(picture, **options):
    out = io.BytesIO()
    picture.save(out, "PNG", **options)
    return out.getvalue()


# --- Pictures ----------------------------------------------------------------

# (tile's top colour, tile's bottom colour, arrow colour) of each variant, so
# that the images of one icon can differ as hand-drawn sizes do.
VARIANTS = [((40, 90, 200), (20, 190, 170), (250, 140, 30)),
            ((30, 150, 60), (230, 210, 40), (150, 40, 170)),
            ((200, 40, 60), (250, 150, 190), (250, 250, 250)),
            ((60, 60, 70), (150, 160, 180), (40, 200, 250))]


def gradient(size, top, bottom):
    ramp = Image.linear_gradient("L").resize(size, Image.Resampling.BILINEAR)
    bands = [ramp.point(lambda v, a=a, b=b: a + (b - a) * v // 255) for a, b in zip(top, bottom)]
    return Image.merge("RGB", bands)


def logo(width, height, variant=0):
    """A logo-like RGBA picture of the given size."""
    top, bottom, arrow_colour = VARIANTS[variant % len(VARIANTS)]
    scale = max(1, min(4, int((4_000_000 / (width * height)) ** 0.5)))
    size = (width * scale, height * scale)
    big_w, big_h = size
    unit = min(big_w, big_h)
    tile_box = (big_w * 0.08, big_h * 0.08, big_w * 0.86, big_h * 0.86)
    radius = unit * 0.16

    shadow_mask = Image.new("L", size, 0)
    ImageDraw.Draw(shadow_mask).rounded_rectangle(
        [tile_box[0] + unit * 0.05, tile_box[1] + unit * 0.06, tile_box[2] + unit * 0.05,
         tile_box[3] + unit * 0.06], radius, fill=120)
    shadow_mask = shadow_mask.filter(ImageFilter.GaussianBlur(max(1, unit * 0.03)))
    shadow = Image.new("RGBA", size, (10, 10, 30, 0))
    shadow.putalpha(shadow_mask)

    tile_mask = Image.new("L", size, 0)
    ImageDraw.Draw(tile_mask).rounded_rectangle(tile_box, radius, fill=255)
    tile = gradient(size, top, bottom).convert("RGBA")
    tile.putalpha(tile_mask)

    marks = Image.new("RGBA", size, (0, 0, 0, 0))
    draw = ImageDraw.Draw(marks)
    cx, cy = big_w * 0.47, big_h * 0.47
    ring = unit * 0.27
    draw.ellipse([cx - ring, cy - ring, cx + ring, cy + ring], outline=(255, 255, 255, 210),
                 width=max(1, int(unit * 0.035)))
    draw.polygon([(cx - unit * 0.22, cy - unit * 0.07), (cx + unit * 0.05, cy - unit * 0.07),
                  (cx + unit * 0.05, cy - unit * 0.18), (cx + unit * 0.30, cy),
                  (cx + unit * 0.05, cy + unit * 0.18), (cx + unit * 0.05, cy + unit * 0.07),
                  (cx - unit * 0.22, cy + unit * 0.07)], fill=arrow_colour + (255,))
    glow = Image.new("L", size, 0)
    ImageDraw.Draw(glow).ellipse([big_w * 0.15, big_h * 0.12, big_w * 0.55, big_h * 0.35], fill=70)
    glow = glow.filter(ImageFilter.GaussianBlur(max(1, unit * 0.04)))
    shine = Image.new("RGBA", size, (255, 255, 255, 0))
    shine.putalpha(Image.composite(glow, Image.new("L", size, 0), tile_mask))

    picture = Image.alpha_composite(shadow, tile)
    picture = Image.alpha_composite(picture, shine)
    picture = Image.alpha_composite(picture, marks)
    if scale > 1:
        picture = picture.resize((width, height), Image.Resampling.LANCZOS)
    return picture


def tiny(width, height):
    """A picture of a few pixels: an opaque colour, a soft one, a clear one."""
    colours = [(40, 90, 200, 160), (250, 140, 30, 255), (0, 0, 0, 0), (20, 190, 170, 255),
               (255, 255, 255, 230), (150, 40, 170, 90)]
    picture = Image.new("RGBA", (width, height))
    picture.putdata([colours[i % len(colours)] for i in range(width * height)])
    return picture


def on_white(picture):
    ground = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    return Image.alpha_composite(ground, picture).convert("RGB")


def wide_samples(values):
    """16-bit samples whose high byte is the 8-bit value and whose low byte
    differs from it, so that a reader that takes the wrong byte, or reduces
    16 to 8 bits by truncation instead of rounding, still reads the value."""
    return [value * 257 + min(128, 255 - value, (index * 37) % 97)
            for index, value in enumerate(values)]


def png_picture(kind, picture, interlaced=False):
    """The picture as a PNG of the given kind; gives (PNG bytes, the RGBA
    picture that the PNG shows)."""
    width, height = picture.size
    rgba = list(picture.tobytes())
    if kind in ("rgba8", "rgba16"):
        depth = 16 if kind == "rgba16" else 8
        samples = wide_samples(rgba) if depth == 16 else rgba
        return png_file(width, height, RGBA, depth, samples, interlaced=interlaced), picture
    if kind in ("rgb8", "rgb16"):
        flat = on_white(picture)
        values = list(flat.tobytes())
        depth = 16 if kind == "rgb16" else 8
        samples = wide_samples(values) if depth == 16 else values
        return (png_file(width, height, RGB, depth, samples, interlaced=interlaced),
                flat.convert("RGBA"))
    if kind == "rgb8-key":  # transparency through one key colour
        key = (255, 0, 255)
        flat = list(on_white(picture).getdata())
        shown, values = [], []
        for colour, alpha in zip(flat, picture.getchannel("A").getdata()):
            if alpha < 128:
                colour = key
            elif colour == key:
                colour = (254, 0, 255)
            values.extend(colour)
            shown.append(colour + ((0,) if colour == key else (255,)))
        return (png_file(width, height, RGB, 8, values, transparency=struct.pack(">HHH", *key),
                         interlaced=interlaced), pixels_picture(width, height, shown))
    if kind in ("grey8", "grey16", "grey1", "grey2", "grey4"):
        levels = list(on_white(picture).convert("L").getdata())
        depth = int(kind[4:])
        if depth == 16:
            samples, shown = wide_samples(levels), levels
        elif depth == 8:
            samples, shown = levels, levels
        else:
            top = (1 << depth) - 1
            samples = [(level * top + 127) // 255 for level in levels]
            shown = [sample * 255 // top for sample in samples]
        return (png_file(width, height, GREY, depth, samples, interlaced=interlaced),
                pixels_picture(width, height, [(v, v, v, 255) for v in shown]))
    if kind == "grey16-key":  # transparency through one 16-bit grey level
        levels = list(on_white(picture).convert("L").getdata())
        clear = [alpha < 128 for alpha in picture.getchannel("A").getdata()]
        key = min(set(range(256)) - {level for level, is_clear in zip(levels, clear)
                                     if not is_clear})
        samples = [key * 257 + 3 if is_clear else sample
                   for sample, is_clear in zip(wide_samples(levels), clear)]
        shown = [(key, key, key, 0) if is_clear else (level, level, level, 255)
                 for level, is_clear in zip(levels, clear)]
        return (png_file(width, height, GREY, 16, samples,
                         transparency=struct.pack(">H", key * 257 + 3), interlaced=interlaced),
                pixels_picture(width, height, shown))
    if kind in ("grey-alpha8", "grey-alpha16"):
        levels = list(picture.convert("RGB").convert("L").getdata())
        alphas = list(picture.getchannel("A").getdata())
        values = [value for pair in zip(levels, alphas) for value in pair]
        depth = 16 if kind.endswith("16") else 8
        samples = wide_samples(values) if depth == 16 else values
        return (png_file(width, height, GREY_ALPHA, depth, samples, interlaced=interlaced),
                pixels_picture(width, height, [(v, v, v, a) for v, a in zip(levels, alphas)]))
    if kind.startswith("palette"):
        # palette8: 200 opaque colours; palette8-alpha, palette4-alpha and
        # palette2-alpha: colours with their own alpha in tRNS; palette1: a
        # clear entry and one colour.
        depth = int(kind[7])
        if kind == "palette1":
            alphas = picture.getchannel("A").getdata()
            indices = [1 if alpha >= 128 else 0 for alpha in alphas]
            palette = [(0, 0, 0, 0), (250, 140, 30, 255)]
        else:
            with_alpha = kind.endswith("alpha")
            count = 200 if depth == 8 else 1 << depth
            if with_alpha:
                quantised = picture.quantize(colors=count, method=Image.Quantize.FASTOCTREE)
                entries = quantised.getpalette("RGBA")
            else:
                quantised = on_white(picture).quantize(colors=count,
                                                       method=Image.Quantize.MEDIANCUT)
                rgb = quantised.getpalette()
                entries = [channel for at in range(0, len(rgb), 3)
                           for channel in rgb[at:at + 3] + [255]]
            indices = list(quantised.tobytes())
            used = max(indices) + 1
            palette = [tuple(entries[4 * i:4 * i + 4]) for i in range(used)]
        plte = [value for colour in palette for value in colour[:3]]
        alphas = [colour[3] for colour in palette]
        while alphas and alphas[-1] == 255:
            alphas.pop()
        return (png_file(width, height, PALETTE, depth, indices, palette=plte,
                         transparency=alphas or None, interlaced=interlaced),
                pixels_picture(width, height, [palette[i] for i in indices]))
    raise ValueError(kind)


def pixels_picture(width, height, pixels):
    picture = Image.new("RGBA", (width, height))
    picture.putdata(pixels)
    return picture


# --- .ico files and executables ----------------------------------------------

def mask_rows(clear, size):
    """The AND mask, bottom row first, 1 where a pixel is clear."""
    stride = (size + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if clear[y * size + x]:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def bitmap_image(picture, bits, colours=None, size_field=True, used_field=False, alpha=True):
    """The square picture as an icon bitmap of the given depth with its AND
    mask; gives (bytes, the RGBA picture that an icon reader shows). colours
    caps the palette; size_field and used_field say whether biSizeImage and
    biClrUsed are filled in, as some tools leave them 0; alpha False leaves
    a 32-bit image's alpha 0 everywhere, as old tools did, and then Windows
    shows it through its mask."""
    size = picture.width
    alphas = list(picture.getchannel("A").getdata())
    clear = [alpha < 128 for alpha in alphas]
    stride = (size * bits + 31) // 32 * 4
    rows = bytearray()
    palette_bytes = b""
    if bits == 32:
        shown = list(picture.getdata())
        if not alpha:
            shown = [colour[:3] + (0 if is_clear else 255,)
                     for colour, is_clear in zip(shown, clear)]
            picture = pixels_picture(size, size, [colour[:3] + (0,) for colour in shown])
        for y in reversed(range(size)):
            row = b"".join(bytes((b, g, r, a)) for r, g, b, a in shown[y * size:(y + 1) * size])
            rows += row.ljust(stride, b"\0")
    else:
        flat = [(0, 0, 0) if is_clear else colour[:3]
                for colour, is_clear in zip(picture.getdata(), clear)]
        if bits == 24:
            shown = [colour + ((0,) if is_clear else (255,))
                     for colour, is_clear in zip(flat, clear)]
            for y in reversed(range(size)):
                row = b"".join(bytes((b, g, r)) for r, g, b in flat[y * size:(y + 1) * size])
                rows += row.ljust(stride, b"\0")
        else:
            count = min(colours or 1 << bits, 1 << bits)
            rgb = pixels_picture(size, size, [colour + (255,) for colour in flat]).convert("RGB")
            quantised = rgb.quantize(colors=count, method=Image.Quantize.MEDIANCUT)
            indices = list(quantised.tobytes())
            entries = quantised.getpalette()
            used = max(indices) + 1
            palette = [tuple(entries[3 * i:3 * i + 3]) for i in range(used)]
            stored = used if used_field else 1 << bits
            palette_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
            palette_bytes = palette_bytes.ljust(4 * stored, b"\0")
            shown = [palette[index] + ((0,) if is_clear else (255,))
                     for index, is_clear in zip(indices, clear)]
            for y in reversed(range(size)):
                rows += pack_samples(indices[y * size:(y + 1) * size], bits).ljust(stride, b"\0")
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(rows) if size_field else 0, 0, 0,
                         len(palette_bytes) // 4 if used_field else 0, 0)
    data = header + palette_bytes + bytes(rows) + mask_rows(clear, size)
    return data, pixels_picture(size, size, shown)


def ico_file(images):
    """An .ico of [(size, bits, bytes)]."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data),
                           offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def group_directory(images, first_id):
    out = struct.pack("<HHH", 0, 1, len(images))
    for number, (size, bits, data) in enumerate(images):
        colours = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHIH", size % 256, size % 256, colours, 0, 1, bits, len(data),
                           first_id + number)
    return out


def resource_section(tree, rva):
    """A .rsrc section of {type: {name: {language: bytes}}}, names being
    numbers or upper-case texts, laid out as linkers lay it out: the
    directories, then the names, then the data entries, then the data."""
    def keys(table):
        return sorted(k for k in table if isinstance(k, str)) + sorted(
            k for k in table if isinstance(k, int))

    offset = 16 + 8 * len(tree)
    type_tables, name_tables, names, entries, blobs = {}, {}, {}, {}, {}
    for kind in keys(tree):
        type_tables[kind] = offset
        offset += 16 + 8 * len(tree[kind])
    for kind in keys(tree):
        for name in keys(tree[kind]):
            name_tables[(kind, name)] = offset
            offset += 16 + 8 * len(tree[kind][name])
    for kind in keys(tree):
        for name in keys(tree[kind]):
            if isinstance(name, str) and name not in names:
                names[name] = offset
                offset += 2 + 2 * len(name)
    offset = (offset + 3) & ~3
    leaves = [(kind, name, language) for kind in keys(tree) for name in keys(tree[kind])
              for language in sorted(tree[kind][name])]
    for leaf in leaves:
        entries[leaf] = offset
        offset += 16
    for leaf in leaves:
        offset = (offset + 7) & ~7
        blobs[leaf] = offset
        offset += len(tree[leaf[0]][leaf[1]][leaf[2]])
    section = bytearray(offset)

    def table(at, children):
        named = sum(isinstance(child, str) for child, _ in children)
        struct.pack_into("<IIHHHH", section, at, 0, 0, 0, 0, named, len(children) - named)
        for number, (child, target) in enumerate(children):
            name_field = 0x80000000 | names[child] if isinstance(child, str) else child
            struct.pack_into("<II", section, at + 16 + 8 * number, name_field, target)

    table(0, [(kind, 0x80000000 | type_tables[kind]) for kind in keys(tree)])
    for kind in keys(tree):
        table(type_tables[kind], [(name, 0x80000000 | name_tables[(kind, name)])
                                  for name in keys(tree[kind])])
        for name in keys(tree[kind]):
            table(name_tables[(kind, name)],
                  [(language, entries[(kind, name, language)])
                   for language in sorted(tree[kind][name])])
    for name, at in names.items():
        encoded = name.encode("utf-16-le")
        section[at:at + 2 + len(encoded)] = struct.pack("<H", len(name)) + encoded
    for leaf in leaves:
        blob = tree[leaf[0]][leaf[1]][leaf[2]]
        struct.pack_into("<IIII", section, entries[leaf], rva + blobs[leaf], len(blob), 0, 0)
        section[blobs[leaf]:blobs[leaf] + len(blob)] = blob
    return bytes(section)


def pe_file(tree, wide=False, dll=False):
    """A Windows image, x86 or (wide) x64, program or DLL, whose one section
    holds the given resources (or none when tree is None)."""
    file_align, section_align, rva = 0x200, 0x1000, 0x1000
    body = resource_section(tree, rva) if tree is not None else b"\xc3"
    raw_size = (len(body) + file_align - 1) // file_align * file_align
    characteristics = (0x0022 if wide else 0x0102) | (0x2000 if dll else 0)
    optional_size = 240 if wide else 224
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x8664 if wide else 0x14C, 1, 0, 0, 0,
                       optional_size, characteristics)
    image_size = rva + (len(body) + section_align - 1) // section_align * section_align
    if wide:
        optional = struct.pack("<HBBIIIII", 0x20B, 14, 0, 0, raw_size, 0, 0, 0)
        optional += struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x180000000, section_align, file_align,
                                6, 0, 0, 0, 6, 0, 0, image_size, file_align, 0, 2, 0x160,
                                0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    else:
        optional = struct.pack("<HBBIIIIII", 0x10B, 14, 0, 0, raw_size, 0, 0, 0, 0)
        optional += struct.pack("<IIIHHHHHHIIIIHHIIIIII", 0x10000000 if dll else 0x400000,
                                section_align, file_align, 6, 0, 0, 0, 6, 0, 0, image_size,
                                file_align, 0, 2, 0x140, 0x100000, 0x1000, 0x100000, 0x1000, 0,
                                16)
    directories = bytearray(16 * 8)
    if tree is not None:
        struct.pack_into("<II", directories, 2 * 8, rva, len(body))
    name, flags = (b".rsrc", 0x40000040) if tree is not None else (b".text", 0x60000020)
    section = struct.pack("<8sIIIIIIHHI", name, len(body), rva, raw_size, file_align, 0, 0, 0,
                          0, flags)
    dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
    headers = (dos + coff + optional + bytes(directories) + section).ljust(file_align, b"\0")
    return headers + body.ljust(raw_size, b"\0")


def icon_resources(groups):
    """RT_ICON and RT_GROUP_ICON entries for {group name: [(size, bits, bytes)]}."""
    icons, directories, next_id = {}, {}, 1
    for name, images in groups.items():
        directories[name] = {0x0409: group_directory(images, next_id)}
        for _, _, data in images:
            icons[next_id] = {0x0409: data}
            next_id += 1
    return {RT_ICON: icons, RT_GROUP_ICON: directories}


# A version block, so that a program without icons still has resources.
VERSION_ONLY = {16: {1: {0x0409: struct.pack("<HHH", 6, 0, 0)}}}


# --- Reading the launcher's icon back -----------------------------------------

def icon_group(data):
    """The icon images of a launcher in the order of its group, as
    (width, bits, bytes), and the group's own entries."""
    pe = pefile.PE(data=data, fast_load=False)
    entries = resource_entries(pe)
    group = next(blob for kind, _, _, blob in entries if kind == RT_GROUP_ICON)
    icons = {name: blob for kind, name, _, blob in entries if kind == RT_ICON}
    images, directory = [], []
    for index in range(struct.unpack_from("<H", group, 4)[0]):
        fields = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        directory.append(fields)
        images.append((fields[0], fields[5], icons[fields[7]]))
    return images, directory, pe


def ico_images(data):
    """[(width, bits, bytes)] of an .ico file, in its order."""
    images = []
    for index in range(struct.unpack_from("<H", data, 4)[0]):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data,
                                                                   6 + 16 * index)
        images.append((width, bits, data[offset:offset + size]))
    return images


class SlotImage:
    """One icon image as the launcher holds it, read as Windows reads an
    uncompressed icon bitmap."""

    def __init__(self, size, bits, data):
        self.size, self.bits, self.data = size, bits, data
        self.header = struct.unpack_from("<IiiHHIIiiII", data, 0)
        self.stride = (size * bits + 31) // 32 * 4
        self.palette_bytes = 1024 if bits == 8 else 0
        self.colour_bytes = self.stride * size
        self.mask_stride = (size + 31) // 32 * 4
        self.expected_length = 40 + self.palette_bytes + self.colour_bytes + self.mask_stride * size

    def readable(self):
        return len(self.data) == self.expected_length

    def palette(self):
        # Read once an image: pixel() asks for it at every pixel.
        if not hasattr(self, "read_palette"):
            self.read_palette = [tuple(self.data[40 + 4 * i:44 + 4 * i])
                                 for i in range(256)]  # b, g, r, reserved
        return self.read_palette

    def index(self, x, y):
        return self.data[40 + 1024 + (self.size - 1 - y) * self.stride + x]

    def clear(self, x, y):
        at = 40 + self.palette_bytes + self.colour_bytes + (self.size - 1 - y) * self.mask_stride
        return bool(self.data[at + x // 8] & (0x80 >> (x % 8)))

    def pixel(self, x, y):
        """(r, g, b, a); an 8-bit pixel's alpha comes from its mask."""
        if self.bits == 32:
            at = 40 + (self.size - 1 - y) * self.stride + 4 * x
            b, g, r, a = self.data[at:at + 4]
            return r, g, b, a
        b, g, r, _ = self.palette()[self.index(x, y)]
        return r, g, b, 0 if self.clear(x, y) else 255

    def pixels(self):
        return [self.pixel(x, y) for y in range(self.size) for x in range(self.size)]

    def clear_bits(self):
        return [self.clear(x, y) for y in range(self.size) for x in range(self.size)]


def squared(picture):
    """The picture inside the smallest square that holds it, centred, clear
    around it."""
    side = max(picture.size)
    if picture.width == picture.height:
        return picture
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(picture, ((side - picture.width) // 2, (side - picture.height) // 2))
    return square


def scaled(picture, size):
    """The Pillow reference: squared, premultiplied, resized with the bicubic
    filter, unpremultiplied."""
    square = squared(picture.convert("RGBA"))
    if square.width == size:
        return square
    return square.convert("RGBa").resize((size, size), Image.Resampling.BICUBIC).convert("RGBA")


def source_for_slot(images, size, bits):
    """Which of [(size, bits, RGBA picture)] the tool takes for a slot: one
    of the slot's size (of the slot's depth if there is one, else the
    deepest), else the smallest larger one, else the largest; gives
    (picture, whether it is of the slot's size)."""
    def deepest(candidates):
        return max(candidates, key=lambda image: image[1])

    same = [image for image in images if image[0] == size]
    if same:
        exact = [image for image in same if image[1] == bits]
        return (exact[0] if exact else deepest(same))[2], True
    larger = [image for image in images if image[0] > size]
    if larger:
        smallest = min(image[0] for image in larger)
        return deepest([image for image in larger if image[0] == smallest])[2], False
    largest = max(image[0] for image in images)
    return deepest([image for image in images if image[0] == largest])[2], False


def mean_errors(actual, reference):
    """(mean alpha error over all pixels, mean colour error per channel over
    the pixels that both show as opaque)."""
    alpha = sum(abs(a[3] - r[3]) for a, r in zip(actual, reference)) / len(actual)
    opaque = [(a, r) for a, r in zip(actual, reference) if a[3] >= 128 and r[3] >= 128]
    colour = (sum(abs(a[c] - r[c]) for a, r in opaque for c in range(3)) / (3 * len(opaque))
              if opaque else 0.0)
    return alpha, colour


class IconChecks(unittest.TestCase):
    """Checks of a stamped launcher's icon."""

    def stamped(self, icon):
        target = new_target()
        code, out, err = stamp(target, icon)
        self.assertEqual((code, out, err), (0, "", ""), os.path.basename(icon))
        return read(target)

    def check_rest_unchanged(self, data, large=False):
        """Only the icon images and the checksum differ from SOURCE; the
        group keeps every entry. With a 256-pixel image, the group has it as
        a ninth entry and the resource section is laid out anew for it."""
        before = read(SOURCE)
        source_images, source_directory, source_pe = icon_group(before)
        images, directory, pe = icon_group(data)
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())
        if large:
            self.assertEqual(directory[:-1], source_directory)
            *entry, size, _ = directory[-1]
            self.assertEqual(entry, [0, 0, 0, 0, 1, 32], "256 x 256, no palette, 32 bits")
            self.assertEqual(images[-1][2][:8], b"\x89PNG\r\n\x1a\n", "stored as a PNG")
            self.assertEqual(size, len(images[-1][2]))
            self.assertEqual([len(bitmap) for _, _, bitmap in images[:-1]],
                             [len(bitmap) for _, _, bitmap in source_images])
            self.check_laid_out_anew(source_pe, pe, before, data)
            return images[:-1]
        self.assertEqual(len(data), len(before))
        self.assertEqual(directory[:len(source_directory)], source_directory)
        self.assertEqual([len(bitmap) for _, _, bitmap in images],
                         [len(bitmap) for _, _, bitmap in source_images])
        allowed = [(source_pe.OPTIONAL_HEADER.get_file_offset() + 64, 4)]
        allowed += [(before.index(bitmap), len(bitmap)) for _, _, bitmap in source_images]
        outside = [at for at in range(len(before)) if before[at] != data[at]
                   and not any(start <= at < start + size for start, size in allowed)]
        self.assertEqual(outside, [], "only the icon images and the checksum change")
        return images

    def check_laid_out_anew(self, source_pe, pe, before, data):
        """Every section before the resources as SOURCE has it, the
        relocations moved whole right after them, the headers as SOURCE's but
        for the fields that name both; every resource but the icon group and
        the icon images unchanged."""
        def align(value, alignment):
            return (value + alignment - 1) // alignment * alignment

        header = pe.OPTIONAL_HEADER
        optional = header.get_file_offset()
        directories = optional + 96
        table = optional + pe.FILE_HEADER.SizeOfOptionalHeader
        sections = len(pe.sections)
        fields = [(optional + 8, 4), (optional + 56, 4), (optional + 64, 4),
                  (directories + 8 * 2 + 4, 4), (directories + 8 * 5, 4),
                  (table + 40 * (sections - 2) + 8, 4), (table + 40 * (sections - 2) + 16, 4),
                  (table + 40 * (sections - 1) + 12, 4), (table + 40 * (sections - 1) + 20, 4)]
        changed = [at for at in range(header.SizeOfHeaders) if before[at] != data[at]
                   and not any(start <= at < start + size for start, size in fields)]
        self.assertEqual(changed, [], "the headers change only where they name the sections moved")
        self.assertEqual([s.Name for s in pe.sections], [s.Name for s in source_pe.sections])
        *kept, resources, relocations = pe.sections
        for old, new in zip(source_pe.sections, kept):
            self.assertEqual((new.VirtualAddress, new.PointerToRawData, new.get_data()),
                             (old.VirtualAddress, old.PointerToRawData, old.get_data()))
        self.assertEqual(resources.SizeOfRawData,
                         align(resources.Misc_VirtualSize, header.FileAlignment))
        self.assertEqual(relocations.VirtualAddress, resources.VirtualAddress +
                         align(resources.Misc_VirtualSize, header.SectionAlignment))
        self.assertEqual(relocations.PointerToRawData,
                         resources.PointerToRawData + resources.SizeOfRawData)
        self.assertEqual(relocations.get_data(), source_pe.sections[-1].get_data())
        self.assertEqual(len(data), relocations.PointerToRawData + relocations.SizeOfRawData)
        self.assertEqual(header.SizeOfImage, relocations.VirtualAddress +
                         align(relocations.Misc_VirtualSize, header.SectionAlignment))
        directories = header.DATA_DIRECTORY
        self.assertEqual((directories[2].VirtualAddress, directories[2].Size),
                         (resources.VirtualAddress, resources.Misc_VirtualSize))
        self.assertEqual((directories[5].VirtualAddress, directories[5].Size),
                         (relocations.VirtualAddress,
                          source_pe.OPTIONAL_HEADER.DATA_DIRECTORY[5].Size))
        relocated = [(entry.rva, entry.type) for block in pe.DIRECTORY_ENTRY_BASERELOC
                     for entry in block.entries]
        self.assertEqual(relocated, [(entry.rva, entry.type)
                                     for block in source_pe.DIRECTORY_ENTRY_BASERELOC
                                     for entry in block.entries])
        self.assertEqual([entry for entry in resource_entries(pe)
                          if entry[0] not in (RT_GROUP_ICON, RT_ICON)],
                         [entry for entry in resource_entries(source_pe)
                          if entry[0] not in (RT_GROUP_ICON, RT_ICON)])

    def assert_same_pixels(self, actual, expected, size, what):
        """Pixel by pixel, reported as a count and the first difference: a
        diff of thousands of pixels would take minutes to compute."""
        self.assertEqual(len(actual), len(expected))
        differ = [at for at, (got, wanted) in enumerate(zip(actual, expected)) if got != wanted]
        if differ:
            at = differ[0]
            self.fail(f"{what}: {len(differ)} of {len(actual)} pixels differ; at "
                      f"({at % size}, {at // size}) {actual[at]} instead of {expected[at]}")

    def check_layout(self, slot):
        size, bits = slot.size, slot.bits
        self.assertEqual(slot.header[:7], (40, size, 2 * size, 1, bits, 0, slot.colour_bytes),
                         "size, double height, planes, depth, no compression, colour bytes")
        self.assertEqual(slot.header[9], 256 if bits == 8 else 0, "biClrUsed")
        self.assertTrue(slot.readable(), "header, palette, colour rows and mask fill the slot")

    def check_icon(self, data, sources):
        """Checks every slot of a stamped launcher against the source images
        [(size, bits, RGBA picture)] of the picture it was given, and its
        256-pixel image, which a picture of that size or more gives."""
        large = max(size for size, _, _ in sources) >= 256
        if large:
            self.check_large_image(icon_group(data)[0][-1][2], sources)
        images = self.check_rest_unchanged(data, large)
        slots = {(size, bits): SlotImage(size, bits, bitmap) for size, bits, bitmap in images}
        for size, bits in ICON_IMAGES:
            slot = slots[(size, bits)]
            with self.subTest(slot=f"{size} px, {bits} bits"):
                self.check_layout(slot)
                picture, exact = source_for_slot(sources, size, bits)
                reference = list(scaled(picture, size).getdata())
                if bits == 32:
                    self.check_true_colour(slot, reference, exact)
                else:
                    self.check_palette_image(slot, slots[(size, 32)], reference, exact)

    def check_large_image(self, png, sources):
        """The 256-pixel PNG shows the picture's image of that size exactly,
        or the next larger one scaled down as the slots' are."""
        picture, exact = source_for_slot(sources, 256, 32)
        self.assertEqual(windows_form_problems(png), [], "the form that Windows reads")
        shown = Image.open(io.BytesIO(png))
        self.assertEqual(shown.size, (256, 256))
        pixels = list(shown.convert("RGBA").getdata())
        reference = list(scaled(picture, 256).getdata())
        if exact:
            self.assert_same_pixels(pixels, reference, 256, "the image of 256 pixels")
            return
        alpha_error, colour_error = mean_errors(pixels, reference)
        self.assertLess(alpha_error, SCALING_TOLERANCE, "alpha against Pillow's scaling")
        self.assertLess(colour_error, SCALING_TOLERANCE, "colour against Pillow's scaling")

    def check_true_colour(self, slot, reference, exact):
        pixels = slot.pixels()
        self.assert_same_pixels(slot.clear_bits(), [pixel[3] < 128 for pixel in pixels], slot.size,
                                "the mask is set exactly where alpha is below 128")
        if exact:
            # An image of the slot's size is taken as it is; the colour of a
            # clear pixel does not matter.
            self.assert_same_pixels([pixel if wanted[3] else pixel[3] for pixel, wanted
                                     in zip(pixels, reference)],
                                    [wanted if wanted[3] else 0 for wanted in reference],
                                    slot.size, "the image of the slot's size")
            return
        alpha_error, colour_error = mean_errors(pixels, reference)
        self.assertLess(alpha_error, SCALING_TOLERANCE, "alpha against Pillow's scaling")
        self.assertLess(colour_error, SCALING_TOLERANCE, "colour against Pillow's scaling")

    def check_palette_image(self, slot, true_colour, reference, exact):
        """An 8-bit image shows the picture of its slot: the image of the
        slot's size when the source has one, else the same scaled picture as
        the 32-bit image of its size."""
        truth = reference if exact else true_colour.pixels()
        palette = slot.palette()
        self.assertTrue(all(entry[3] == 0 for entry in palette), "RGBQUAD's reserved byte")
        clear = slot.clear_bits()
        self.assert_same_pixels(clear, [pixel[3] < 128 for pixel in truth], slot.size,
                                "the mask is set exactly where alpha is below 128")
        for y in range(slot.size):
            for x in range(slot.size):
                if clear[y * slot.size + x]:
                    self.assertEqual(palette[slot.index(x, y)][:3], (0, 0, 0),
                                     f"clear pixel ({x}, {y}) points to black")
        shown = [pixel[:3] for pixel in slot.pixels()]
        wanted = [pixel[:3] for pixel in truth]
        opaque = [at for at, is_clear in enumerate(clear) if not is_clear]
        colours = {wanted[at] for at in opaque}
        if len(colours) <= 255:
            self.assert_same_pixels([None if is_clear else colour
                                     for colour, is_clear in zip(shown, clear)],
                                    [None if is_clear else colour
                                     for colour, is_clear in zip(wanted, clear)], slot.size,
                                    f"a picture of {len(colours)} colours keeps them exactly")
            return
        error = sum(abs(shown[at][c] - wanted[at][c]) for at in opaque for c in range(3))
        self.assertLess(error / (3 * len(opaque)), PALETTE_TOLERANCE, "colours after median cut")
        for colour in {shown[at] for at in opaque}:
            # Near when one of the picture's colours lies within the distance
            # in every channel; the search stops at the first.
            red, green, blue = colour
            near = any(abs(red - other[0]) <= PALETTE_COLOUR_DISTANCE
                       and abs(green - other[1]) <= PALETTE_COLOUR_DISTANCE
                       and abs(blue - other[2]) <= PALETTE_COLOUR_DISTANCE for other in colours)
            self.assertTrue(near, f"palette colour {colour} lies within "
                            f"{PALETTE_COLOUR_DISTANCE} of the picture's colours")


# --- The cases ------------------------------------------------------------------

def png_cases():
    """(name, PNG bytes, RGBA picture it shows) of every colour type and depth,
    interlaced and not, from 1 pixel to 4096 a side."""
    specs = [
        ("rgba8", (48, 48), False), ("rgba8", (47, 47), True), ("rgba8", (1, 1), False),
        ("rgba8", (3, 2), True), ("rgba8", (2, 3), False), ("rgba16", (47, 47), False),
        ("rgba16", (48, 45), True), ("rgb8", (48, 48), True), ("rgb16", (24, 24), False),
        ("rgb8-key", (47, 47), False), ("grey8", (32, 32), True), ("grey16", (47, 47), False),
        ("grey16-key", (32, 32), True),
        ("grey1", (48, 48), False), ("grey2", (47, 47), True), ("grey4", (4096, 16), False),
        ("grey-alpha8", (47, 47), True), ("grey-alpha16", (3, 2), False),
        ("palette8", (48, 48), False), ("palette8-alpha", (47, 47), True),
        ("palette4-alpha", (16, 16), False), ("palette2-alpha", (100, 60), True),
        ("palette1", (48, 48), True), ("palette8-alpha", (4096, 16), False),
    ]
    cases = []
    for kind, (width, height), interlaced in specs:
        picture = tiny(width, height) if width * height < 10 else logo(width, height)
        data, shown = png_picture(kind, picture, interlaced)
        name = f"{kind}-{width}x{height}{'-interlaced' if interlaced else ''}"
        cases.append((name, data, shown))
    # The largest pictures come from Pillow's own encoder, which picks the
    # filter of each row itself.
    wide = logo(1000, 600)
    cases.append(("pillow-rgba8-1000x600", pillow_png(wide), wide))
    flat = on_white(wide).quantize(colors=256, method=Image.Quantize.MEDIANCUT)
    cases.append(("pillow-palette8-1000x600", pillow_png(flat), flat.convert("RGBA")))
    return cases


def codec_cases():
    """(name, file bytes, RGBA picture it shows) of JPEG, GIF and BMP files:
    a JPEG's pixels are its decoder's, so the picture is what Pillow decodes,
    to which the tool's must come near; a GIF's and a BMP's are exact."""
    cases = []
    photo = on_white(logo(300, 200))
    for name, options in (("jpeg-baseline", {"quality": 92}),
                          ("jpeg-progressive", {"quality": 90, "progressive": True}),
                          ("jpeg-grey", {"quality": 92, "grey": True})):
        picture = photo.convert("L") if options.pop("grey", False) else photo
        out = io.BytesIO()
        picture.save(out, "JPEG", **options)
        cases.append((name + ".jpg", out.getvalue(),
                      Image.open(io.BytesIO(out.getvalue())).convert("RGBA")))
    # The EXIF orientations, which turn the pixels as browsers and Windows
    # show them (6: a phone held upright).
    for orientation in range(2, 9):
        exif = Image.Exif()
        exif[0x0112] = orientation
        out = io.BytesIO()
        photo.save(out, "JPEG", quality=92, exif=exif.tobytes())
        shown = ImageOps.exif_transpose(Image.open(io.BytesIO(out.getvalue())))
        cases.append((f"jpeg-orientation-{orientation}.jpg", out.getvalue(),
                      shown.convert("RGBA")))
    # A GIF with a transparent colour, the first of two frames, and BMPs of
    # 24 bits, of a palette, and of rows top down.
    drawn = logo(64, 64).convert("RGBA")
    paletted = drawn.convert("RGB").quantize(63)
    alpha = [pixel[3] for pixel in drawn.getdata()]
    frame = paletted.copy()
    frame.putdata([63 if a < 128 else index for index, a in zip(paletted.getdata(), alpha)])
    frame.putpalette(paletted.getpalette()[:63 * 3] + [0, 0, 0])
    second = frame.transpose(Image.Transpose.ROTATE_90)
    out = io.BytesIO()
    frame.save(out, "GIF", transparency=63, optimize=False, save_all=True, append_images=[second])
    # As Pillow reads its first frame back, its transparent colour clear.
    shown = Image.open(io.BytesIO(out.getvalue())).convert("RGBA")
    if [pixel[3] for pixel in shown.getdata()] != [0 if a < 128 else 255 for a in alpha]:
        raise AssertionError("fixture: the GIF's transparent pixels")
    cases.append(("gif-transparent-animated.gif", out.getvalue(), shown))
    for name, image in (("bmp-24.bmp", on_white(logo(70, 50))),
                        ("bmp-palette.bmp", on_white(logo(70, 50)).quantize(200))):
        out = io.BytesIO()
        image.save(out, "BMP")
        cases.append((name, out.getvalue(), image.convert("RGBA")))
    out = io.BytesIO()
    on_white(logo(40, 30)).save(out, "BMP")
    bottom_up = out.getvalue()
    width, height = struct.unpack_from("<ii", bottom_up, 18)
    row = (3 * width + 3) // 4 * 4
    pixels = bottom_up[54:]
    top_down = (bottom_up[:22] + struct.pack("<i", -height) + bottom_up[26:54]
                + b"".join(pixels[row * y:row * (y + 1)] for y in reversed(range(height))))
    cases.append(("bmp-top-down.bmp", top_down, on_white(logo(40, 30)).convert("RGBA")))
    return cases


def largest_png_case():
    picture = logo(1024, 1024).resize((4096, 4096), Image.Resampling.BICUBIC)
    return "pillow-rgba8-4096x4096", pillow_png(picture, compress_level=1), picture


def pillow_ico(pictures, **options):
    """An .ico that Pillow writes of the given pictures, one a size."""
    out = io.BytesIO()
    largest = max(pictures, key=lambda picture: picture.width)
    largest.save(out, "ICO", sizes=[picture.size for picture in pictures],
                 append_images=[picture for picture in pictures if picture is not largest],
                 **options)
    return out.getvalue()


def ico_cases():
    """(name, .ico bytes, [(size, bits, RGBA picture)] it holds). The images of
    one icon are of different variants, as when each size is drawn by hand,
    so that taking the wrong one shows."""
    cases = []
    vista = [logo(size, size, variant) for variant, size in enumerate((48, 32, 24, 16))]
    cases.append(("pillow-png-48-32-24-16", pillow_ico(vista),
                  [(p.width, 32, p) for p in vista]))
    cases.append(("pillow-bitmap-48-32-24-16", pillow_ico(vista, bitmap_format="bmp"),
                  [(p.width, 32, p) for p in vista]))
    large = [logo(size, size, variant) for variant, size in enumerate((256, 48, 32, 16))]
    cases.append(("pillow-png-256-48-32-16", pillow_ico(large),
                  [(p.width, 32, p) for p in large]))

    def packed(name, layout):
        """layout: [(size, bits, variant, how)], how being 'png', 'png-palette'
        or bitmap options."""
        images, sources = [], []
        for size, bits, variant, how in layout:
            picture = logo(size, size, variant)
            if how == "png":
                data, shown = pillow_png(picture), picture
            elif how == "png-palette":
                data, shown = png_picture("palette8-alpha", picture)
            else:
                data, shown = bitmap_image(picture, bits, **how)
            images.append((size, bits, data))
            sources.append((size, bits, shown))
        cases.append((name, ico_file(images), sources))

    # Windows XP's nine images: 48, 32 and 16 pixels at 32, 8 and 4 bits.
    packed("xp-nine-images", [(size, bits, variant, {"colours": 200 if bits == 8 else None})
                              for bits, variant in ((32, 0), (8, 1), (4, 2))
                              for size in (48, 32, 16)])
    packed("monochrome-32-16", [(32, 1, 0, {}), (16, 1, 1, {"size_field": False})])
    packed("sixteen-colours-32", [(32, 4, 2, {"size_field": False})])
    packed("short-palette-8-bit", [(48, 8, 3, {"colours": 37, "used_field": True}),
                                   (24, 8, 1, {"colours": 150, "used_field": True})])
    # The slot of 32 takes 48, the smallest larger image, not 64; 16 takes 20.
    packed("true-colour-smallest-larger", [(64, 32, 0, "png"), (48, 24, 1, {}),
                                           (20, 24, 2, {"size_field": False})])
    packed("png-palette-and-bitmap", [(40, 32, 3, "png-palette"), (16, 32, 1, {})])
    packed("true-colour-without-alpha", [(32, 32, 0, {"alpha": False}),
                                         (16, 32, 1, {"alpha": False})])
    packed("one-large-png", [(256, 32, 1, "png")])
    return cases


def exact_eight_ico():
    """An .ico of the slot formats, made here, whose 8-bit palettes are in an
    order of their own: a tool that made the images anew would not give back
    these bytes."""
    images = []
    for size, bits in ICON_IMAGES:
        picture = logo(size, size, 1 if bits == 32 else 2)
        data, _ = bitmap_image(picture, bits)
        if bits == 8:
            header = bytearray(data[:40])
            struct.pack_into("<I", header, 32, 256)
            data = bytes(header) + data[40:]
        images.append((size, bits, data))
    return ico_file(list(reversed(images)))


def executable_cases():
    """(name, PE bytes, [(size, bits, RGBA picture)] of its first icon group)."""
    def group(layout):
        images, sources = [], []
        for size, bits, variant in layout:
            picture = logo(size, size, variant)
            if size >= 256:
                data, shown = pillow_png(picture), picture
            else:
                data, shown = bitmap_image(picture, bits, colours=200 if bits == 8 else None)
            images.append((size, bits, data))
            sources.append((size, bits, shown))
        return images, sources

    game, game_sources = group([(256, 32, 0), (48, 32, 0), (32, 32, 0), (16, 32, 0),
                                (48, 8, 1), (32, 8, 1), (16, 8, 1), (48, 4, 2), (32, 4, 2),
                                (16, 4, 2)])
    second, _ = group([(48, 32, 3), (32, 32, 3), (16, 32, 3)])
    named, named_sources = group([(32, 32, 2), (16, 8, 3)])
    numbered, _ = group([(48, 32, 0), (32, 32, 0), (24, 32, 0), (16, 32, 0)])
    game_resources = icon_resources({101: game, 102: second})
    game_resources.update(VERSION_ONLY)
    return [
        ("game-x86.exe", pe_file(game_resources), game_sources),
        ("library-x64.dll", pe_file(icon_resources({"APP": named, 1: numbered}), wide=True,
                                    dll=True), named_sources),
    ]


def bad_cases():
    """(name, file bytes or a path, a pattern its one line must match)."""
    good = png_file(8, 8, RGBA, 8, list(logo(8, 8).tobytes()))
    ihdr_end = 8 + 8 + 13 + 4

    def with_header(width, height, depth=8, colour_type=RGBA):
        header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
                + png_chunk(b"IDAT", zlib.compress(bytes(64))) + png_chunk(b"IEND", b""))

    def corrupt_data():
        data = bytearray(good)
        at = data.index(b"IDAT") + 8
        data[at:at + 8] = b"\xff" * 8
        return bytes(data)

    short_data = (good[:ihdr_end] + png_chunk(b"IDAT", zlib.compress(bytes(20)))
                  + png_chunk(b"IEND", b""))
    ico = ico_file([(32, 32, bitmap_image(logo(32, 32), 32)[0])])
    png_icon = ico_file([(48, 32, pillow_png(logo(48, 48)))])
    huge_png_icon = ico_file([(0, 32, blank_png(5000, 5000))])
    webp, jpeg = io.BytesIO(), io.BytesIO()
    logo(48, 48).save(webp, "WEBP")
    on_white(logo(48, 48)).save(jpeg, "JPEG")
    jpeg = jpeg.getvalue()
    large_file = good[:-12] + png_chunk(b"zzZz", bytes(33 << 20)) + good[-12:]
    program = pe_file(icon_resources({101: [(32, 32, bitmap_image(logo(32, 32), 32)[0])]}))
    damaged = "truncat|corrupt|damaged|end|short|incomplete|invalid|bad"
    cases = [
        ("png-cut-in-half.png", good[:len(good) // 2], damaged),
        ("png-corrupt-data.png", corrupt_data(), damaged),
        ("png-too-little-data.png", short_data, damaged),
        ("png-no-image-data.png", good[:ihdr_end] + png_chunk(b"IEND", b""), damaged),
        # Found by the picture fuzzer: its decoder gives up on a deflate block
        # of the reserved type without a reason.
        ("reserved-deflate-block.png", os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "regressions", "picture",
            "reserved-deflate-block.png"), damaged),
        ("png-bad-depth.png", with_header(8, 8, depth=3, colour_type=RGB), damaged),
        ("png-zero-width.png", with_header(0, 8), damaged),
        ("png-4097-wide.png", blank_png(4097, 1), "4096|large|big"),
        ("png-4097-high.png", blank_png(1, 4097), "4096|large|big"),
        ("png-20000-square.png", blank_png(20000, 20000), "4096|large|big"),
        ("png-claims-2147483647.png", with_header(2147483647, 2147483647), "4096|large|big"),
        ("over-32-megabytes.png", large_file, "large|big|32"),
        ("ico-cut.ico", ico[:len(ico) - 300], damaged),
        ("ico-no-images.ico", struct.pack("<HHH", 0, 1, 0), "no image|image|empty"),
        ("ico-bad-depth.ico", ico[:36] + struct.pack("<H", 7) + ico[38:], damaged + "|7 bits"),
        ("ico-png-cut.ico", png_icon[:len(png_icon) - 40], damaged),
        ("ico-png-5000.ico", huge_png_icon, "4096|large|big"),
        ("picture.webp", webp.getvalue(), "format|not a|unknown|neither|recogni|support"),
        ("jpeg-cut.jpg", jpeg[:len(jpeg) // 2], damaged),
        ("jpeg-no-frame.jpg", jpeg[:20], damaged),
        ("gif-5000-wide.gif", b"GIF89a" + struct.pack("<HH", 5000, 16) + bytes(20),
         "4096|large|big"),
        ("bmp-5000-high.bmp", b"BM" + bytes(12) + struct.pack("<Iii", 40, 16, -5000)
         + bytes(28), "4096|large|big"),
        ("notes.png", b"not a picture at all\n" * 20, "format|not a|unknown|neither|recogni"),
        ("empty.ico", b"", "format|not a|unknown|empty|truncat|short"),
        ("no-icons.exe", pe_file(VERSION_ONLY), "icon"),
        ("no-resources.dll", pe_file(None, dll=True), "icon"),
        ("program-cut.exe", program[:0x300], damaged + "|icon"),
        ("launch_probe.exe", NO_ICON_PROGRAM, "icon"),
    ]
    return cases


# --- The tests ------------------------------------------------------------------

class PngTest(IconChecks):
    """Any PNG becomes the eight images: every colour type, depth and size."""

    def test_every_colour_type_depth_and_size(self):
        for name, data, shown in png_cases():
            with self.subTest(picture=name):
                # What Pillow reads from the file is the picture the case
                # says it shows (Pillow reduces 16-bit grey its own way).
                if not name.startswith(("grey16", "grey-alpha16")):
                    decoded = Image.open(io.BytesIO(data)).convert("RGBA")
                    self.assertEqual(decoded.tobytes(), shown.tobytes(), "fixture")
                icon = self.stamped(write(name + ".png", data))
                self.check_icon(icon, [(max(shown.size), 32, shown)])

    def test_largest_picture_in_bounded_memory(self):
        name, data, shown = largest_png_case()
        self.check_icon(self.stamped(write(name + ".png", data)), [(4096, 32, shown)])


class CodecTest(IconChecks):
    """A JPEG, a GIF (its first frame) and a BMP become the eight images and
    the 256-pixel one, as a PNG of the same pixels does."""

    def test_jpeg_gif_and_bmp(self):
        for name, data, shown in codec_cases():
            with self.subTest(picture=name):
                self.check_icon(self.stamped(write(name, data)), [(max(shown.size), 32, shown)])


class IcoTest(IconChecks):
    """Any .ico: each slot takes the image of its size, else the smallest
    larger one scaled down, else the largest scaled up."""

    def test_icons_of_every_tool_and_depth(self):
        for name, data, sources in ico_cases():
            with self.subTest(icon=name):
                self.check_icon(self.stamped(write(name + ".ico", data)), sources)

    def test_an_icon_of_the_slot_formats_is_copied_byte_for_byte(self):
        for name, data in (("launcher.ico", read(LAUNCHER_ICON)),
                           ("exact-eight.ico", exact_eight_ico())):
            with self.subTest(icon=name):
                icon = self.stamped(write(name, data))
                images = self.check_rest_unchanged(icon)
                given = {(width, bits): bitmap for width, bits, bitmap in ico_images(data)}
                for width, bits, bitmap in images:
                    self.assertTrue(bitmap == given[(width, bits)], f"{width} px, {bits} bits")


class LargeImageTest(IconChecks):
    """A picture of 256 pixels or more on its longer side gives a ninth
    image of 256 x 256; a smaller one gives none, and stamping over a
    launcher that has one without a new picture keeps it."""

    def listed_images(self, path):
        """What icoutils list of the icon group that wrestool extracts:
        (width, height, bits) of each image."""
        folder = tempfile.mkdtemp(dir=WORK)
        subprocess.run(["wrestool", "-x", "-t14", "-o", folder, path], check=True)
        (extracted,) = os.listdir(folder)
        listing = subprocess.run(["icotool", "-l", os.path.join(folder, extracted)],
                                 check=True, capture_output=True, text=True).stdout
        images = []
        for line in listing.splitlines():
            fields = dict(part.lstrip("-").split("=", 1) for part in line.split() if "=" in part)
            images.append((int(fields["width"]), int(fields["height"]),
                           int(fields["bit-depth"])))
        return images

    def test_pictures_of_each_size(self):
        eight = [(size, size, bits) for size, bits in ICON_IMAGES]
        for (width, height), large in (((200, 200), False), ((255, 255), False),
                                       ((300, 255), True), ((256, 256), True),
                                       ((512, 512), True)):
            with self.subTest(picture=f"{width}x{height}"):
                picture = logo(width, height)
                path = new_target()
                self.assertEqual(stamp(path, write(f"logo-{width}x{height}.png",
                                                   pillow_png(picture)))[:1], (0,))
                self.check_icon(read(path), [(max(width, height), 32, picture)])
                self.assertEqual(self.listed_images(path),
                                 eight + [(256, 256, 32)] if large else eight)

    def test_stamping_again_keeps_or_replaces_the_large_image(self):
        made = new_target()
        self.assertEqual(stamp(made, write("logo-512.png", pillow_png(logo(512, 512))))[0], 0)
        large = icon_group(read(made))[0][-1][2]
        small = write("logo-48.png", pillow_png(logo(48, 48)))
        cases = (
            # Settings alone keep it, byte for byte.
            ("settings", ["--description", "Other"], None, large),
            # The launcher itself as the picture gives its nine images back.
            ("itself", [], made, large),
            # A smaller picture takes it out, as for the built launcher.
            ("smaller", [], small, None),
        )
        for name, settings, icon, wanted in cases:
            with self.subTest(case=name):
                target = new_target()
                code, out, err = stamp_with(made, target, icon, settings)
                self.assertEqual((code, out, err), (0, b"", b""))
                images = icon_group(read(target))[0]
                if wanted is None:
                    self.assertEqual(len(images), 8)
                    direct = new_target()
                    self.assertEqual(stamp(direct, small)[0], 0)
                    self.assertEqual(read(target), read(direct),
                                     "the same bytes as stamping the built launcher")
                else:
                    self.assertEqual(images[-1][2], wanted)


    def test_another_encoders_image_of_the_form_is_kept_and_genuine(self):
        """An icon of the slots' images and a 256-pixel PNG: in the form that
        Windows reads, however another encoder deflated it, the PNG is kept
        byte for byte and the launcher is genuine; in another form it is
        written anew in that form."""
        eight = [(size, bits, data) for size, bits, data in ico_images(exact_eight_ico())]
        picture = logo(256, 256, 3)
        unpacked = write("large-unpacked.png", pillow_png(picture, compress_level=0))
        by_optipng = os.path.join(FIXTURES, "large-optipng.png")
        subprocess.run(["optipng", "-quiet", "-o2", "-nx", "-out", by_optipng, unpacked],
                       check=True)
        cases = [("Pillow, level 1", pillow_png(picture, compress_level=1), True),
                 ("Pillow, stored", read(unpacked), True),
                 ("optipng", read(by_optipng), True),
                 ("a palette", pillow_png(picture.quantize(255)), False),
                 ("16 bits", png_file(256, 256, RGBA, 16,
                                      [value * 257 for value in picture.tobytes()]), False),
                 ("interlaced", png_file(256, 256, RGBA, 8, list(picture.tobytes()),
                                         interlaced=True), False)]
        for name, png, in_form in cases:
            with self.subTest(png=name):
                self.assertEqual(windows_form_problems(png) == [], in_form, "fixture")
                icon = write("with-large.ico", ico_file(eight + [(256, 32, png)]))
                target = new_target()
                self.assertEqual(stamp(target, icon), (0, "", ""))
                large = icon_group(read(target))[0][-1][2]
                self.assertEqual(windows_form_problems(large), [])
                self.assertEqual(large == png, in_form, "kept byte for byte")
                shown = Image.open(io.BytesIO(large)).convert("RGBA")
                wanted = Image.open(io.BytesIO(png)).convert("RGBA")
                self.assertTrue(shown.tobytes() == wanted.tobytes(), "the same pixels")
                done = subprocess.run([TOOL, "--verify", target], capture_output=True,
                                      text=True, check=False, env=dict(os.environ, LC_ALL="C.UTF-8"))
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)


    def test_launchers_of_earlier_releases_stay_genuine(self):
        """Every launcher that an earlier release made (tests/fixtures/releases)
        is genuine in this build, with its settings and its 256-pixel image
        in the form that Windows reads."""
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                              "releases")
        with open(os.path.join(folder, "launchers.tsv"), encoding="utf-8") as table:
            rows = [line.rstrip("\n").split("\t") for line in table if not line.startswith("#")]
        self.assertTrue(rows, "the table lists launchers")
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        for name, release, program, options, description, maker in rows:
            with self.subTest(launcher=name, release=release):
                path = os.path.join(folder, name)
                done = subprocess.run([TOOL, "--verify", path], capture_output=True, text=True,
                                      check=False, env=environment)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertRegex(done.stdout, rf"^{re.escape(path)}: a genuine launcher of ")
                shown = subprocess.run([TOOL, "--show", path], capture_output=True, text=True,
                                       check=True, env=environment).stdout
                self.assertEqual(shown.splitlines()[:4],
                                 [f"program: {program}", f"options: {options}",
                                  f"description: {description}", f"maker: {maker}"])
                images = icon_group(read(path))[0]
                if len(images) == 9:
                    self.assertEqual(windows_form_problems(images[-1][2]), [])


class ExecutableTest(IconChecks):
    """An executable or DLL gives its first icon group."""

    def test_a_launcher_gives_its_own_images(self):
        # Stamp a launcher with a PNG, then take that launcher as the icon of
        # another: its images are of the slot formats and come back as they are.
        name, data, _ = next(case for case in png_cases() if case[0].startswith("rgba8-47x47"))
        stamped = new_target()
        self.assertEqual(stamp(stamped, write(name + ".png", data))[0], 0)
        for icon in (OTHER_LAUNCHER, stamped):
            with self.subTest(icon=os.path.basename(icon)):
                wanted = [bitmap for _, _, bitmap in icon_group(read(icon))[0]]
                target = new_target()
                code, out, err = stamp(target, icon, source=OTHER_LAUNCHER if icon == stamped
                                       else SOURCE)
                self.assertEqual((code, out, err), (0, "", ""))
                got = [bitmap for _, _, bitmap in icon_group(read(target))[0]]
                self.assertTrue(got == wanted, "the images come back as they are")

    def test_first_icon_group_of_a_program_or_library(self):
        for name, data, sources in executable_cases():
            with self.subTest(executable=name):
                self.assertTrue(pefile.PE(data=data).DIRECTORY_ENTRY_RESOURCE, "fixture")
                self.check_icon(self.stamped(write(name, data)), sources)


def given_file(test, name, content):
    """The path of a bad case: its bytes written out, or a built file, whose
    case is skipped when that build is not there."""
    if isinstance(content, bytes):
        return write(name, content)
    if not os.path.isfile(content):
        test.skipTest(f"{content} is not built")
    return content


class BadPictureTest(unittest.TestCase):
    """A picture the tool cannot take: exit code 2, one line naming the file,
    no TARGET, SOURCE unchanged."""

    def test_bad_pictures_are_refused(self):
        before = read(SOURCE)
        for name, content, pattern in bad_cases():
            with self.subTest(picture=name):
                path = given_file(self, name, content)
                target = new_target()
                code, out, err = stamp(target, path)
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("stamp-launcher: ") and err.endswith("\n"), err)
                self.assertIn(os.path.basename(path), err, "names the file")
                self.assertRegex(err.replace(path, "").lower(), pattern, "names the problem")
                self.assertEqual(os.listdir(os.path.dirname(target)), [], "no TARGET is left")
                self.assertEqual(read(SOURCE), before, "SOURCE is never changed")


@unittest.skipUnless(WINDOWS_TOOL, "needs stamp-launcher.exe and Wine")
class CrossBuildTest(unittest.TestCase):
    """The host tool and stamp-launcher.exe under Wine make the same bytes of
    the same picture, and refuse the same bad ones; under Wine, in a Western
    code page, SOURCE, TARGET and the picture may have names in any script."""

    def test_same_bytes_from_both_builds(self):
        pictures = [(name + ".png", data) for name, data, _ in png_cases() + [largest_png_case()]]
        pictures += [(name + ".ico", data) for name, data, _ in ico_cases()]
        pictures += [(name, data) for name, data, _ in executable_cases() + codec_cases()]
        pictures.append(("exact-eight.ico", exact_eight_ico()))
        for name, data in pictures:
            with self.subTest(picture=name):
                path = write(name, data)
                on_host, under_wine = new_target(), new_target()
                self.assertEqual(stamp(on_host, path)[:2], (0, ""))
                code, out, err = stamp(under_wine, path, under_wine=True)
                self.assertEqual((code, out, err), (0, "", ""))
                self.assertTrue(read(on_host) == read(under_wine), "the same bytes")
                images, directory, _ = icon_group(read(under_wine))
                if len(images) == 9:
                    self.assertEqual(directory[-1][:6], (0, 0, 0, 0, 1, 32))
                    self.assertEqual(windows_form_problems(images[-1][2]), [])

    def test_same_pack_from_both_builds(self):
        # Launchers with a picture, one named in Cyrillic, packed with READMEs
        # in three languages by each build.
        folder = tempfile.mkdtemp(dir=WORK)
        launchers = []
        for name, options in (("Запуск игры.exe", "-game cstrike"),
                              ("run-fullscreen.exe", "-game cstrike -fullscreen")):
            launchers.append(os.path.join(folder, name))
            code, _, err = stamp_with(SOURCE, launchers[-1], write("pack-logo.png",
                                                                   pillow_png(logo(40, 40))),
                                      settings=("--options", options, "--maker", "Clan"))
            self.assertEqual(code, 0, err)
        packs = {}
        for under_wine in (False, True):
            pack = os.path.join(folder, f"pack-{under_wine}.zip")
            arguments = ["--pack", pack, *launchers, "--readme", "ru", "--readme", "zh-TW"]
            if under_wine:
                command = ["wine", WINDOWS_TOOL] + [
                    windows_path(word) if word.startswith(folder) else word for word in arguments]
            else:
                command = [TOOL] + arguments
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=TIMEOUT, check=False, cwd=WORK,
                                  env=dict(os.environ, LC_ALL=WINE_LOCALE))
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            packs[under_wine] = read(pack)
        self.assertTrue(packs[False] == packs[True], "the same bytes")

    # (script, folder, SOURCE's name, TARGET's name, the picture's name); each
    # in a folder of its own, and of the Linux names the UTF-8 bytes.
    NAMED_CASES = [
        ("Japanese", "ゲーム/起動", "ランチャー.exe", "ゲーム起動.exe", "ロゴ.png"),
        ("Cyrillic", "Рабочий стол/Игры", "запуск.exe", "Запуск игры.exe", "значок.png"),
        ("outside the Basic Multilingual Plane", "🎮 Games", "🚀.exe", "run 🎮.exe", "🎨.png"),
        ("all three", "ゲーム/Рабочий стол/🎮", "ソース.exe", "Игра 🎮.exe", "ロゴ 🎨.png"),
    ]
    NAMED_SETTINGS = ["--program", "bin/win64/game.exe", "--options", "-novid -game cstrike",
                      "--description", "Run the game"]

    def test_wine_code_page_holds_none_of_the_names(self):
        # The names must reach the tool through the wide calls: in this code
        # page the ANSI ones would give question marks for them. The launch
        # probe records the code page that Wine gives a program.
        if not os.path.isfile(NO_ICON_PROGRAM):
            self.skipTest(f"{NO_ICON_PROGRAM} is not built")
        record = os.path.join(tempfile.mkdtemp(dir=WORK), "record")
        environment = dict(os.environ, LC_ALL=WINE_LOCALE,
                           LAUNCHER_PROBE_RECORD=windows_path(record))
        subprocess.run(["wine", NO_ICON_PROGRAM], stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=TIMEOUT, check=True, env=environment)
        fields = read(record).split(b"\0")
        self.assertEqual(dict(zip(fields[0::2], fields[1::2]))[b"code_page"], b"1252")
        for script, *names in self.NAMED_CASES:
            with self.subTest(script=script):
                for name in names:
                    self.assertNotEqual(name.encode("cp1252", "replace").decode("cp1252"), name)

    def test_names_in_any_script(self):
        picture = pillow_png(logo(40, 40))
        for script, folder, source_name, target_name, icon_name in self.NAMED_CASES:
            for replacing in (False, True):
                with self.subTest(script=script, replacing=replacing):
                    place = os.path.join(tempfile.mkdtemp(dir=WORK), folder)
                    os.makedirs(place)
                    source = os.path.join(place, source_name)
                    shutil.copy(SOURCE, source)
                    icon = os.path.join(place, icon_name)
                    with open(icon, "wb") as file:
                        file.write(picture)
                    target = os.path.join(place, target_name)
                    if replacing:
                        shutil.copy(OTHER_LAUNCHER, target)
                    on_host = new_target()
                    self.assertEqual(stamp_with(source, on_host, icon, self.NAMED_SETTINGS),
                                     (0, b"", b""))
                    replace = ["--replace"] if replacing else []
                    self.assertEqual(stamp_with(source, target, icon,
                                                [*self.NAMED_SETTINGS, *replace],
                                                under_wine=True), (0, b"", b""))
                    self.assertTrue(read(target) == read(on_host), "the same bytes")
                    self.assertEqual(sorted(os.listdir(place)),
                                     sorted([source_name, target_name, icon_name]),
                                     "nothing else is left beside TARGET")
                    self.assertEqual(read(source), read(SOURCE), "SOURCE is never changed")

    def test_refusals_show_names_as_given(self):
        place = os.path.join(WORK, "refused", "Рабочий стол", "ゲーム 🎮")
        os.makedirs(place)
        source = os.path.join(place, "ランチャー.exe")
        shutil.copy(SOURCE, source)
        damaged = os.path.join(place, "значок.png")
        with open(damaged, "wb") as file:
            file.write(pillow_png(logo(40, 40))[:200])
        missing = os.path.join(place, "нет такого значка 🎨.png")
        target = os.path.join(place, "Запуск.exe")
        # (case, SOURCE, picture, the path the line must show)
        cases = [
            ("missing picture", source, missing, missing),
            ("damaged picture", source, damaged, damaged),
            ("missing SOURCE", os.path.join(place, "нет.exe"), damaged,
             os.path.join(place, "нет.exe")),
        ]
        for case, given_source, icon, named in cases:
            with self.subTest(case=case):
                code, out, err = stamp_with(given_source, target, icon, under_wine=True)
                self.assertEqual((code, out, len(err.splitlines())), (2, b"", 1), err)
                self.assertTrue(err.startswith(b"stamp-launcher: "), err)
                self.assertIn(windows_path(named).encode("utf-8"), err, "the name as given")
                self.assertEqual(sorted(os.listdir(place)),
                                 sorted(["ランチャー.exe", "значок.png"]), "no TARGET is left")

    def test_both_builds_refuse_the_same_pictures(self):
        for name, content, _ in bad_cases():
            with self.subTest(picture=name):
                path = given_file(self, name, content)
                target = new_target()
                code, out, err = stamp(target, path, under_wine=True)
                self.assertEqual((code, out, len(err.splitlines())), (2, "", 1), err)
                self.assertTrue(err.startswith("stamp-launcher: "), err)
                self.assertEqual(os.listdir(os.path.dirname(target)), [], "no TARGET is left")


if __name__ == "__main__":
    unittest.main(verbosity=2)
