#!/usr/bin/env python3
"""Time and peak memory of stamp-launcher on the worst pictures and
launchers at the size limits: each is read on one core, and must be
refused or taken within 1 s and 256 MB.

  picture_limits.py [--no-time-bound] STAMP-TOOL BASE.exe WORK-FOLDER

The inputs are made here: PNGs of 4096 pixels a side at 8 and 16 bits,
interlaced, one whose data unpacks past its size, 32 MB of empty chunks;
.ico files whose 65,535 entries all point at one PNG of 100,000 empty
chunks, at PNGs nested so that they share those chunks, or at one bitmap;
and launchers whose 256-pixel image is a PNG in the most data chunks that
a PNG may have or declares 4096 pixels a side. Each case is run as `stamp-launcher BASE
TARGET --icon PICTURE` or `stamp-launcher --verify LAUNCHER`, pinned to one
core of those the script may use, and its exit code must be the one given.

Prints each case's exit code, seconds and peak resident memory. Exits 1
when a case gives another exit code or takes more than 256 MB, or more than
1 s unless --no-time-bound (the figure for a loaded machine, such as the
tests' run, which checks the rest).
"""

import os
import random
import struct
import subprocess
import sys
import zlib

TIME_BOUND = 1.0
MEMORY_BOUND = 256 << 20
SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data))


def header(width, height, depth=8, colour=6, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0,
                                      interlace))


def png(width, height, rows, depth=8, colour=6, interlace=0, level=9, middle=b""):
    return (SIGNATURE + header(width, height, depth, colour, interlace) + middle
            + chunk(b"IDAT", zlib.compress(rows, level)) + chunk(b"IEND", b""))


def noisy_rows(width, height, seed=2026):
    """Rows of 8-bit RGBA of three random bits a byte: as much work for the
    decoder as a 32 MB file holds."""
    generator = random.Random(seed)
    three_bits = bytes(value & 0x07 for value in range(256))
    return b"".join(b"\0" + generator.randbytes(4 * width).translate(three_bits)
                    for _ in range(height))


def interlaced_rows(width, height):
    """The zero rows of an interlaced 8-bit RGBA image: each of Adam7's
    passes, each row after its filter byte."""
    size = 0
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
                           (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        columns, rows = (width - x0 + dx - 1) // dx, (height - y0 + dy - 1) // dy
        if columns and rows:
            size += rows * (1 + 4 * columns)
    return bytes(size)


def ico(entries, blob):
    """An .ico of entries directory entries, each naming blob (width 0)."""
    directory = struct.pack("<HHH", 0, 1, entries)
    offset = 6 + 16 * entries
    for _ in range(entries):
        directory += struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(blob), offset)
    return directory + blob


def empty_chunks(count):
    return chunk(b"IDAT", b"") * count


def one_png_of_many_chunks():
    """A 1-pixel PNG whose data chunk comes after 100,000 empty ones."""
    return (SIGNATURE + header(1, 1) + empty_chunks(100_000)
            + chunk(b"IDAT", zlib.compress(b"\0" * 5)) + chunk(b"IEND", b""))


def nested_pngs(count, shared):
    """count PNGs, each starting inside the previous one's first chunk, all
    of whose first chunks end where the shared chunks begin: the .ico's
    entries name count different PNGs that walk the same shared chain."""
    starts, prefix = [], b""
    # Each PNG is the signature, its header and a chunk of type tEXt whose
    # data holds the next PNG's start and whose end is the chain's start.
    for index in range(count):
        starts.append(len(prefix))
        prefix += SIGNATURE + header(1, 1) + b"\0\0\0\0tEXt"
    # Each tEXt's length makes it end where the chain begins, after the four
    # bytes that stand for every one's check value.
    data = bytearray(prefix)
    end = len(prefix)
    for start in starts:
        length_at = start + 8 + 25
        struct.pack_into(">I", data, length_at, end - length_at - 8)
    body = bytes(data) + b"\0\0\0\0" + shared
    return starts, body


def ico_of_nested(count):
    shared = (empty_chunks(100_000) + chunk(b"IDAT", zlib.compress(b"\0" * 5))
              + chunk(b"IEND", b""))
    starts, body = nested_pngs(count, shared)
    directory_size = 6 + 16 * count
    directory = struct.pack("<HHH", 0, 1, count)
    for start in starts:
        directory += struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, len(body) - start,
                                 directory_size + start)
    return directory + body


def bitmap_256():
    """A 256 x 256 32-bit icon bitmap with its mask."""
    head = struct.pack("<IiiHHIIiiII", 40, 256, 512, 1, 32, 0, 256 * 256 * 4, 0, 0, 0, 0)
    return head + bytes(256 * 256 * 4) + bytes(32 * 256)


def large_image_rows():
    return b"".join(b"\0" + bytes(range(256)) * 4 for _ in range(256))


