#!/usr/bin/env python3
"""Runs stamp-launcher for real and checks what it writes and what it refuses.

Settings come from the environment (the CTest definitions set them):
  STAMP_TOOL            the stamp-launcher program to run
  STAMP_UNDER_WINE      "1" to run it with wine, paths given as Z:\\...
  STAMP_WIDE_ARGUMENTS  under Wine, wide_arguments.exe, for lone surrogates
  STAMP_WORK            a folder for the files of the cases
  STAMP_ICON            resources/launcher.ico
  STAMP_REBUILD_SOURCE  if set, the project's source: ElsewhereTest builds a
                        copy with another maker and one more launcher
  LAUNCHER_MANIFEST     launchers.tsv: name, option string, description, program
  LAUNCHER_EXECUTABLES  the built launchers, separated by os.pathsep, or
  LAUNCHER_FOLDER       a folder holding every launcher of the manifest
  LAUNCHER_MAKER        the maker's name they were built with
  SETTINGS_CASES        tests/settings-cases.tsv
  STAMP_REGRESSIONS     tests/fuzz/regressions: inputs to be refused

Usage: check_stamp.py [unittest arguments, e.g. a test class name]
"""

import codecs
import errno
import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_packs import hostile_packs  # noqa: E402
from trust_cases import (  # noqa: E402
    Signer, changed_large_launchers, changed_launchers, hostile_launchers)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from printed_text import (  # noqa: E402
    assert_clean_lines, assert_one_clean_line, hidden_characters)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release"))
from check_executables import (  # noqa: E402
    RT_GROUP_ICON, RT_ICON, RT_VERSION, read_manifest, resource_entries, walk_version_node)

UNDER_WINE = os.environ.get("STAMP_UNDER_WINE") == "1"
WIDE_ARGUMENTS = os.environ.get("STAMP_WIDE_ARGUMENTS")
CONSOLE_READER = os.environ.get("STAMP_CONSOLE_READER")
TOOL = os.environ["STAMP_TOOL"]
WORK = os.environ["STAMP_WORK"]
ICON = os.environ["STAMP_ICON"]
# The default artwork, 256 pixels a side, which gives a launcher a 256-pixel
# image besides the eight.
LARGE_PICTURE = os.path.join(os.path.dirname(ICON), "launcher-icon.png")
MAKER = os.environ["LAUNCHER_MAKER"]
MANIFEST = read_manifest(os.environ["LAUNCHER_MANIFEST"])
SETTINGS = [(name, options, description) for name, (options, description, _) in MANIFEST.items()]
if "LAUNCHER_FOLDER" in os.environ:
    EXECUTABLES = {name: os.path.join(os.environ["LAUNCHER_FOLDER"], f"{name}.exe")
                   for name, _, _ in SETTINGS}
else:
    EXECUTABLES = {os.path.splitext(os.path.basename(path))[0]: path
                   for path in os.environ["LAUNCHER_EXECUTABLES"].split(os.pathsep)}
OPTIONS_ROOM = 256
# The program slot follows the option slot in the same section.
PROGRAM_ROOM = 64


def mount_points_below(folder):
    """The file systems mounted in folder, deepest first."""
    try:
        with open("/proc/self/mounts", encoding="utf-8") as mounts:
            points = [line.split()[1] for line in mounts]
    except OSError:
        return []
    # The kernel writes a space in a path as \040, and so on.
    points = [re.sub(r"\\([0-7]{3})", lambda match: chr(int(match.group(1), 8)), point)
              for point in points]
    prefix = os.path.abspath(folder) + os.sep
    return sorted((point for point in points if point.startswith(prefix)), reverse=True)


# The file systems that an interrupted run of WriteFailureTest left mounted
# would keep the work folder from being emptied.
for point in mount_points_below(WORK):
    subprocess.run(["umount", "-l", point], check=False, capture_output=True)
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)


def tool_path(path):
    if not UNDER_WINE:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wide_form(text):
    """A text as a wide command line holds it, for wide_arguments: a lone
    surrogate, which the table writes as the UTF-8 of its code point, as
    {U+XXXX}; None for bytes that no UTF-16 text becomes."""
    try:
        decoded = text.encode("utf-8", "surrogateescape").decode("utf-8", "surrogatepass")
    except UnicodeDecodeError:
        return None
    return "".join(f"{{U+{ord(c):04X}}}" if 0xD800 <= ord(c) <= 0xDFFF else c for c in decoded)


def stamp(*arguments):
    """Runs the tool; arguments that are Path objects are given as paths.
    Gives (exit code, stdout, stderr) as texts."""
    # Texts reach the tool as UTF-8, and a value that is not UTF-8 (kept in
    # Python's surrogate escapes) as its very bytes. Under Wine, in a UTF-8
    # locale, Wine gives the program the characters; a lone surrogate, which
    # only a wide command line holds, goes through wide_arguments.
    words = [tool_path(word) if isinstance(word, Path) else word for word in arguments]
    command = [TOOL]
    if UNDER_WINE:
        wide = [wide_form(word) for word in words]
        if None in wide:
            raise AssertionError(f"no wide command line holds {words!r}")
        command = ["wine", WIDE_ARGUMENTS, TOOL] if wide != words else ["wine", TOOL]
        words = wide
    # The messages these cases read are the English ones, whatever the
    # language of the machine that runs them.
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    done = subprocess.run([word.encode("utf-8", "surrogateescape") for word in command + words],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                          check=False, cwd=WORK, env=environment)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


class Path(str):
    """A file name that the tool gets as a path of its own platform."""


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)
    return Path(path)


def read_only(path):
    """A launcher at path that its owner may not write to, as Windows'
    read-only mark makes it."""
    write(path, read(EXECUTABLES["run-css"]))
    os.chmod(path, 0o444)
    return Path(path)


def new_folder():
    return tempfile.mkdtemp(dir=WORK)


def version_strings(pe):
    blob = next(blob for kind, _, _, blob in resource_entries(pe) if kind == RT_VERSION)
    _, _, _, _, children, _ = walk_version_node(blob, 0)
    table = children[0][4][0][4]
    return {child[0]: child[3].decode("utf-16-le").rstrip("\0") for child in table}


def options_slot(pe, data):
    section = next(section for section in pe.sections if section.Name.rstrip(b"\0") == b".options")
    return data[section.PointerToRawData:section.PointerToRawData + OPTIONS_ROOM]


def program_slot(pe, data):
    section = next(section for section in pe.sections if section.Name.rstrip(b"\0") == b".options")
    start = section.PointerToRawData + OPTIONS_ROOM
    return data[start:start + PROGRAM_ROOM]


def icon_images(pe):
    """The icon's images in the order of the group, as (width, bits, bytes)."""
    entries = resource_entries(pe)
    group = next(blob for kind, _, _, blob in entries if kind == RT_GROUP_ICON)
    icons = {name: blob for kind, name, _, blob in entries if kind == RT_ICON}
    images = []
    for index in range(struct.unpack_from("<H", group, 4)[0]):
        width, _, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        images.append((width, bits, icons[icon_id]))
    return images


def ico_images(data):
    """The images of an .ico file as {(width, bits): bytes}."""
    images = {}
    for index in range(struct.unpack_from("<H", data, 4)[0]):
        width, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        images[(width, bits)] = data[offset:offset + size]
    return images


def ico_with(images, order=None):
    """An .ico file of the given [(width, bits, bitmap)] images."""
    order = order or list(range(len(images)))
    header = struct.pack("<HHH", 0, 1, len(order))
    offset = 6 + 16 * len(order)
    directory, body = b"", b""
    for index in order:
        width, bits, bitmap = images[index]
        directory += struct.pack("<BBBBHHII", width, width, 0, 0, 1, bits, len(bitmap),
                                 offset + len(body))
        body += bitmap
    return header + directory + body


def repainted(bitmap):
    """The same bitmap, header kept, with every other byte changed."""
    return bitmap[:40] + bytes(byte ^ 0x5A for byte in bitmap[40:])


class IdentityTest(unittest.TestCase):
    """Stamping a launcher with another's settings gives that launcher."""

    def test_every_ordered_pair_of_deliverables(self):
        folder = new_folder()
        for source in SETTINGS:
            for name, options, description in SETTINGS:
                with self.subTest(source=source[0], target=name):
                    target = os.path.join(folder, f"{source[0]}-as-{name}.exe")
                    code, _, err = stamp(Path(EXECUTABLES[source[0]]), Path(target),
                                         "--options", options, "--description", description)
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(read(target), read(EXECUTABLES[name]))

    def test_no_changes_copy_the_bytes(self):
        target = os.path.join(new_folder(), "copy.exe")
        source = EXECUTABLES["run-css"]
        self.assertEqual(stamp(Path(source), Path(target))[0], 0)
        self.assertEqual(read(target), read(source))

    def test_stamping_the_same_values_back_changes_nothing(self):
        target = os.path.join(new_folder(), "same.exe")
        source = EXECUTABLES["run-css"]
        code, _, _ = stamp(Path(source), Path(target), "--maker", MAKER, "--version", "1.0.0.2",
                           "--icon", Path(ICON))
        self.assertEqual(code, 0)
        self.assertEqual(read(target), read(source))


class ReadBackTest(unittest.TestCase):
    """Every slot reads back as written, and nothing outside the slots moves."""

    def test_all_slots_at_once(self):
        folder = new_folder()
        source = EXECUTABLES["run-css"]
        original = read(ICON)
        images = sorted(((width, bits, repainted(bitmap))
                         for (width, bits), bitmap in ico_images(original).items()),
                        key=lambda image: (image[1], image[0]))  # not the launcher's order
        icon = write(os.path.join(folder, "other.ico"), ico_with(images))
        target = os.path.join(folder, "run-lan.exe")
        maker = "Some Clan (c) 2026"
        code, out, err = stamp(Path(source), Path(target), "--options", "-novid -console",
                               "--description", "LAN Party", "--maker", maker,
                               "--version", "7.65535.0.12", "--icon", icon)
        self.assertEqual((code, out, err), (0, "", ""))
        before, after = read(source), read(target)
        self.assertEqual(len(after), len(before))
        pe = pefile.PE(data=after)

        self.assertEqual(options_slot(pe, after),
                         b"-novid -console".ljust(OPTIONS_ROOM, b"\0"))
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x0007FFFF, 0x0000000C))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0, 0))
        self.assertEqual(version_strings(pe), {
            "Comments": "Created with Quorvane Creator",
            "CompanyName": maker.ljust(60),
            "FileDescription": "LAN Party".ljust(60),
            "FileVersion": "7.65535.0.12".ljust(20),
            "LegalCopyright": maker.ljust(100),
        })
        new_images = {(width, bits): bitmap for width, bits, bitmap in images}
        for width, bits, bitmap in icon_images(pe):
            with self.subTest(image=(width, bits)):
                self.assertEqual(bitmap, new_images[(width, bits)])
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())

        # Every changed byte lies in a slot or in the checksum.
        source_pe = pefile.PE(data=before)
        allowed = [(source_pe.OPTIONAL_HEADER.get_file_offset() + 64, 4)]
        section = next(s for s in source_pe.sections if s.Name.rstrip(b"\0") == b".options")
        allowed.append((section.PointerToRawData, OPTIONS_ROOM))
        for kind, _, _, blob in resource_entries(source_pe):
            if kind in (RT_ICON, RT_VERSION):
                allowed.append((before.index(blob), len(blob)))
        changed = [offset for offset in range(len(before)) if before[offset] != after[offset]]
        self.assertTrue(changed)
        outside = [offset for offset in changed
                   if not any(start <= offset < start + size for start, size in allowed)]
        self.assertEqual(outside, [])
        # Within the version block only the values changed: the keys and
        # lengths read the same.
        self.assertEqual(pe.get_resources_strings(), source_pe.get_resources_strings())


