#!/usr/bin/env python3
"""The time and peak memory of checking the worst launchers within the
limits, each in a process of its own.

  launcher_checks.py STAMP-TOOL BASE.exe WORK-FOLDER

Builds, from BASE.exe (dist/run-css.exe), launchers that a hostile maker
could write by hand:
- the named-entry bomb: 4,093 named entries before MAINICON in the icon
  groups' directory, each pointing at one name of 65,535 characters
  (226 KB);
- the widest tree: every directory that a check walks holds the most
  entries that one may, 4,096, the real one last or, for a language, first;
- the most sections: 65,535 section headers, which every address lookup
  passes over;
- the largest file: BASE.exe with bytes appended up to 64 MB, the most that
  is read;
- a genuine launcher whose 256-pixel image is noise, the largest PNG that
  stamping writes;
- a genuine launcher whose 256-pixel image is padded with empty deflate
  blocks to nearly the largest picture, 32 MB: the image's form allows any
  deflate choices, and stamping keeps such an image of an icon as it is.
Runs --verify on each, and --show, stamping over the bomb and stamping with
it as the picture, under GNU time, and prints each run's wall and CPU time
and its peak memory (the largest resident set, as the kernel counts it).
Exits 1 when a run is past the bounds that the checks promise: 1 s of CPU
time and 256 MB.
"""

import os
import random
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stamp"))
from trust_cases import (  # noqa: E402
    directory_entries, named_entry_bomb, sections_of, with_new_resource_tree)

SECONDS, MEGABYTES = 1.0, 256
LARGEST_LAUNCHER, LARGEST_PICTURE = 64 << 20, 32 << 20
# The project's icon, whose images are those of the launchers' slots.
ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                    "launcher.ico")
LARGEST_DIRECTORY = 4096


def widest_tree(launcher):
    """Every directory on the way to a resource that the checks look up
    made as long as a directory may be: numbered entries that lead nowhere
    before the real ones, and after a language's first one."""
    def change(tree):
        def padded(offset, last):
            entries = directory_entries(tree, offset)
            filler = [(0x7000 + index, entries[0][1])
                      for index in range(LARGEST_DIRECTORY - len(entries))]
            entries = entries + filler if last else filler + entries
            at = len(tree)
            tree.extend(struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(entries)))
            named = 0
            for key, target in entries:
                named += key >> 31
                tree.extend(struct.pack("<II", key, target))
            struct.pack_into("<HH", tree, at + 12, named, len(entries) - named)
            return at

        root = directory_entries(tree, 0)
        moved_types = []
        for key, types_target in root:
            moved_names = []
            for name, name_target in directory_entries(tree, types_target & 0x7FFFFFFF):
                languages = padded(name_target & 0x7FFFFFFF, last=True)
                moved_names.append((name, 0x80000000 | languages))
            at = len(tree)
            tree.extend(struct.pack("<IIHHHH", 0, 0, 0, 0, 0, len(moved_names)))
            named = 0
            for name, target in moved_names:
                named += name >> 31
                tree.extend(struct.pack("<II", name, target))
            struct.pack_into("<HH", tree, at + 12, named, len(moved_names) - named)
            moved_types.append((key, 0x80000000 | padded(at, last=False)))
        for index, entry in enumerate(moved_types):
            struct.pack_into("<II", tree, 16 + 8 * index, *entry)
        new_root = padded(0, last=False)
        # The root must stay at the tree's start: swap it in.
        size = 16 + 8 * LARGEST_DIRECTORY
        moved = bytes(tree[new_root:new_root + size])
        old_size = 16 + 8 * len(root)
        tree[:] = moved + tree[old_size:new_root] + bytes(old_size)
        shift = size - old_size
        # Every offset in the tree moved by shift: the directories' targets
        # and the names' keys; data entries hold addresses, fixed below.
        return shift
    return with_new_resource_tree_shifted(launcher, change)


def with_new_resource_tree_shifted(launcher, change):
    """with_new_resource_tree for a change that moves everything after the
    root by the shift it gives: the targets and keys that point past the
    root are moved along."""
    def moving(tree):
        shift = change(tree)
        seen = set()

        def fix(offset, depth):
            if offset in seen:
                return
            seen.add(offset)
            named, numbered = struct.unpack_from("<HH", tree, offset + 12)
            for index in range(named + numbered):
                at = offset + 16 + 8 * index
                key, target = struct.unpack_from("<II", tree, at)
                if key >> 31:
                    key += shift
                target += shift
                struct.pack_into("<II", tree, at, key, target)
                if depth < 2 and target >> 31:
                    fix(target & 0x7FFFFFFF, depth + 1)
        fix(0, 0)
    return with_new_resource_tree(launcher, moving)


def most_sections(launcher):
    """The headers moved to the file's end, with 65,535 section headers:
    the launcher's own, then empty ones."""
    data = bytearray(launcher)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    own = len(sections_of(data))
    table = pe + 24 + optional_size
    headers = data[pe:table + 40 * own]
    headers += struct.pack("<8sIIIIIIHHI", b".empty", 0, 0, 0, 0, 0, 0, 0, 0, 0) * (65535 - own)
    struct.pack_into("<H", headers, 6, 65535)
    at = len(data)
    data += headers
    struct.pack_into("<I", data, 0x3C, at)
    return bytes(data)