def png_in_tiny_chunks():
    """A 256-pixel PNG in the form that Windows reads, its stored zlib
    stream cut into as many data chunks as a PNG may have (65,536 chunks in
    all): the most that a form check walks."""
    stream = zlib.compress(large_image_rows(), 0)
    size = -(-len(stream) // (65536 - 2))
    return (SIGNATURE + header(256, 256)
            + b"".join(chunk(b"IDAT", stream[at:at + size]) for at in range(0, len(stream), size))
            + chunk(b"IEND", b""))


def slot_icon(tool, base, work):
    """An .ico of the base's eight images as they are and a 256-pixel PNG
    in tiny data chunks, which stamping keeps byte for byte."""
    with open(base, "rb") as file:
        data = file.read()
    # The eight images of the base, found through its icon group.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                    "release"))
    import pefile
    from check_executables import RT_GROUP_ICON, RT_ICON, resource_entries
    pe = pefile.PE(data=data)
    entries = resource_entries(pe)
    group = next(blob for kind, _, _, blob in entries if kind == RT_GROUP_ICON)
    icons = {name: blob for kind, name, _, blob in entries if kind == RT_ICON}
    images = []
    for index in range(struct.unpack_from("<H", group, 4)[0]):
        width, _, _, _, _, bits, _, number = struct.unpack_from("<BBBBHHIH", group,
                                                                 6 + 14 * index)
        images.append((width, bits, icons[number]))
    images.append((0, 32, png_in_tiny_chunks()))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, bits, blob in images:
        directory += struct.pack("<BBBBHHII", width, width, 0, 0, 1, bits, len(blob), offset)
        offset += len(blob)
    return directory + b"".join(blob for _, _, blob in images)


def with_large_header(launcher, width, height):
    """The launcher with its 256-pixel PNG's header saying width x height,
    its check value made right: the check must look at it before it
    inflates anything."""
    data = bytearray(launcher)
    at = data.index(SIGNATURE + b"\0\0\0\x0dIHDR")
    struct.pack_into(">II", data, at + 16, width, height)
    struct.pack_into(">I", data, at + 29, zlib.crc32(bytes(data[at + 12:at + 29])))
    return bytes(data)


def run(command, core, work):
    """(exit code, seconds, peak resident bytes) of command on one core, as
    GNU time measures it: a child of this script would count the script's
    own memory, which a program started anew from it inherits as its peak."""
    figures = os.path.join(work, "figures.txt")
    done = subprocess.run(["/usr/bin/time", "-q", "-f", "%e %M", "-o", figures, "taskset", "-c",
                           str(core), *command], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(figures, encoding="ascii") as file:
        seconds, kilobytes = file.read().split()
    return done.returncode, float(seconds), int(kilobytes) * 1024


def main():
    arguments = sys.argv[1:]
    time_bound = "--no-time-bound" not in arguments
    arguments = [word for word in arguments if word != "--no-time-bound"]
    if len(arguments) != 3:
        sys.exit(__doc__)
    tool, base, work = (os.path.abspath(word) for word in arguments)
    os.makedirs(work, exist_ok=True)
    core = min(os.sched_getaffinity(0))

    def write(name, data):
        path = os.path.join(work, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    pictures = [
        ("PNG 4096 px, 8-bit RGBA, 32 MB of data", "png-4096-rgba8.png",
         lambda: png(4096, 4096, noisy_rows(4096, 4096), level=6), 0),
        ("PNG 4096 px, 16-bit RGBA", "png-4096-rgba16.png",
         lambda: png(4096, 4096, (b"\0" + bytes(8 * 4096)) * 4096, depth=16), 0),
        ("PNG 4096 px, interlaced", "png-4096-interlaced.png",
         lambda: png(4096, 4096, interlaced_rows(4096, 4096), interlace=1), 0),
        ("PNG whose data unpacks past its size", "png-bomb.png",
         lambda: png(4096, 4096, bytes(300 << 20), depth=16), 2),
        ("PNG of 32 MB of empty chunks", "png-empty-chunks.png",
         lambda: (SIGNATURE + header(1, 1) + empty_chunks((32 << 20) // 12 - 8)
                  + chunk(b"IEND", b"")), 2),
        (".ico, 65,535 entries, one PNG of 100,000 empty chunks", "ico-one-png.ico",
         lambda: ico(65535, one_png_of_many_chunks()), 2),
        (".ico, 65,535 nested PNGs sharing 100,000 chunks", "ico-nested.ico",
         lambda: ico_of_nested(65535), 2),
        (".ico, 65,535 entries, one 256-pixel bitmap", "ico-one-bitmap.ico",
         lambda: ico(65535, bitmap_256()), 0),
    ]
    cases = []
    for name, file_name, make, code in pictures:
        path = write(file_name, make())
        target = os.path.join(work, file_name + ".exe")
        if os.path.exists(target):
            os.remove(target)
        cases.append((name, [tool, base, target, "--icon", path], code))

    kept = os.path.join(work, "tiny-chunks.exe")
    if os.path.exists(kept):
        os.remove(kept)
    icon = write("tiny-chunks.ico", slot_icon(tool, base, work))
    subprocess.run([tool, base, kept, "--icon", icon], check=True)
    with open(kept, "rb") as file:
        launcher = file.read()
    cases.append(("--verify, 256 PNG in 52,489 data chunks", [tool, "--verify", kept], 0))
    declared = write("declares-4096.exe", with_large_header(launcher, 4096, 4096))
    cases.append(("--verify, 256 slot declaring 4096 px", [tool, "--verify", declared], 1))

    print(f"{'case':54} {'exit':>4} {'seconds':>8} {'peak MB':>8}")
    failed = False
    for name, command, wanted in cases:
        code, seconds, peak = run(command, core, work)
        over = (code != wanted or peak > MEMORY_BOUND or (time_bound and seconds > TIME_BOUND))
        failed = failed or over
        print(f"{name:54} {code:4} {seconds:8.3f} {peak / (1 << 20):8.1f}"
              + (f"  <- wanted exit {wanted}, within {TIME_BOUND} s and 256 MB" if over else ""))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