def shown(path):
    """What --show prints for a launcher, as {key: value}, in its order."""
    code, out, err = stamp("--show", Path(path))
    if code != 0 or err:
        raise AssertionError(f"--show {path} gave {code}: {err}")
    # Windows' text mode ends lines with CR LF.
    if not out.endswith("\r\n" if UNDER_WINE else "\n"):
        raise AssertionError(f"--show does not end its last line: {out!r}")
    return dict(line.split(": ", 1) for line in out.splitlines())


class ShowTest(unittest.TestCase):
    """--show prints what a launcher holds, and its values given back as
    flags make the same launcher again."""

    KEYS = ["program", "options", "description", "maker", "version"]
    # Texts of several scripts, one beyond the BMP, and options with quotes
    # and backslashes.
    INTERNATIONAL = ["--options", '+name "Big Bob" +exec cfg\\night.cfg',
                     "--description", "Запуск 反恐精英 — ゲーム 🎮",
                     "--maker", "Zażółć gęślą jaźń · تشغيل"]

    def test_the_deliverables_show_their_settings(self):
        for name, (options, description, program) in MANIFEST.items():
            with self.subTest(launcher=name):
                fixed = pefile.PE(EXECUTABLES[name]).VS_FIXEDFILEINFO[0]
                version = ".".join(str(part) for part in (
                    fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                    fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF))
                settings = shown(EXECUTABLES[name])
                self.assertEqual(list(settings), self.KEYS)
                self.assertEqual(settings, {"program": program, "options": options,
                                            "description": description, "maker": MAKER,
                                            "version": version})

    def test_shown_values_given_back_remake_the_launcher(self):
        # Settings at the edges of their rules: a path typed with slashes, an
        # empty description, texts with the flags' own characters.
        stamped = [
            ("run-tf2", ["--program", "tf_win64.exe", "--options", "-game tf -steam",
                         "--description", "Run TF2", "--version", "2.0.0.0"]),
            ("run-gmod", ["--program", "bin/win64/gmod.exe", "--options", "-novid +map=gm_x #1",
                          "--description", "", "--maker", "A: B -- C", "--version",
                          "65535.0.1.12"]),
            ("run-long", ["--options", "-" + "o" * 254, "--description", "d" * 60,
                          "--maker", "m " * 29 + "mm"]),
            ("run-intl", self.INTERNATIONAL),
        ]
        folder = new_folder()
        for name, arguments in stamped:
            with self.subTest(launcher=name):
                original = os.path.join(folder, f"{name}.exe")
                code, _, err = stamp(Path(EXECUTABLES["run-css"]), Path(original), *arguments)
                self.assertEqual((code, err), (0, ""))
                settings = shown(original)
                flags = [word for key, value in settings.items() for word in (f"--{key}", value)]
                for source in EXECUTABLES:
                    again = os.path.join(folder, f"{name}-from-{source}.exe")
                    code, _, err = stamp(Path(EXECUTABLES[source]), Path(again), *flags)
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(read(again), read(original), source)
        self.assertEqual(shown(os.path.join(folder, "run-gmod.exe"))["program"],
                         "bin\\win64\\gmod.exe")
        # Texts of any script, and options with quotes, are shown as given.
        given = dict(zip(self.INTERNATIONAL[0::2], self.INTERNATIONAL[1::2]))
        self.assertEqual({f"--{key}": value
                          for key, value in shown(os.path.join(folder, "run-intl.exe")).items()
                          if f"--{key}" in given}, given)

    @unittest.skipUnless(UNDER_WINE and CONSOLE_READER, "a Windows console is read under Wine")
    def test_a_console_shows_the_texts_as_characters(self):
        launcher = os.path.join(new_folder(), "run-intl.exe")
        self.assertEqual(stamp(Path(EXECUTABLES["run-css"]), Path(launcher),
                               *self.INTERNATIONAL), (0, "", ""))
        done = subprocess.run(["wine", CONSOLE_READER, tool_path(TOOL), "--show",
                               tool_path(launcher)], stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120, check=False, cwd=WORK,
                              env=dict(os.environ, LC_ALL="en_US.UTF-8"))
        self.assertEqual(done.returncode, 0, done.stderr)
        given = dict(zip(self.INTERNATIONAL[0::2], self.INTERNATIONAL[1::2]))
        self.assertEqual(done.stdout.decode("utf-8").splitlines(), [
            "program: hl2.exe", f"options: {given['--options']}",
            f"description: {given['--description']}", f"maker: {given['--maker']}",
            "version: 1.0.0.2"])


def damaged(name, change):
    data = bytearray(read(EXECUTABLES["run-css"]))
    change(data)
    return write(os.path.join(WORK, name), bytes(data))


def set_machine(data, machine):
    pe_header = struct.unpack_from("<I", data, 0x3C)[0]
    struct.pack_into("<H", data, pe_header + 4, machine)


def rename_section(data, old, new):
    at = data.index(old.ljust(8, b"\0"))
    data[at:at + 8] = new.ljust(8, b"\0")


def replace_once(data, old, new):
    at = data.index(old)
    data[at:at + len(old)] = new