def largest_file(launcher):
    return launcher + bytes(LARGEST_LAUNCHER - len(launcher))


def noise_png(path, side=1024):
    rows = bytearray()
    generator = random.Random(7)
    for _ in range(side):
        rows.append(0)
        rows.extend(generator.getrandbits(8) for _ in range(4 * side))
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6,
                                                                     0, 0, 0))
                   + chunk(b"IDAT", zlib.compress(bytes(rows), 1)) + chunk(b"IEND", b""))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def padded_png(size):
    """A 256 x 256 RGBA PNG of noise whose zlib stream begins with empty
    stored blocks, five bytes each, up to about size bytes."""
    generator = random.Random(3)
    rows = bytearray()
    for _ in range(256):
        rows.append(0)
        rows.extend(generator.getrandbits(8) for _ in range(4 * 256))
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = compressor.compress(bytes(rows)) + compressor.flush()
    empty_block = b"\x00\x00\x00\xff\xff"
    stream = b"\x78\x01" + empty_block * (size // len(empty_block)) + body \
        + struct.pack(">I", zlib.adler32(bytes(rows)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", stream) + chunk(b"IEND", b""))


def icon_with(icon, png):
    """The .ico with png as a 256-pixel image after its own."""
    count = struct.unpack_from("<H", icon, 4)[0]
    entries = [bytearray(icon[6 + 16 * index:22 + 16 * index]) for index in range(count)]
    images = [icon[struct.unpack_from("<I", entry, 12)[0]:][:struct.unpack_from("<I", entry, 8)[0]]
              for entry in entries]
    entries.append(bytearray(struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 0)))
    images.append(png)
    at = 6 + 16 * len(entries)
    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    for entry, image in zip(entries, images):
        struct.pack_into("<I", entry, 12, at)
        out += entry
        at += len(image)
    return bytes(out) + b"".join(images)


def measured(command, work):
    """(exit code, wall seconds, CPU seconds, peak megabytes) of a command,
    as GNU time gives them: measured from a process of its own, so that the
    memory of this script, which made the inputs, is not counted."""
    figures = os.path.join(work, "figures")
    done = subprocess.run(["/usr/bin/time", "-o", figures, "-f", "%e %U %S %M", *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    with open(figures, encoding="ascii") as file:
        wall, user, system, kilobytes = file.read().split()[-4:]
    return done.returncode, float(wall), float(user) + float(system), int(kilobytes) / 1024


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, base, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    with open(base, "rb") as file:
        launcher = file.read()
    inputs = {}
    for name, make in [("named-entry-bomb", named_entry_bomb), ("widest-tree", widest_tree),
                       ("most-sections", most_sections), ("largest-file", largest_file)]:
        path = os.path.join(work, f"{name}.exe")
        with open(path, "wb") as file:
            file.write(make(launcher))
        inputs[name] = path
    picture = os.path.join(work, "noise.png")
    noise_png(picture)
    noisy = os.path.join(work, "noise-icon.exe")
    subprocess.run([tool, base, noisy, "--icon", picture], check=True)
    inputs["noise-icon"] = noisy
    with open(ICON, "rb") as file:
        padded = icon_with(file.read(), padded_png(LARGEST_PICTURE - (1 << 20)))
    picture = os.path.join(work, "padded.ico")
    with open(picture, "wb") as file:
        file.write(padded)
    padded_launcher = os.path.join(work, "padded-icon.exe")
    subprocess.run([tool, base, padded_launcher, "--icon", picture], check=True)
    inputs["padded-icon"] = padded_launcher
    runs = [(f"--verify {name}", [tool, "--verify", path]) for name, path in inputs.items()]
    bomb = inputs["named-entry-bomb"]
    runs += [("--show named-entry-bomb", [tool, "--show", bomb]),
             ("stamping over named-entry-bomb",
              [tool, bomb, os.path.join(work, "out.exe"), "--description", "x"]),
             ("named-entry-bomb as --icon",
              [tool, base, os.path.join(work, "out.exe"), "--icon", bomb])]
    past = False
    print(f"{'check':38} {'exit':>4} {'wall s':>7} {'cpu s':>7} {'peak MB':>8} {'bytes':>10}")
    for label, command in runs:
        code, wall, cpu, peak = measured(command, work)
        size = os.path.getsize(bomb if bomb in command else command[-1])
        # The time on one core: the wall time of a shared machine says more
        # about its other work.
        over = cpu > SECONDS or peak > MEGABYTES
        past = past or over
        print(f"{label:38} {code:>4} {wall:>7.3f} {cpu:>7.3f} {peak:>8.1f} {size:>10}"
              + ("  past the bounds" if over else ""))
    sys.exit(1 if past else 0)


if __name__ == "__main__":
    main()
