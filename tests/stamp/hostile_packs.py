"""Packs as a hostile maker, or a damaged download, gives them: one table
that tests/stamp/check_stamp.py drives through --verify, --show and --pack,
and tests/web/check_page.py through the page.

Each case is (name, zip bytes, exit code of --verify, what its line says as
a regular expression, whether Python's zipfile refuses it too). Exit 1 is a
zip that holds something else than launchers and READMEs, 2 one that cannot
be read."""

import struct
import zlib

UTF8_FLAG = 0x800


def raw_entry(name, data, **fields):
    """An entry for raw_zip: its name and what it unpacks to; fields may
    give packed (deflated data), crc, flags, central_extra, local_extra."""
    return dict({"name": name, "data": data, "packed": None, "crc": zlib.crc32(data),
                 "flags": UTF8_FLAG, "central_extra": b"", "local_extra": b""}, **fields)


def raw_zip(entries, before_first=b"", after_directory=b""):
    """A zip written field by field, as zip programs that no reader checks
    may write it."""
    out, directory = bytearray(before_first), bytearray()
    for entry in entries:
        name = entry["name"].encode("utf-8") if isinstance(entry["name"], str) else entry["name"]
        packed = entry["data"] if entry["packed"] is None else entry["packed"]
        shared = struct.pack("<HHHIIIIH", 20, entry["flags"], 0 if entry["packed"] is None else 8,
                             0, entry["crc"], len(packed), len(entry["data"]), len(name))
        offset = len(out)
        out += (struct.pack("<I", 0x04034B50) + shared + struct.pack("<H", len(entry["local_extra"]))
                + name + entry["local_extra"] + packed)
        directory += (struct.pack("<IH", 0x02014B50, 20) + shared
                      + struct.pack("<HHHHII", len(entry["central_extra"]), 0, 0, 0, 0, offset)
                      + name + entry["central_extra"])
    directory += after_directory
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                      len(out), 0)
    return bytes(out + directory + end)


def deflated(data):
    squeezer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return squeezer.compress(data) + squeezer.flush()


def hostile_packs(launcher):
    """The table, around launcher, the bytes of a genuine launcher."""
    genuine = raw_entry("run.exe", launcher)
    holds_else = r'holds "{}", which is neither a launcher \(\.exe\) nor a README.*; do not unpack'
    windows_name = r'named "{}", which Windows would unpack under another name.*; do not unpack'
    same_file = r'named "{}", which Windows would unpack as the file or folder of an earlier entry'
    stray = r"holds bytes at offset \d+ that belong to no entry.*; do not unpack this zip$"
    # Deflated by zlib, its last byte is zero: it holds the end of the last
    # match and the end code, which a reader that pads the data with zeros
    # finds there still; Python's zipfile misses the match.
    readme = b"Read me\r\n" + b"A" * 20
    return [
        ("a DLL beside the launcher",
         raw_zip([genuine, raw_entry("version.dll", b"MZ" + bytes(200))]), 1,
         holds_else.format(r"version\.dll"), False),
        ("a script", raw_zip([genuine, raw_entry("start.bat", b"start calc\r\n")]), 1,
         holds_else.format(r"start\.bat"), False),
        ("a folder's entry", raw_zip([raw_entry("docs/", b""), genuine]), 1,
         holds_else.format("docs/"), False),
        ("a README of another form", raw_zip([genuine, raw_entry("README.md", b"# Read me")]), 1,
         holds_else.format(r"README\.md"), False),
        ("a trailing dot", raw_zip([raw_entry("run.exe.", launcher)]), 2,
         windows_name.format(r"run\.exe\."), False),
        ("a trailing space", raw_zip([genuine, raw_entry("run.exe ", launcher)]), 2,
         windows_name.format(r"run\.exe "), False),
        ("a backslash for a slash",
         raw_zip([raw_entry("sub/run.exe", launcher), raw_entry("sub\\run.exe", launcher)]), 2,
         windows_name.format(r"sub\\run\.exe"), False),
        ("a dot part", raw_zip([genuine, raw_entry("./run.exe", launcher)]), 2,
         windows_name.format(r"\./run\.exe"), False),
        ("an empty part",
         raw_zip([raw_entry("a/b.exe", launcher), raw_entry("a//b.exe", launcher)]), 2,
         windows_name.format(r"a//b\.exe"), False),
        ("a device name", raw_zip([genuine, raw_entry("nul.txt", b"")]), 2,
         windows_name.format(r"nul\.txt"), False),
        ("a short name of another entry",
         raw_zip([raw_entry("run-css.exe", launcher), raw_entry("RUN-CS~1.EXE", launcher)]), 2,
         windows_name.format(r"RUN-CS~1\.EXE"), False),
        ("two names for one file in two cases",
         raw_zip([raw_entry("Ärger.exe", launcher), raw_entry("ärger.exe", launcher)]), 2,
         same_file.format(r"ärger\.exe"), False),
        ("a Unicode Path field",
         raw_zip([genuine, raw_entry("notes.txt", b"notes", central_extra=struct.pack(
             "<HHB", 0x7075, 1 + 4 + 8, 1) + struct.pack("<I", zlib.crc32(b"notes.txt"))
             + b"evil.exe")]), 2,
         r'named "notes\.txt" with a second name in a Unicode Path field.*; do not unpack', False),
        ("a name that is not marked as UTF-8",
         raw_zip([raw_entry("Запуск.exe", launcher, flags=0)]), 2,
         r"not ASCII and not marked as UTF-8.*; do not unpack", False),
        ("an entry that the directory leaves out",
         raw_zip([genuine], before_first=raw_zip([raw_entry("version.dll", b"MZ")])[:30 + 11 + 2]),
         2, stray, False),
        ("a deflate stream cut by its last byte",
         raw_zip([raw_entry("README.txt", readme, packed=deflated(readme)[:-1])]), 2,
         r"the data of README\.txt cannot be unpacked to its stated size", True),
        # A block of the reserved type, which the decoder refuses without
        # saying why: the tool once took the want of a reason for a crash.
        ("a deflate block of the reserved type",
         raw_zip([raw_entry("README.txt", readme, packed=b"\x07")]), 2,
         r"the data of README\.txt cannot be unpacked to its stated size", True),
        ("a folder's entry with data and a wrong CRC",
         raw_zip([raw_entry("dir/", b"not a folder", crc=0x1234), genuine]), 2,
         r"the data of dir/ does not match its CRC", True),
        ("forty bytes after the last directory record",
         raw_zip([genuine], after_directory=b"J" * 40), 2, stray, True),
    ]