def png_bomb():
    """A 64 by 64 PNG whose image data unpacks to 300 MiB: a decoder that
    trusts it needs gigabytes of memory for a file of 300 KB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", 64, 64, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(300 << 20), 9)) + chunk(b"IEND", b""))


def point_icon_image_at(data, image, place):
    """Points the data entry of the icon's image (1 to 8, in the group's
    order) at the icon group ("group"), the resource root ("root"), the
    section .options ("options") or the data of another image (its
    number)."""
    pe = pefile.PE(data=bytes(data))
    entries = {}
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            language = name_entry.directory.entries[0]
            entries[(type_entry.id, name_entry.id)] = language.data.struct
    group = next(entry for (kind, _), entry in entries.items() if kind == RT_GROUP_ICON)
    group_bytes = pe.get_data(group.OffsetToData, group.Size)
    ids = [struct.unpack_from("<H", group_bytes, 6 + 14 * index + 12)[0] for index in range(8)]
    if place == "group":
        rva = group.OffsetToData
    elif place == "options":
        rva = next(section.VirtualAddress for section in pe.sections
                   if section.Name.rstrip(b"\0") == b".options")
    elif place == "root":
        rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]].VirtualAddress
    else:
        rva = entries[(RT_ICON, ids[place - 1])].OffsetToData + 8
    struct.pack_into("<I", data, entries[(RT_ICON, ids[image - 1])].get_file_offset(), rva)


def settings_cases():
    """(setting, expected, value, words) of the shared table: a value that is
    not UTF-8 keeps its bytes in Python's surrogate escapes."""
    with open(os.environ["SETTINGS_CASES"], encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            setting, expected, raw, *words = line.rstrip("\n").split("\t")
            value = codecs.escape_decode(raw.encode("utf-8"))[0].decode("utf-8", "surrogateescape")
            yield setting, expected, value, words[0] if words else ""


def padded(text, width):
    """A text of the version block as its slot holds it: UTF-16 code units,
    spaces after them up to the width."""
    units = text.encode("utf-16-le")
    return units + " ".encode("utf-16-le") * (width - len(units) // 2)


def stamped_by_hand(setting, value):
    """The bytes that stamping one setting onto run-css.exe must give, made
    here from the slots' layout: the value written in place, the checksum
    anew."""
    data = bytearray(read(EXECUTABLES["run-css"]))
    pe = pefile.PE(data=bytes(data))
    slots = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".options").PointerToRawData
    if setting == "options":
        data[slots:slots + OPTIONS_ROOM] = value.encode("ascii").ljust(OPTIONS_ROOM, b"\0")
    elif setting == "program":
        stored = value.replace("/", "\\").encode("ascii").ljust(PROGRAM_ROOM, b"\0")
        data[slots + OPTIONS_ROOM:slots + OPTIONS_ROOM + PROGRAM_ROOM] = stored
    else:
        # Each slot is found by what it holds and the zero that ends it.
        old = MANIFEST["run-css"][1] if setting == "description" else MAKER
        widths = [60] if setting == "description" else [60, 100]
        for width in widths:
            at = data.index(padded(old, width) + b"\0\0")
            data[at:at + 2 * width] = padded(value, width)
    checksum = pe.OPTIONAL_HEADER.get_file_offset() + 64
    data[checksum:checksum + 4] = struct.pack("<I", pe_checksum(data, checksum))
    return bytes(data)


def pe_checksum(data, at):
    """The PE checksum: the sum of the file's 16-bit words, the checksum
    field's own as zero, with the carries folded in, plus the file's length.
    (pefile's generate_checksum writes the file out again first, and its
    writer changes version strings that hold surrogate pairs.)"""
    total = 0
    for offset in range(0, len(data), 2):
        if at <= offset < at + 4:
            continue
        total += int.from_bytes(data[offset:offset + 2], "little")
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


class BadInputTest(unittest.TestCase):
    """Every bad input gives exit code 2, one line naming the problem, no
    TARGET and an unchanged SOURCE."""

    def check_refused(self, arguments, expected, target):
        source = next((word for word in arguments if isinstance(word, Path)), None)
        before = read(source) if source and os.path.isfile(source) else None
        folder = os.path.dirname(target)
        left = {name: read(os.path.join(folder, name)) for name in os.listdir(folder)}
        code, out, err = stamp(*arguments)
        self.assertEqual(code, 2, err)
        self.assertEqual(out, "")
        # One line that hides nothing of the value or file that it names.
        assert_one_clean_line(self, err)
        self.assertTrue(err.startswith("stamp-launcher: "), err)
        self.assertRegex(err, expected)
        self.assertEqual({name: read(os.path.join(folder, name)) for name in os.listdir(folder)},
                         left, "no target and no partial file is left, nothing is replaced")
        if before is not None:
            self.assertEqual(read(source), before, "SOURCE is never changed")

    def test_bad_files_and_paths(self):
        css = EXECUTABLES["run-css"]
        original = read(ICON)
        images = [(width, bits, bitmap) for (width, bits), bitmap in ico_images(original).items()]
        compressed = list(images)
        compressed[0] = (48, 32, b"\x89PNG\r\n\x1a\n" + images[0][2][8:])

        cases = [
            ("missing source", lambda t: [Path(os.path.join(WORK, "nothere.exe")), t],
             "nothere.exe: no such file"),
            ("source is a folder", lambda t: [Path(WORK), t],
             "is a folder; give the path of a launcher such as run-css.exe"),
            ("source is empty", lambda t: ["", t], "^stamp-launcher: SOURCE is empty; give"),
            ("target is empty", lambda t: [Path(css), ""], "^stamp-launcher: TARGET is empty; give"),
            ("target is a folder", lambda t: [Path(css), Path(os.path.dirname(t))],
             "is a folder; give the path of the launcher to write in it"),
            ("target is read-only", lambda t: [Path(css), read_only(t)],
             "target.exe: is read-only, so it is not replaced"),
            ("not a PE file", lambda t: [write(os.path.join(WORK, "notes.exe.src"),
                                               b"just some text\n" * 10), t],
             "not a Windows executable"),
            ("MZ but no PE header", lambda t: [write(os.path.join(WORK, "mz.exe.src"),
                                                     b"MZ" + b"\0" * 200), t],
             "no PE signature"),
            ("truncated", lambda t: [write(os.path.join(WORK, "cut.exe.src"),
                                           read(css)[:20000]), t], "truncated"),
            ("headers only", lambda t: [write(os.path.join(WORK, "head.exe.src"),
                                              read(css)[:0x300]), t], "truncated"),
            ("another machine", lambda t: [damaged("x64.exe.src",
                                                   lambda d: set_machine(d, 0x8664)), t],
             r"another machine \(type 0x8664\)"),
            ("no option slot", lambda t: [damaged("noslot.exe.src",
                                                  lambda d: rename_section(d, b".options",
                                                                           b".rdata2")), t],
             "not a launcher made by run-launchers .it has no option slot"),
            ("version block of another shape", lambda t: [damaged(
                "version.exe.src", lambda d: replace_once(d, "FileDescription".encode("utf-16-le"),
                                                          "FileDestination".encode("utf-16-le"))),
                t], "version block is not of the expected shape"),
            ("no icon group", lambda t: [damaged(
                "icon.exe.src", lambda d: replace_once(d, "MAINICON".encode("utf-16-le"),
                                                       "SOMEICON".encode("utf-16-le"))), t],
             "has no icon"),
            ("target is source", lambda t: [Path(css), Path(css)], "is SOURCE itself"),
            ("target is source by another name",
             lambda t: [Path(css), Path(os.path.join(os.path.dirname(css), "..",
                                                     os.path.basename(os.path.dirname(css)),
                                                     os.path.basename(css)))],
             "is SOURCE itself"),
            ("target folder missing",
             lambda t: [Path(css), Path(os.path.join(WORK, "no-such-folder", "x.exe"))],
             "cannot write in the folder"),
            ("target folder not writable", lambda t: [Path(css), Path("/proc/run-x.exe")],
             "cannot write in the folder"),
            ("icon missing", lambda t: [Path(css), t, "--icon", Path(os.path.join(WORK, "no.ico"))],
             "no.ico: no such file; give a PNG, ICO, JPEG, GIF or BMP picture, or a program or DLL "
             "that has an icon"),
            ("icon is no picture", lambda t: [Path(css), t, "--icon",
                                              write(os.path.join(WORK, "text.ico"), b"hello")],
             "text.ico: is not a picture in a format that can be read; give a PNG, ICO, JPEG, GIF "
             "or BMP picture"),
            ("icon image that is no PNG", lambda t: [Path(css), t, "--icon", write(
                os.path.join(WORK, "png.ico"), ico_with(compressed))],
             "png.ico: image 1 is a damaged PNG"),
            ("PNG whose data unpacks to far more than its pixels", lambda t: [Path(css), t,
                "--icon", write(os.path.join(WORK, "bomb.png"), png_bomb())],
             "bomb.png: is a damaged or truncated PNG .its data unpacks to more than its size"),
            ("icon image past the end", lambda t: [Path(css), t, "--icon", write(
                os.path.join(WORK, "cut.ico"), ico_with(images)[:-100])],
             "cut.ico: image 8 lies past the end of the file, which is truncated"),
            ("icon image over the icon group", lambda t: [damaged(
                "overgroup.exe.src", lambda d: point_icon_image_at(d, 8, "group")), t,
                "--icon", Path(ICON)],
             "is damaged: its icon image 8 overlaps its .*; build or download the launcher again"),
            ("icon image over the resource tree", lambda t: [damaged(
                "overtree.exe.src", lambda d: point_icon_image_at(d, 1, "root")), t,
                "--description", "x"],
             "is damaged: its icon image 1 overlaps its resource directory; build or download"),
            ("icon image in the option section", lambda t: [damaged(
                "inoptions.exe.src", lambda d: point_icon_image_at(d, 1, "options")), t],
             "its icon image 1 begins in the section .options and runs past the end of that"),
            ("icon images over each other", lambda t: [damaged(
                "overimage.exe.src", lambda d: point_icon_image_at(d, 2, 1)), t,
                "--maker", "x"],
             "is damaged: its icon image 2 overlaps its icon image 1"),
            ("no arguments", lambda t: [], "give SOURCE.exe and TARGET.exe"),
            ("one file", lambda t: [Path(css)], "give SOURCE.exe and TARGET.exe"),
            ("a word after the two files", lambda t: [Path(css), t, "--options", "-game", "tf"],
             'the word "tf" comes after SOURCE and TARGET; give only those two files'),
            ("show a file that is no launcher", lambda t: ["--show", write(
                os.path.join(WORK, "show.exe.src"), b"just some text\n" * 10)],
             "show.exe.src: is not a Windows executable"),
            ("show a damaged launcher", lambda t: ["--show", damaged(
                "shownoslot.exe.src", lambda d: rename_section(d, b".options", b".rdata2"))],
             "not a launcher made by run-launchers .it has no option slot"),
            ("show with other flags", lambda t: ["--show", Path(css), "--options", "-x"],
             "--show takes the launcher to show and nothing else"),
            ("show with files", lambda t: [Path(css), t, "--show", Path(css)],
             "--show takes the launcher to show and nothing else"),
            ("unknown flag", lambda t: [Path(css), t, "--colour", "red"],
             "unknown option --colour; see stamp-launcher --help"),
            ("unknown short flag", lambda t: [Path(css), t, "-x"], "unknown option -x"),
            ("flag without value", lambda t: [Path(css), t, "--options"],
             "--options needs a value"),
            ("flag twice", lambda t: [Path(css), t, "--maker", "A", "--maker=B"],
             "--maker is given twice"),
            ("unknown flag with a value", lambda t: [Path(css), t, "--colour=red"],
             "unknown option --colour;"),
        ]
        for version in ("1.2.3", "1.2.3.4.5", "1.2.3.65536", "a.b.c.d", "1..2.3", "-1.0.0.0",
                        "1.0.0.2 ", "", "99999999999999999999.0.0.0"):
            cases.append((f"version {version!r}", lambda t, v=version: [Path(css), t, "--version", v],
                          "is not four numbers from 0 to 65535"))
        cases.append(("version too long for its slot",
                      lambda t: [Path(css), t, "--version", "65535.65535.65535.65535"],
                      "longer than the 20 characters of its slot"))
        for name, arguments, expected in cases:
            with self.subTest(case=name):
                folder = new_folder()
                target = os.path.join(folder, "target.exe")
                self.check_refused(arguments(Path(target)), expected, target)

    def test_inputs_that_fuzzing_found_are_refused(self):
        # Each is a damaged launcher that an earlier stamp-launcher accepted
        # and stamped into a file that it could not read back.
        folder = os.environ["STAMP_REGRESSIONS"]
        for name in sorted(os.listdir(folder)):
            with self.subTest(input=name):
                target = os.path.join(new_folder(), "out.exe")
                self.check_refused(
                    [Path(os.path.join(folder, name)), Path(target), "--options", "-novid -console",
                     "--description", "Fuzzed", "--icon", Path(ICON)], name, target)

    def test_settings_follow_the_builds_rules(self):
        # What the build takes, and what only stamping takes ("stamped"),
        # gives exactly the bytes of the value written into its slot.
        flags = {"maker": "--maker", "options": "--options", "description": "--description",
                 "program": "--program"}
        for setting, expected, value, words in settings_cases():
            with self.subTest(setting=setting, value=value):
                if UNDER_WINE and wide_form(value) is None:
                    self.skipTest("bytes that are not UTF-8 reach no wide command line")
                folder = new_folder()
                target = os.path.join(folder, "target.exe")
                arguments = [Path(EXECUTABLES["run-css"]), Path(target), flags[setting], value]
                if expected == "refused":
                    self.check_refused(arguments, f"{flags[setting]}: .*{re.escape(words)}", target)
                    continue
                code, _, err = stamp(*arguments)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(read(target),
                                 stamped_by_hand(setting, value))
                pe = pefile.PE(target)
                if setting == "description":
                    self.assertEqual(version_strings(pe)["FileDescription"].rstrip(), value)
                elif setting == "maker":
                    strings = version_strings(pe)
                    self.assertEqual([strings["CompanyName"].rstrip(),
                                      strings["LegalCopyright"].rstrip()], [value, value])


def file_version(path):
    """The fixed file version of a launcher as A.B.C.D, read by pefile."""
    fixed = pefile.PE(path).VS_FIXEDFILEINFO[0]
    return ".".join(str(part) for part in (
        fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
        fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF))


# The release whose code the built launchers are: the version they were built with.
RELEASE = file_version(EXECUTABLES["run-css"])


def verified(path):
    """--verify's exit code and its one line, without the line end."""
    code, out, err = stamp("--verify", Path(path))
    if err or len(out.splitlines()) != 1 or not out.endswith("\r\n" if UNDER_WINE else "\n"):
        raise AssertionError(f"--verify {path} gave {code}, {out!r}, {err!r}")
    return code, out.rstrip("\r\n")


class GenuineTest(unittest.TestCase):
    """--verify says whether a launcher is the built code with only its slots
    changed, perhaps signed; stamping refuses one that is not, and drops a
    signature that stamping would break."""

    @classmethod
    def setUpClass(cls):
        cls.signer = Signer(os.path.join(WORK, "signer"))

    def test_the_deliverables_and_stamped_launchers_are_genuine(self):
        folder = new_folder()
        stamped = {
            "every setting and a picture": ["--program", "tf_win64.exe", "--options",
                                            "-game tf -novid", "--description", "Run TF2",
                                            "--maker", "Some Clan", "--version", "3.2.1.0",
                                            "--icon", Path(ICON)],
            "texts of any script": ["--options", '+name "Big Bob" +exec cfg\\night.cfg',
                                    "--description", "Запуск 🎮", "--maker", "ゲーム仲間"],
            "a picture of 256 pixels": ["--options", "-game cstrike -w 2560", "--icon",
                                        Path(LARGE_PICTURE)],
            "a picture of 256 pixels and texts of any script": [
                "--description", "Запуск CSS", "--icon", Path(LARGE_PICTURE)],
            "a program below its folder": ["--program", "bin/win64/gmod.exe", "--options",
                                           "-game garrysmod"],
        }
        launchers = [(name, path, options, program)
                     for name, (options, _, program) in MANIFEST.items()
                     for path in [EXECUTABLES[name]]]
        for case, arguments in stamped.items():
            path = os.path.join(folder, f"{len(launchers)}.exe")
            self.assertEqual(stamp(Path(EXECUTABLES["run-css"]), Path(path), *arguments)[0], 0)
            settings = shown(path)
            launchers.append((case, path, settings["options"], settings["program"]))
        self.assertEqual(launchers[-1][3], "bin\\win64\\gmod.exe")
        for case, path, options, program in launchers:
            with self.subTest(launcher=case):
                self.assertEqual(verified(path), (0, (
                    f"{tool_path(path)}: a genuine launcher of run-launchers {RELEASE}; it starts "
                    f"{program}, looked for first in the launcher's own folder, with the options "
                    f'"{options}"')))

    def test_changed_launchers_are_told_and_refused(self):
        folder = new_folder()
        refusals = BadInputTest()
        for index, (case, data, words) in enumerate(
                changed_launchers(EXECUTABLES["run-css"], self.signer, folder)):
            with self.subTest(case=case):
                path = write(os.path.join(folder, f"changed-{index}.exe"), data)
                code, line = verified(path)
                self.assertEqual(code, 1, line)
                verdict = re.escape(
                    f"{tool_path(path)}: is not a genuine launcher of run-launchers {RELEASE}: "
                ) + words
                # First what a player does, then what a maker can.
                self.assertRegex(line, f"^{verdict}; do not start it; to make a launcher, "
                                       "start from one of the release archive")
                # As SOURCE: refused with the same verdict, nothing written.
                target = os.path.join(new_folder(), "out.exe")
                refusals.check_refused(
                    [path, Path(target), "--options", "-novid"],
                    f"^stamp-launcher: {verdict}; do not start it; to make a launcher",
                    target)
                # --show still prints its settings, and the verdict on
                # standard error.
                code, out, err = stamp("--show", Path(path))
                self.assertEqual(code, 1, err)
                self.assertIn("program: hl2.exe", out.splitlines())
                self.assertEqual(assert_one_clean_line(self, err), f"stamp-launcher: {line}")

    def test_changed_launchers_with_a_256_pixel_image(self):
        folder = new_folder()
        made = os.path.join(folder, "made.exe")
        self.assertEqual(stamp(Path(EXECUTABLES["run-css"]), Path(made), "--icon",
                               Path(LARGE_PICTURE))[0], 0)
        # Stamped again with settings alone, it keeps the image and stays genuine.
        again = os.path.join(folder, "again.exe")
        self.assertEqual(stamp(Path(made), Path(again), "--description", "Counter-Strike")[0], 0)
        self.assertEqual(verified(again)[0], 0)
        for index, (case, data, first, last) in enumerate(changed_large_launchers(read(made))):
            with self.subTest(case=case):
                path = write(os.path.join(folder, f"changed-{index}.exe"), data)
                code, line = verified(path)
                self.assertEqual(code, 1, line)
                found = re.fullmatch(re.escape(
                    f"{tool_path(path)}: is not a genuine launcher of run-launchers {RELEASE}: "
                    "its resources differ outside the settings and the icon images, first at "
                    "offset 0x") + "([0-9A-F]+); do not start it; .*", line)
                self.assertIsNotNone(found, line)
                self.assertTrue(first <= int(found.group(1), 16) <= last, line)

    def test_a_signed_launcher_round_trip(self):
        folder = new_folder()
        unsigned = os.path.join(folder, "run-tf2.exe")
        self.assertEqual(stamp(Path(EXECUTABLES["run-css"]), Path(unsigned), "--program",
                               "tf_win64.exe", "--options", "-game tf")[0], 0)
        signed = self.signer.sign(unsigned, os.path.join(folder, "run-tf2-signed.exe"))
        passed, said = self.signer.verify(signed)
        self.assertTrue(passed, said)
        self.assertEqual(verified(signed), (0, (
            f"{tool_path(signed)}: a genuine launcher of run-launchers {RELEASE}, signed; it "
            "starts tf_win64.exe, looked for first in the launcher's own folder, with the options "
            '"-game tf"; Windows checks the signature, this tool does not')))
        self.assertEqual(shown(signed), shown(unsigned))

        # Stamping it gives the bytes of stamping the unsigned one, unsigned,
        # with one warning.
        from_signed = os.path.join(folder, "from-signed.exe")
        from_unsigned = os.path.join(folder, "from-unsigned.exe")
        code, out, err = stamp(Path(signed), Path(from_signed), "--description", "Run TF2")
        self.assertEqual((code, out), (0, ""))
        self.assertEqual(err.rstrip("\r\n"), (
            f"stamp-launcher: warning: {tool_path(signed)} is signed and {tool_path(from_signed)} "
            "is not, as a signature covers the bytes that stamping changes; sign "
            f"{tool_path(from_signed)} again"))
        self.assertEqual(stamp(Path(unsigned), Path(from_unsigned), "--description",
                               "Run TF2"), (0, "", ""))
        self.assertEqual(read(from_signed), read(from_unsigned))
        passed, said = self.signer.verify(from_signed)
        self.assertFalse(passed)
        self.assertIn("No signature found", said)
        self.assertEqual(verified(from_signed)[0], 0)


class HostileLauncherTest(unittest.TestCase):
    """Launchers that a hostile maker wrote by hand, with the code of the
    built one: --verify says each is not genuine and why, --show still reads
    its settings, stamping over it and packing it are refused; each in one
    line that hides nothing, and none writes a file."""

    def test_hostile_launchers_are_not_genuine(self):
        folder = new_folder()
        refusals = BadInputTest()
        cases = hostile_launchers(read(EXECUTABLES["run-css"]), MAKER, MANIFEST["run-css"][1],
                                  RELEASE)
        for index, (case, data, words) in enumerate(cases):
            with self.subTest(case=case):
                path = write(os.path.join(folder, f"hostile-{index}.exe"), data)
                before = sorted(os.listdir(folder))
                code, line = verified(path)
                self.assertEqual(code, 1, line)
                verdict = re.escape(
                    f"{tool_path(path)}: is not a genuine launcher of run-launchers {RELEASE}: "
                ) + words
                self.assertRegex(line, f"^{verdict}")
                self.assertEqual(hidden_characters(line), [], line)
                # --show still prints its settings, and the verdict last
                # on standard error (after the warning of a program that
                # runs commands).
                code, out, err = stamp("--show", Path(path))
                self.assertEqual(code, 1, err)
                self.assertIn("program: ", out)
                assert_clean_lines(self, out)
                self.assertEqual(assert_clean_lines(self, err)[-1], f"stamp-launcher: {line}")
                target = os.path.join(new_folder(), "out.exe")
                refusals.check_refused(
                    [Path(path), Path(target), "--description", "x"],
                    f"^stamp-launcher: {verdict}.*; do not start it; to make a launcher",
                    target)
                pack = os.path.join(new_folder(), "pack.zip")
                refusals.check_refused(
                    ["--pack", Path(pack), Path(EXECUTABLES["run-css"]), Path(path)],
                    f"^stamp-launcher: {verdict}.*; do not start it; to make a launcher",
                    pack)
                self.assertEqual(sorted(os.listdir(folder)), before)


class UsageTest(unittest.TestCase):
    def test_help_goes_to_standard_output(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag=flag):
                code, out, err = stamp(flag)
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith("usage: stamp-launcher SOURCE.exe TARGET.exe"))
                for word in ("--options", "--program", "--description", "--maker", "--version", "--icon",
                             "--show", "--verify", "--pack", "--readme"):
                    self.assertIn(word, out)

    def test_installer_names_are_written_with_one_warning(self):
        source = EXECUTABLES["run-css"]
        for name in ("run-setup.exe", "CSS-Install.exe", "AutoUpdate.exe", "patch.exe"):
            with self.subTest(name=name):
                target = os.path.join(new_folder(), name)
                code, out, err = stamp(Path(source), Path(target), "--options", "-game tf")
                self.assertEqual((code, out), (0, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, r"^stamp-launcher: warning: .*administrator.*another name")
                self.assertEqual(options_slot(pefile.PE(target), read(target))[:9], b"-game tf\0")

    def test_a_name_without_exe_is_written_with_one_warning(self):
        source = EXECUTABLES["run-css"]
        # (name, whether it gets the warning): Windows takes .exe in any case.
        for name, warned in (("a", True), ("run-tf2", True), ("run-tf2.ex", True),
                             ("run-tf2.exe.bak", True), ("run-tf2exe", True),
                             ("RUN-TF2.EXE", False), ("run-tf2.Exe", False)):
            with self.subTest(name=name):
                target = os.path.join(new_folder(), name)
                code, out, err = stamp(Path(source), Path(target), "--options", "-game tf")
                self.assertEqual((code, out), (0, ""))
                if warned:
                    self.assertEqual(err.rstrip("\r\n"), (
                        f"stamp-launcher: warning: {tool_path(target)}: its name does not end in "
                        ".exe, so Windows will not start it with a double click; give it a name "
                        "that ends in .exe"))
                else:
                    self.assertEqual(err, "")
                self.assertEqual(options_slot(pefile.PE(target), read(target))[:9], b"-game tf\0")

    def test_a_steam_games_program_without_options_gets_steams_options(self):
        folder = new_folder()
        steam = os.path.join(folder, "css-steam.exe")
        self.assertEqual(stamp(Path(EXECUTABLES["run-css"]), Path(steam), "--program",
                               "cstrike_win64.exe", "--options", "-steam -game cstrike")[0], 0)
        # (source, flags, options stamped, whether the tool says it chose them)
        cases = [
            (EXECUTABLES["run-css"], ["--program", "cstrike_win64.exe"], "-steam -game cstrike",
             True),
            (EXECUTABLES["run-windowed-noborder"], ["--program", "TF.exe"],
             "-steam -game tf -windowed -noborder", True),
            (EXECUTABLES["run-css"], ["--program", "cstrike_win64.exe", "--options",
                                      "-game cstrike"], "-game cstrike", False),
            (steam, ["--program", "tf_win64.exe"], "-steam -game tf", True),
            (steam, ["--program", "CSTRIKE_WIN64.EXE", "--description", "CSS"],
             "-steam -game cstrike", False),
            (EXECUTABLES["run-css"], ["--program", "left4dead2.exe"], "-game cstrike -appid 240",
             False),
        ]
        for source, flags, options, said in cases:
            with self.subTest(source=os.path.basename(source), flags=flags):
                target = os.path.join(folder, "made.exe")
                code, out, err = stamp(Path(source), Path(target), *flags)
                self.assertEqual((code, out), (0, ""))
                self.assertEqual(shown(target)["options"], options)
                program = flags[1]
                self.assertEqual(err.rstrip("\r\n"), (
                    f"stamp-launcher: warning: {tool_path(target)}: {program} is the program of a "
                    f'Steam game, so its options are now "{options}", as Steam starts it; give '
                    "--options for others") if said else "")
                os.remove(target)

    def test_a_value_may_follow_its_flag_after_an_equals_sign(self):
        folder = new_folder()
        source = Path(EXECUTABLES["run-css"])
        apart, joined = os.path.join(folder, "apart.exe"), os.path.join(folder, "joined.exe")
        self.assertEqual(stamp(source, Path(apart), "--options", "-game tf=1",
                               "--description", "")[0], 0)
        self.assertEqual(stamp(source, Path(joined), "--options=-game tf=1",
                               "--description=")[0], 0)
        self.assertEqual(read(joined), read(apart))
        self.assertEqual(options_slot(pefile.PE(joined), read(joined))[:11], b"-game tf=1\0")

    def test_an_existing_target_is_replaced_only_when_it_is_of_its_kind_and_asked(self):
        css = EXECUTABLES["run-css"]
        work = new_folder()
        older = os.path.join(work, "older.exe")
        self.assertEqual(stamp(Path(css), Path(older), "--options", "-game tf")[0], 0)
        pack = os.path.join(work, "older.zip")
        self.assertEqual(stamp("--pack", Path(pack), Path(older))[0], 0)
        files = {"a picture": read(ICON), "a text file": b"notes\r\n" * 50,
                 "a launcher": read(older), "a pack": read(pack),
                 "a zip of a text file": zip_of([("notes.txt", b"notes")])}
        commands = {"stamping": lambda target: [Path(css), target, "--options", "-novid"],
                    "--pack": lambda target: ["--pack", target, Path(css)]}
        kinds = {"stamping": "a launcher", "--pack": "a pack"}
        for command, arguments in commands.items():
            for existing, data in files.items():
                for read_only_mark in (False, True):
                    for replace in ([], ["--replace"]):
                        with self.subTest(command=command, existing=existing,
                                          read_only=read_only_mark, replace=bool(replace)):
                            folder = new_folder()
                            target = write(os.path.join(folder, "target.exe"), data)
                            if read_only_mark:
                                os.chmod(target, 0o444)
                            code, out, err = stamp(*arguments(Path(target)), *replace)
                            if existing != kinds[command]:
                                expected = ("is not a launcher, so it is not replaced; give "
                                            "another TARGET" if command == "stamping" else
                                            "is not a pack of launchers, so it is not replaced")
                            elif read_only_mark:
                                expected = "is read-only, so it is not replaced"
                            elif not replace:
                                expected = (f"is {kinds[command]} already; give --replace to "
                                            "replace it")
                            else:
                                # Replaced whole, as a new file would be.
                                self.assertEqual((code, out), (0, ""), err)
                                fresh = os.path.join(folder, "fresh")
                                stamp(*arguments(Path(fresh)))
                                self.assertEqual(read(target), read(fresh))
                                self.assertEqual(sorted(os.listdir(folder)),
                                                 ["fresh", "target.exe"])
                                continue
                            self.assertEqual((code, out), (2, ""), err)
                            line = assert_one_clean_line(self, err)
                            self.assertTrue(line.startswith(
                                f"stamp-launcher: {tool_path(target)}: "), line)
                            self.assertIn(expected, line)
                            self.assertEqual(read(target), data, "the file is untouched")
                            self.assertEqual(os.listdir(folder), ["target.exe"])

    def test_version_alone_prints_the_release(self):
        for arguments in (["--version"], ["--lang", "ru", "--version"], ["--version", "--lang=de"]):
            with self.subTest(arguments=arguments):
                code, out, err = stamp(*arguments)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.rstrip("\r\n"), f"stamp-launcher {RELEASE}")
        # Anywhere else it is the file version, which needs its value.
        code, _, err = stamp(Path(EXECUTABLES["run-css"]), "--version")
        self.assertEqual(code, 2)
        self.assertIn("--version needs a value", err)

    def test_a_pack_whose_name_is_not_zip_is_written_with_a_warning(self):
        target = os.path.join(new_folder(), "p10")
        code, out, err = stamp("--pack", Path(target), Path(EXECUTABLES["run-css"]))
        self.assertEqual((code, out), (0, ""))
        self.assertEqual(assert_one_clean_line(self, err),
                         f"stamp-launcher: warning: {tool_path(target)}: its name does not end in "
                         ".zip, so Windows will not open it as a ZIP file; give it a name that "
                         "ends in .zip")
        self.assertTrue(zipfile.is_zipfile(target))


FILE_HOLDER = os.environ.get("STAMP_FILE_HOLDER")


class WriteFailureTest(unittest.TestCase):
    """A TARGET that cannot be written gives exit code 2 and one line; an
    existing TARGET keeps its bytes, and nothing else is left beside it. The
    file systems are small tmpfs mounts of the test's own (so it runs as
    root, as CI does); Wine's server sees them as the tool does."""

    @classmethod
    def setUpClass(cls):
        cls.mounts = []
        # Smaller than the launcher written in its place, so that writing
        # over it would need room that a full file system does not have.
        # An older launcher, which --replace lets the tool replace.
        cls.old = read(EXECUTABLES["run-css"])
        probe = os.path.join(WORK, "mount-probe")
        os.makedirs(probe)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                              capture_output=True, text=True, check=False)
        cls.cannot_mount = None
        if done.returncode != 0:
            cls.cannot_mount = ("cannot mount a tmpfs here, which needs root: "
                                + (done.stderr.strip() or f"mount gave {done.returncode}"))
        else:
            cls.mounts.append(probe)

    @classmethod
    def tearDownClass(cls):
        for point in reversed(cls.mounts):
            if subprocess.run(["umount", point], capture_output=True, check=False).returncode:
                subprocess.run(["umount", "-l", point], capture_output=True, check=False)

    def tmpfs(self, size):
        """A new empty tmpfs of size bytes, mounted for this test."""
        if self.cannot_mount:
            self.skipTest(self.cannot_mount)
        point = new_folder()
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", point],
                       check=True, capture_output=True)
        self.mounts.append(point)
        return point

    def full_file_system(self, existing):
        """A TARGET on a tmpfs with no room left, holding an older launcher
        when existing."""
        folder = self.tmpfs(256 << 10)
        target = os.path.join(folder, "run-x.exe")
        if existing:
            write(target, self.old)
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as filler:
            try:
                while True:
                    filler.write(b"\xff" * 4096)
            except OSError as error:
                self.assertEqual(error.errno, errno.ENOSPC)
        return target

    def read_only_file_system(self, existing):
        folder = self.tmpfs(256 << 10)
        target = os.path.join(folder, "run-x.exe")
        if existing:
            write(target, self.old)
        subprocess.run(["mount", "-o", "remount,ro", folder], check=True, capture_output=True)
        return target

    def folder_target(self, existing):
        target = os.path.join(new_folder(), "run-x.exe")
        os.makedirs(target)
        write(os.path.join(target, "inside.txt"), b"kept")
        return target

    def held_target(self, existing):
        """A TARGET that another Windows program holds open, sharing only
        reading with others, until the test ends."""
        target = write(os.path.join(new_folder(), "run-x.exe"), self.old)
        holder = subprocess.Popen(["wine", FILE_HOLDER, tool_path(target)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)

        def release():
            holder.stdin.close()
            holder.wait(timeout=60)
        self.addCleanup(release)
        self.assertEqual(holder.stdout.readline().strip(), b"held", holder.stderr)
        return target

    def test_a_target_that_cannot_be_written(self):
        cases = [
            ("full file system, new TARGET", self.full_file_system, False,
             r"run-x.exe: cannot be written \(.+\); free some space"),
            ("full file system, existing TARGET", self.full_file_system, True,
             r"run-x.exe: cannot be written \(.+\); free some space"),
            ("read-only file system, new TARGET", self.read_only_file_system, False,
             r"run-x.exe: cannot write in the folder .+ \(.+\); give a TARGET"),
            # Linux says that the file cannot be written; Windows sees no
            # read-only mark on the file and fails to make the new one.
            ("read-only file system, existing TARGET", self.read_only_file_system, True,
             r"run-x.exe: (is read-only, so it is not replaced|cannot write in the folder)"),
            ("TARGET is a folder", self.folder_target, True,
             r"run-x.exe: is a folder; give the path of the launcher to write in it"),
        ]
        if UNDER_WINE:
            cases.append(("TARGET held open by another program", self.held_target, True,
                          r"run-x.exe: cannot be replaced \(.+\); close any program that holds it"))
        for name, arrange, existing, expected in cases:
            with self.subTest(case=name):
                target = arrange(existing)
                folder = os.path.dirname(target)
                before = self.contents(folder)
                code, out, err = stamp(Path(EXECUTABLES["run-css"]), Path(target),
                                       "--options", "-game tf", "--replace")
                self.assertEqual((code, out), (2, ""), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, "^stamp-launcher: .*" + expected)
                self.assertEqual(self.contents(folder), before,
                                 "TARGET keeps its bytes, and no other file is left beside it")
                if existing and os.path.isfile(target):
                    self.assertEqual(read(target), self.old)

    @staticmethod
    def contents(folder):
        """Every file below folder with its size and SHA-256, and every folder."""
        found = {}
        for parent, folders, names in os.walk(folder):
            for name in folders:
                found[os.path.relpath(os.path.join(parent, name), folder)] = "folder"
            for name in names:
                data = read(os.path.join(parent, name))
                found[os.path.relpath(os.path.join(parent, name), folder)] = (
                    len(data), hashlib.sha256(data).hexdigest())
        return found


TRANSLATIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "translations")
sys.path.insert(0, os.path.join(TRANSLATIONS, "..", "cmake"))
import compile_messages  # noqa: E402


def read_catalogue(path):
    """A .po file as {msgctxt: (msgid, msgstr)}; of plural entries, the first
    forms. Read by the build's own reader of catalogues."""
    return {key: (entry.msgid, compile_messages.forms_of(entry)[0])
            for key, entry in compile_messages.keyed(compile_messages.read_po(path), path).items()}


# The languages of the build besides English, as CMake found them.
FOUND_LANGUAGES = [tag for tag in os.environ["STAMP_LANGUAGES"].split(",") if tag]
CATALOGUES = {tag: read_catalogue(os.path.join(TRANSLATIONS, f"{tag}.po"))
              for tag in FOUND_LANGUAGES}
CATALOGUES["en"] = {key: (english, english) for key, (english, _) in read_catalogue(
    os.path.join(TRANSLATIONS, "stamp-launcher.pot")).items()}
# Each language's name in its own words, from the page's catalogue.
NAMES = {tag: read_catalogue(os.path.join(TRANSLATIONS, "page", f"{tag}.po"))["language.name"][1]
         for tag in FOUND_LANGUAGES}
NAMES["en"] = "English"
# How each language quotes a value in a message, such as a word the user
# gave: with the quotation marks that its catalogue's header names
# (X-Value-Quotes), while the command examples in the same message keep
# ASCII quotes.
VALUE_QUOTES = {tag: compile_messages.value_quotes(compile_messages.read_po(path), path)
                for tag, path in [("en", os.path.join(TRANSLATIONS, "stamp-launcher.pot"))] + [
                    (tag, os.path.join(TRANSLATIONS, f"{tag}.po")) for tag in FOUND_LANGUAGES]}


def quoted(language, value):
    """The value as the language's messages quote it."""
    opening, closing = VALUE_QUOTES[language]
    return opening + value + closing
# The catalogues' languages as the platform names them for the user.
sys.path.insert(0, os.path.join(TRANSLATIONS, "..", "tests"))
import language_locales  # noqa: E402
LOCALES = {tag: language_locales.locale_of(tag) for tag in FOUND_LANGUAGES}
NO_CATALOGUE = language_locales.locale_without_catalogue(FOUND_LANGUAGES)


def text_of(language, key, **arguments):
    """A message of the catalogue with its arguments put in, and the English one."""
    english, translated = CATALOGUES[language][key]
    for name, value in arguments.items():
        english = english.replace("{" + name + "}", value)
        translated = translated.replace("{" + name + "}", value)
    return translated, english


def without_language(environment):
    return {name: value for name, value in environment.items()
            if not name.startswith("LC_") and name not in ("LANG", "LANGUAGE")}


def stamp_in(settings, *arguments):
    """Runs the tool with the user's language set only by the given
    LC_ALL, LC_MESSAGES and LANG; gives (exit code, stdout, stderr) as UTF-8
    texts, with Windows' line ends made plain."""
    environment = without_language(os.environ)
    environment.update(settings)
    words = [tool_path(word) if isinstance(word, Path) else word for word in arguments]
    command = (["wine", TOOL] if UNDER_WINE else [TOOL]) + words
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                          check=False, cwd=WORK, env=environment)
    out, err = (stream.decode("utf-8").replace("\r\n", "\n") for stream in (done.stdout, done.stderr))
    return done.returncode, out, err


class LanguageTest(unittest.TestCase):
    """Messages come in the user's language as the platform sets it (Windows'
    user interface language, which Wine takes from LC_MESSAGES; POSIX's
    LC_ALL, LC_MESSAGES and LANG on the host), or as --lang asks."""

    LANGUAGES = FOUND_LANGUAGES
    # Languages whose script the console test shows: Cyrillic, Chinese and
    # Japanese, each while its catalogue is there.
    CONSOLE_LANGUAGES = ["ru", "uk", "zh-CN", "zh-TW", "ja"]

    @staticmethod
    def missing_name(language):
        """A file name in the language's own script, which the message keeps."""
        return "no-" + NAMES[language].replace(" ", "-") + ".exe"

    @classmethod
    def setUpClass(cls):
        cls.folder = new_folder()
        cls.css = Path(EXECUTABLES["run-css"])
        cls.target = Path(os.path.join(cls.folder, "target.exe"))
        css = read(EXECUTABLES["run-css"])
        text = next(s for s in pefile.PE(data=css).sections if s.Name.rstrip(b"\0") == b".text")
        changed = bytearray(css)
        changed[text.PointerToRawData + 0x20] ^= 0xFF
        cls.changed = write(os.path.join(cls.folder, "changed.exe"), bytes(changed))
        cls.signer = Signer(os.path.join(cls.folder, "signer"))

    def refusals(self, language):
        """(case, arguments, [(translated, English) texts the line is made of], [given texts])."""
        missing = Path(os.path.join(self.folder, self.missing_name(language)))
        return [
            ("missing SOURCE", [missing, self.target],
             [text_of(language, "no-such-file"), text_of(language, "fix.give-launcher")],
             [tool_path(missing)]),
            ("program on a drive", [self.css, self.target, "--program", "C:\\game.exe"],
             [text_of(language, "program.drive")], ["--program", "C:\\game.exe"]),
            ("unknown option", [self.css, self.target, "--colour", "red"],
             [text_of(language, "unknown-option", option="--colour")], ["--colour"]),
            ("a third file", [self.css, self.target, "--options", "-game", "tf"],
             [text_of(language, "extra-word", word="tf")], [quoted(language, "tf")]),
            ("a changed SOURCE", [self.changed, self.target],
             [text_of(language, "differs.section", section=".text"),
              text_of(language, "fix.genuine")], [tool_path(self.changed), ".text"]),
        ]

    def check_line(self, line, texts, given):
        self.assertTrue(line.startswith("stamp-launcher: "), line)
        for translated, english in texts:
            self.assertIn(translated, line)
            if translated != english:
                self.assertNotIn(english, line)
        for text in given:
            self.assertIn(text, line)

    def check_refused(self, settings, arguments, texts, given):
        code, out, err = stamp_in(settings, *arguments)
        self.assertEqual((code, out), (2, ""), err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.check_line(err.rstrip("\n"), texts, given)
        self.assertFalse(os.path.exists(self.target))

    def test_refusals_are_in_the_users_language(self):
        for language in self.LANGUAGES:
            for case, arguments, texts, given in self.refusals(language):
                with self.subTest(language=language, case=case):
                    self.check_refused({"LC_ALL": LOCALES[language]}, arguments, texts, given)

    def test_verdicts_and_the_signature_warning_are_in_the_users_language(self):
        signed = self.signer.sign(EXECUTABLES["run-css"], os.path.join(self.folder, "signed.exe"))
        copy = Path(os.path.join(self.folder, "copy.exe"))
        for language in self.LANGUAGES:
            settings = {"LC_ALL": LOCALES[language]}
            with self.subTest(language=language):
                code, out, err = stamp_in(settings, "--verify", Path(signed))
                self.assertEqual((code, err), (0, ""))
                line, english = text_of(
                    language, "verify.genuine-signed", file=tool_path(signed), release=RELEASE,
                    program="hl2.exe", options=MANIFEST["run-css"][0])
                self.assertEqual(out, line + "\n")
                code, out, err = stamp_in(settings, "--verify", self.changed)
                self.assertEqual((code, err), (1, ""))
                for translated, english in (text_of(language, "differs.section", section=".text"),
                                            text_of(language, "file-problem", file="", problem="")):
                    self.assertIn(translated, out)
                code, out, err = stamp_in(settings, Path(signed), copy)
                self.assertEqual((code, out), (0, ""))
                self.assertIn(text_of(language, "signature-dropped", source=tool_path(signed),
                                      target=tool_path(copy))[0], err)
                os.remove(copy)

    def test_the_language_setting_that_counts(self):
        if len(self.LANGUAGES) < 2:
            self.skipTest("needs two languages besides English")
        first, second = self.LANGUAGES[0], self.LANGUAGES[-1]
        one, other = LOCALES[first], LOCALES[second]
        settings = [
            ({"LANG": one}, first),
            ({"LC_MESSAGES": one}, first),
            ({"LC_MESSAGES": other, "LANG": one}, second),
            ({"LC_ALL": one, "LC_MESSAGES": other, "LANG": other}, first),
            ({"LC_ALL": NO_CATALOGUE}, "en"),
            ({"LANG": NO_CATALOGUE, "LC_MESSAGES": NO_CATALOGUE}, "en"),
            ({"LC_ALL": "C.UTF-8"}, "en"),
        ]
        for setting, language in settings:
            case, arguments, texts, given = self.refusals(language)[0]
            with self.subTest(setting=setting):
                # Characters in UTF-8 where LC_ALL leaves it to LC_CTYPE, so
                # that Wine reads the file name in its own script whole.
                self.check_refused(dict(setting, LC_CTYPE="C.UTF-8"), arguments, texts, given)

    def test_lang_overrides_the_users_language(self):
        user = {"LC_ALL": LOCALES[self.LANGUAGES[0]]} if self.LANGUAGES else {}
        flags = [(["--lang", "en"], "en")] + [
            ([f"--lang={language}"] if index % 2 else ["--lang", language], language)
            for index, language in enumerate(self.LANGUAGES[1:] + self.LANGUAGES[:1])]
        for flag, language in flags:
            for case, arguments, texts, given in self.refusals(language):
                with self.subTest(flag=flag, case=case):
                    self.check_refused(user, arguments + flag, texts, given)
        # The English line in full, where nothing is translated.
        code, _, err = stamp_in(user, self.css, self.target, "--colour", "red", "--lang", "en")
        self.assertEqual((code, err), (2, "stamp-launcher: unknown option --colour; "
                                          "see stamp-launcher --help\n"))

    def test_help_is_in_the_users_language(self):
        for language in self.LANGUAGES + ["en"]:
            with self.subTest(language=language):
                # English for a language without a catalogue.
                settings = {"LC_ALL": LOCALES.get(language, NO_CATALOGUE)}
                code, out, err = stamp_in(settings, "--help")
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out, CATALOGUES[language]["help"][1].replace(
                    "{languages}", " ".join(["en", *FOUND_LANGUAGES])))

    @unittest.skipUnless(UNDER_WINE and CONSOLE_READER, "a Windows console is read under Wine")
    def test_a_console_shows_the_characters(self):
        # What a console shows is not what a pipe gets: the characters reach
        # its screen buffer through WriteConsoleW, whatever the code page.
        for language in self.CONSOLE_LANGUAGES:
            with self.subTest(language=language):
                if language not in self.LANGUAGES:
                    self.skipTest(f"no catalogue of {language} in this build")
                case, arguments, texts, given = self.refusals(language)[0]
                words = [tool_path(TOOL)] + [tool_path(word) for word in arguments]
                environment = dict(without_language(os.environ), LC_ALL=LOCALES[language])
                done = subprocess.run(["wine", CONSOLE_READER] + words, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=120, check=False, cwd=WORK,
                                      env=environment)
                self.assertEqual(done.returncode, 2, done.stderr)
                shown = done.stdout.decode("utf-8").splitlines()
                self.assertEqual(len(shown), 1, shown)
                self.check_line(shown[0], texts, given)


def zip_entries(data):
    """The entries of a zip as (ZipInfo, bytes), read by Python's zipfile."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return [(info, archive.read(info)) for info in archive.infolist()]


def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    """A zip made by Python's zipfile of (name, bytes) entries."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    return out.getvalue()


def patch_headers(data, entry_index, offset_in_local, offset_in_central, value, size):
    """The zip with a field of one entry set in its local header and its
    central directory record alike."""
    data = bytearray(data)
    central = data.index(b"PK\x01\x02")
    for _ in range(entry_index):
        central = data.index(b"PK\x01\x02", central + 4)
    local = struct.unpack_from("<I", data, central + 42)[0]
    for at in (local + offset_in_local, central + offset_in_central):
        data[at:at + size] = value.to_bytes(size, "little")
    return bytes(data)


class PackTest(unittest.TestCase):
    """--pack writes one zip of genuine launchers with READMEs, the same bytes
    from the same inputs; --verify and --show read packs, and refuse a zip
    that is damaged or made to do harm with one line, writing nothing."""

    # The three ways to start, with one picture, maker and version, and a
    # file name in Cyrillic.
    PRESETS = [("Запуск CSS.exe", "-game cstrike", "Run CSS"),
               ("run-css-fullscreen.exe", "-game cstrike -fullscreen", "Run CSS full screen"),
               ("run-css-windowed.exe", "-game cstrike -windowed -noborder", "Run CSS windowed")]
    README_LANGUAGES = ["ru", "ja"]

    @classmethod
    def setUpClass(cls):
        cls.folder = new_folder()
        cls.launchers = []
        for name, options, description in cls.PRESETS:
            path = os.path.join(cls.folder, name)
            code, _, err = stamp_in({"LC_ALL": "C.UTF-8"}, Path(EXECUTABLES["run-css"]), Path(path),
                                    "--program", "cstrike_win64.exe", "--options", options,
                                    "--description", description, "--maker", "Some Clan",
                                    "--version", "2.1.0.0", "--icon", Path(ICON))
            assert code == 0, err
            cls.launchers.append(path)
        cls.readme_flags = [word for tag in cls.README_LANGUAGES if tag in FOUND_LANGUAGES
                            for word in ("--readme", tag)]
        cls.pack = os.path.join(cls.folder, "Some Clan.zip")
        cls.result = cls.make(cls.pack, *cls.launchers)

    @classmethod
    def make(cls, pack, *launchers):
        return stamp_in({"LC_ALL": "C.UTF-8"}, "--pack", Path(pack),
                        *[Path(path) for path in launchers], *cls.readme_flags)

    def readme_names(self):
        # English first, then the catalogues' order, by tag, whatever the
        # order that --readme asked for.
        return ["README.txt"] + [f"README.{tag}.txt" for tag in sorted(self.README_LANGUAGES)
                                 if tag in FOUND_LANGUAGES]

    def test_a_pack_holds_the_launchers_and_readmes_exactly(self):
        self.assertEqual(self.result, (0, "", ""))
        data = read(self.pack)
        entries = zip_entries(data)
        names = [os.path.basename(path) for path in self.launchers]
        self.assertEqual([info.filename for info, _ in entries], names + self.readme_names())
        for (info, content), path in zip(entries, self.launchers):
            self.assertEqual(content, read(path), info.filename)
        for info, _ in entries:
            with self.subTest(entry=info.filename):
                self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertTrue(info.flag_bits & 0x800, "the name is marked as UTF-8")
                self.assertIn(info.compress_type, (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED))
        # Remade, from other copies of the launchers, the pack has the same bytes.
        again = os.path.join(new_folder(), "again.zip")
        copies = []
        for path in self.launchers:
            copies.append(os.path.join(os.path.dirname(again), os.path.basename(path)))
            shutil.copy(path, copies[-1])
        self.assertEqual(self.make(again, *copies), (0, "", ""))
        self.assertEqual(read(again), data)
        # Other zip readers take it.
        for command in (["unzip", "-t", self.pack], ["7z", "t", self.pack]):
            with self.subTest(reader=command[0]):
                done = subprocess.run(command, capture_output=True, check=False, timeout=60)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with zipfile.ZipFile(self.pack) as archive:
            self.assertIsNone(archive.testzip())

    def test_verify_and_show_read_every_launcher_of_a_pack(self):
        code, out, err = stamp_in({"LC_ALL": "C.UTF-8"}, "--verify", Path(self.pack))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            text_of("en", "verify.genuine", file=os.path.basename(path), release=RELEASE,
                    program="cstrike_win64.exe", options=options)[0]
            for path, (_, options, _) in zip(self.launchers, self.PRESETS)])
        code, out, err = stamp_in({"LC_ALL": "C.UTF-8"}, "--show", Path(self.pack))
        self.assertEqual((code, err), (0, ""))
        blocks = out.split("\n\n")
        self.assertEqual(len(blocks), len(self.launchers), out)
        for block, path, (_, options, description) in zip(blocks, self.launchers, self.PRESETS):
            self.assertEqual(dict(line.split(": ", 1) for line in block.splitlines()), {
                "file": os.path.basename(path), "program": "cstrike_win64.exe",
                "options": options, "description": description, "maker": "Some Clan",
                "version": "2.1.0.0"})

    def test_the_readmes_list_every_launcher_in_their_language(self):
        entries = dict((info.filename, content) for info, content in zip_entries(read(self.pack)))
        for name in self.readme_names():
            language = name.split(".")[1] if name.count(".") == 2 else "en"
            with self.subTest(readme=name):
                data = entries[name]
                self.assertTrue(data.startswith(codecs.BOM_UTF8))
                self.assertNotRegex(data, rb"[^\r]\n", "every line ends with CR LF")
                text = data[len(codecs.BOM_UTF8):].decode("utf-8")
                self.assertIn(text_of(language, "pack-readme.title", maker="Some Clan",
                                      version="2.1.0.0")[0], text)
                for path, (_, options, _) in zip(self.launchers, self.PRESETS):
                    line, english = text_of(language, "pack-readme.line",
                                            launcher=os.path.basename(path),
                                            program="cstrike_win64.exe", options=options)
                    self.assertIn("\r\n  " + line + "\r\n", text)
                    if language != "en":
                        self.assertNotIn(english, text)
                # The line form of the release README in that language.
                template = os.path.join(TRANSLATIONS, "..", "builds",
                                        "README.txt.in" if language == "en"
                                        else f"README.{language}.txt.in")
                with open(template, encoding="utf-8") as file:
                    form = next(line for line in file if "@LAUNCHER@" in line).strip()
                self.assertEqual(form.replace("@LAUNCHER@.exe", "{launcher}").replace(
                    "@PROGRAM@", "{program}").replace("@OPTIONS@", "{options}"),
                    CATALOGUES[language]["pack-readme.line"][1])
                self.assertIn("launcher-maker.html", text)
                # The first launcher's name has a space: the command quotes it.
                self.assertIn(f'stamp-launcher.exe --verify "{os.path.basename(self.launchers[0])}"',
                              text)
                self.assertIn(text_of(language, "pack-readme.what-it-starts")[0].split("\n")[0],
                              text.replace("\r\n", "\n"))
                # Where the tools that check them are: the release archive,
                # by its file name.
                self.assertIn(text_of(language, "pack-readme.tools",
                                      archive=f"run-launchers-{RELEASE}-win32.zip")[0],
                              text.replace("\r\n", "\n"))

    def test_launchers_of_other_makers_are_named_in_the_readme(self):
        pack = os.path.join(new_folder(), "mixed.zip")
        self.assertEqual(self.make(pack, self.launchers[1], EXECUTABLES["run-css"])[0], 0)
        readme = dict((info.filename, content) for info, content in zip_entries(read(pack)))
        text = readme["README.txt"].decode("utf-8-sig")
        line = text_of("en", "pack-readme.line", launcher="run-css.exe", program="hl2.exe",
                       options=MANIFEST["run-css"][0])[0]
        self.assertIn(f"  {line} (by {MAKER}, version {RELEASE})\r\n", text)

    def test_a_link_tells_players_where_to_get_the_tools(self):
        folder = new_folder()
        pack = os.path.join(folder, "linked.zip")
        refused = ("--link takes an address that begins with http:// or https://, in ASCII "
                   "without spaces, up to 200 characters, such as https://example.org/launchers")
        # (link, the line it is refused with, or None when it is taken)
        cases = [("https://example.org/clan", None), ("HTTP://example.org", None),
                 ("https://" + "x" * 192, None),
                 ("https://" + "x" * 193, refused), ("ftp://example.org/tools", refused),
                 ("javascript:alert(1)", refused), ("https://", refused),
                 ("https://example.org/our tools", refused), ("https://пример.рф", refused),
                 ("https://example.org/\x1b[2J", refused), ("", refused)]
        for link, line in cases:
            with self.subTest(link=link):
                code, out, err = stamp_in({"LC_ALL": "C.UTF-8"}, "--pack", Path(pack),
                                          Path(self.launchers[0]), "--link", link)
                if line:
                    self.assertEqual((code, out, err.rstrip("\r\n")), (2, "", f"stamp-launcher: {line}"))
                    self.assertFalse(os.path.exists(pack), "nothing written")
                    continue
                self.assertEqual((code, out, err), (0, "", ""))
                for name, content in zip_entries(read(pack)):
                    if not name.filename.startswith("README"):
                        continue
                    language = (name.filename.split(".")[1] if name.filename.count(".") == 2
                                else "en")
                    self.assertIn(text_of(language, "pack-readme.tools-link",
                                          archive=f"run-launchers-{RELEASE}-win32.zip",
                                          link=link)[0],
                                  content.decode("utf-8-sig").replace("\r\n", "\n"))
                os.remove(pack)
        code, out, err = stamp(Path(EXECUTABLES["run-css"]), Path(os.path.join(folder, "x.exe")),
                               "--link", "https://example.org")
        self.assertEqual((code, out, err.rstrip("\r\n")), (
            2, "", "stamp-launcher: --link gives the address for a pack's README; give it with "
            "--pack"))

    def test_bad_zips_are_refused_with_their_reason(self):
        good = read(self.pack)
        launcher = read(self.launchers[1])
        text = next(s for s in pefile.PE(data=launcher).sections if s.Name.rstrip(b"\0") == b".text")
        changed = bytearray(launcher)
        changed[text.PointerToRawData + 0x20] ^= 0xFF
        stored = zip_of([("run.exe", launcher), ("README.txt", b"readme")], zipfile.ZIP_STORED)
        bomb = zip_of([("run.exe", launcher), ("README.txt", bytes(8 << 20))])
        many = zip_of([(f"README-{index}.txt", b"") for index in range(301)])
        # (case, zip, exit code, what the line says)
        cases = [
            ("a changed launcher inside", zip_of([("run.exe", bytes(changed))]), 1,
             r"^run\.exe: is not a genuine launcher of run-launchers .*: .*\.text"),
            ("a CRC mismatch", stored[:stored.index(b"readme")] + b"README"
             + stored[stored.index(b"readme") + 6:], 2, r"README\.txt does not match its CRC"),
            ("a truncated file", good[:len(good) // 2], 2, r"is not a zip file, or it is cut short"),
            ("a name with ..", zip_of([("../run.exe", launcher)]), 2,
             r'named "\.\./run\.exe", whose path leads out'),
            ("a name with a drive", zip_of([("C:run.exe", launcher)]), 2, r'named "C:run\.exe"'),
            ("a name with a leading slash", zip_of([("/run.exe", launcher)]), 2,
             r'named "/run\.exe"'),
            ("a deflate bomb", patch_headers(bomb, 1, 22, 24, 1000, 4), 2,
             r"README\.txt inflates to more than its stated size of 1000 bytes"),
            ("an entry larger than a launcher may be", patch_headers(bomb, 1, 22, 24, 65 << 20, 4),
             2, r"README\.txt would unpack to 68157440 bytes, more than the 64 MB"),
            ("an encrypted entry", patch_headers(good, 0, 6, 8, 0x801, 2), 2, r"is encrypted"),
            ("another method", patch_headers(good, 0, 8, 10, 12, 2), 2,
             r"compressed with method 12"),
            ("a directory that differs from the local header",
             patch_headers(good, 0, 8, 10, 0, 2)[:30] + good[30:], 2,
             r"central directory does not match the local header or the data of"),
            ("a Zip64 record", good[:good.index(b"PK\x05\x06")]
             + struct.pack("<IIQI", 0x07064B50, 0, 0, 1) + good[good.index(b"PK\x05\x06"):],
             2, r"holds Zip64 records"),
            ("too many entries", many, 2, r"more entries than the 300 that are read"),
            ("no launcher at all", zip_of([("README.txt", b"hello")]), 2, r"holds no launcher"),
            ("an empty zip", zip_of([]), 2, r"holds no launcher"),
        ]
        for case, data, expected_code, expected in cases:
            with self.subTest(case=case):
                folder = new_folder()
                path = write(os.path.join(folder, "pack.zip"), data)
                code, out, err = stamp_in({"LC_ALL": "C.UTF-8"}, "--verify", path)
                self.assertEqual(code, expected_code, (out, err))
                line = out if expected_code == 1 else err
                self.assertEqual(len(line.splitlines()), 1, out + err)
                self.assertRegex(line, expected)
                if expected_code == 2:
                    self.assertEqual(out, "")
                    self.assertTrue(err.startswith(f"stamp-launcher: {tool_path(path)}: "), err)
                self.assertEqual(os.listdir(folder), ["pack.zip"], "nothing is unpacked")

    def test_a_launcher_that_is_not_genuine_is_not_packed(self):
        folder = new_folder()
        launcher = read(self.launchers[0])
        text = next(s for s in pefile.PE(data=launcher).sections if s.Name.rstrip(b"\0") == b".text")
        changed = bytearray(launcher)
        changed[text.PointerToRawData + 0x20] ^= 0xFF
        bad = write(os.path.join(folder, "changed.exe"), bytes(changed))
        target = os.path.join(folder, "pack.zip")
        for case, arguments, expected in [
                ("a changed launcher", [self.launchers[1], bad],
                 r"changed\.exe: is not a genuine launcher .*; do not start it; to make a launcher"),
                ("two of one name", [self.launchers[1], self.launchers[1]],
                 r"two launchers of the pack are named run-css-fullscreen\.exe"),
                ("no launcher", [], r"--pack takes the zip to write and the launchers")]:
            with self.subTest(case=case):
                code, out, err = self.make(target, *arguments)
                self.assertEqual((code, out), (2, ""), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, expected)
                self.assertEqual(sorted(os.listdir(folder)), ["changed.exe"])
        # An existing pack is replaced whole when asked to.
        self.assertEqual(self.make(target, self.launchers[0], self.launchers[1])[0], 0)
        self.assertEqual(stamp_in({"LC_ALL": "C.UTF-8"}, "--pack", Path(target),
                                  Path(self.launchers[1]), "--replace")[0], 0)
        self.assertEqual([data for info, data in zip_entries(read(target))
                          if info.filename.endswith(".exe")], [read(self.launchers[1])])
        self.assertEqual(sorted(os.listdir(folder)), ["changed.exe", "pack.zip"])

    def test_launchers_that_start_a_command_program_are_warned_of(self):
        folder = new_folder()
        launcher = os.path.join(folder, "run.exe")
        pack = os.path.join(folder, "run.zip")
        for language in [tag for tag in ("en", "ru") if tag == "en" or tag in FOUND_LANGUAGES]:
            settings = {"LC_ALL": "C.UTF-8" if language == "en" else LOCALES[language]}
            warning = text_of(language, "command-program", program="PowerShell.exe")[0]
            with self.subTest(language=language):
                code, out, err = stamp_in(settings, Path(EXECUTABLES["run-css"]), Path(launcher),
                                          "--program", "PowerShell.exe", "--options",
                                          "-nop -w hidden -enc AAAA", "--replace")
                self.assertEqual((code, out), (0, ""))
                self.assertEqual(err, "stamp-launcher: " + text_of(
                    language, "warning", warning=f"{tool_path(launcher)}: {warning}")[0] + "\n")
                code, out, err = stamp_in(settings, "--verify", Path(launcher))
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.endswith(
                    text_of(language, "warning", warning=warning)[0] + "\n"), out)
                code, out, err = stamp_in(settings, "--pack", Path(pack), Path(launcher),
                                          Path(self.launchers[1]), "--replace")
                self.assertEqual((code, out), (0, ""))
                self.assertIn(warning, err)
                code, out, err = stamp_in(settings, "--verify", Path(pack))
                lines = out.splitlines()
                self.assertEqual((code, err, len(lines)), (0, "", 2))
                self.assertTrue(lines[0].startswith("run.exe: ") and lines[0].endswith(warning))
                self.assertNotIn(warning, lines[1])


class HostilePackTest(unittest.TestCase):
    """Each zip of tests/stamp/hostile_packs.py, which holds more than
    launchers and READMEs or cannot be read exactly, is refused by --verify,
    --show and --pack with one line that names what is wrong, and nothing is
    written or unpacked."""

    @classmethod
    def setUpClass(cls):
        cls.cases = hostile_packs(read(EXECUTABLES["run-css"]))

    def test_python_refuses_the_damaged_zips_too(self):
        for case, data, _, _, python_refuses in self.cases:
            if not python_refuses:
                continue
            with self.subTest(case=case):
                try:
                    with zipfile.ZipFile(io.BytesIO(data)) as archive:
                        broken = archive.testzip()
                except (zipfile.BadZipFile, EOFError, zlib.error) as error:
                    broken = str(error)
                self.assertIsNotNone(broken)

    def test_verify_show_and_pack_refuse_with_one_line(self):
        for case, data, code, expected, _ in self.cases:
            with self.subTest(case=case):
                folder = new_folder()
                path = write(os.path.join(folder, "pack.zip"), data)
                verified = stamp_in({"LC_ALL": "C.UTF-8"}, "--verify", path)
                shown = stamp_in({"LC_ALL": "C.UTF-8"}, "--show", path)
                packed = stamp_in({"LC_ALL": "C.UTF-8"}, "--pack",
                                  Path(os.path.join(folder, "out.zip")), path)
                # --verify gives the verdict of a pack that holds something
                # else on standard output, and --show on standard error;
                # what cannot be read is refused on standard error by both.
                line = verified[1] if code == 1 else verified[2]
                self.assertEqual(verified[0], code, verified)
                self.assertEqual(verified[1 if code == 2 else 2], "", verified)
                self.assertEqual(shown[:2], (code, ""), shown)
                self.assertEqual(packed[:2], (2, ""), packed)
                for output in (line, shown[2], packed[2]):
                    self.assertRegex(assert_one_clean_line(self, output), expected)
                prefix = "" if code == 1 else "stamp-launcher: "
                self.assertTrue(line.startswith(f"{prefix}{tool_path(path)}: "), line)
                self.assertEqual(shown[2], "stamp-launcher: " + line.removeprefix(prefix))
                self.assertEqual(packed[2], shown[2])
                self.assertEqual(os.listdir(folder), ["pack.zip"], "nothing is written")


@unittest.skipUnless(os.environ.get("STAMP_REBUILD_SOURCE"), "needs the project's source")
class ElsewhereTest(unittest.TestCase):
    """A launcher defined with add_launcher, in a build with another maker,
    has the bytes of run-css.exe stamped with its settings."""

    OPTIONS, DESCRIPTION, MAKER = "-novid -console +exec lan.cfg", "LAN Party", "Another Maker Ltd."
    PROGRAM = "bin/win64/left4dead2.exe"

    def test_defined_variant_and_maker_equal_stamped_ones(self):
        source = os.environ["STAMP_REBUILD_SOURCE"]
        folder = new_folder()
        copy = os.path.join(folder, "source")
        shutil.copytree(source, copy, ignore=shutil.ignore_patterns("build", "dist", ".git"))
        with open(os.path.join(copy, "builds", "CMakeLists.txt"), "a", encoding="ascii") as file:
            file.write(f'add_launcher(run-lan OPTIONS "{self.OPTIONS}" '
                       f'DESCRIPTION "{self.DESCRIPTION}" PROGRAM "{self.PROGRAM}")\n')
        build = os.path.join(folder, "build")
        subprocess.run(["cmake", "-S", copy, "-B", build,
                        f"-DCMAKE_TOOLCHAIN_FILE={copy}/cmake/mingw-i686.cmake",
                        "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                        f"-DMAKER_NAME={self.MAKER}"], check=True, capture_output=True)
        subprocess.run(["cmake", "--build", build, "--target", "run-lan", "run-css", "-j", "4"],
                       check=True, capture_output=True)
        css = Path(EXECUTABLES["run-css"])
        variant = os.path.join(folder, "run-lan.exe")
        code, _, err = stamp(css, Path(variant), "--options", self.OPTIONS,
                             "--description", self.DESCRIPTION, "--maker", self.MAKER,
                             "--program", self.PROGRAM)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(read(variant), read(os.path.join(build, "builds", "run-lan.exe")))
        maker_only = os.path.join(folder, "run-css.exe")
        self.assertEqual(stamp(css, Path(maker_only), "--maker", self.MAKER)[0], 0)
        self.assertEqual(read(maker_only), read(os.path.join(build, "builds", "run-css.exe")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
