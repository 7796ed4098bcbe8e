"""Signed and changed launchers for the tests. Signing is Authenticode's,
with Debian's osslsigncode and a throwaway certificate that openssl makes as
the test runs; no key is ever kept in the project."""

import os
import re
import struct
import subprocess

import pefile


class Signer:
    """A self-signed code-signing certificate and its key, in folder."""

    def __init__(self, folder):
        os.makedirs(folder, exist_ok=True)
        self.key = os.path.join(folder, "throwaway-key.pem")
        self.certificate = os.path.join(folder, "throwaway-certificate.pem")
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=run-launchers test signer", "-addext", "extendedKeyUsage=codeSigning",
             "-keyout", self.key, "-out", self.certificate],
            check=True, capture_output=True)

    def sign(self, source, target, description="run-launchers test"):
        subprocess.run(
            ["osslsigncode", "sign", "-certs", self.certificate, "-key", self.key,
             "-n", description, "-in", source, "-out", target],
            check=True, capture_output=True)
        return target

    def verify(self, path):
        """(whether osslsigncode's verification passes, what it printed)."""
        done = subprocess.run(
            ["osslsigncode", "verify", "-CAfile", self.certificate, "-in", path],
            capture_output=True, text=True, check=False)
        return done.returncode == 0, done.stdout + done.stderr


def flipped(data, offset):
    changed = bytearray(data)
    changed[offset] ^= 0xFF
    return bytes(changed)


def security_entry_offset(pe):
    return pe.OPTIONAL_HEADER.get_file_offset() + 96 + 8 * 4


def changed_launchers(launcher, signer, folder):
    """Launchers changed after they were made from launcher, with a pattern of
    what their verdict must say after "is not a genuine launcher of
    run-launchers A.B.C.D: ": [(case, bytes, pattern)]."""
    with open(launcher, "rb") as file:
        css = file.read()
    pe = pefile.PE(data=css)
    text = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".text")
    imports = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[1].VirtualAddress)
    resources = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress)
    # The file header's time stamp, and each directory's time stamp field:
    # bytes that no reader needs, so the file still reads as a launcher.
    header = pe.FILE_HEADER.get_file_offset() + 4
    signed = signer.sign(launcher, os.path.join(folder, "signed.exe"))
    with open(signed, "rb") as file:
        signed_bytes = file.read()
    # Bytes that the security entry names but that are no certificate table.
    entry = security_entry_offset(pe)
    no_table = bytearray(css + b"\0" * 8 + b"not a signature!")
    no_table[entry:entry + 8] = struct.pack("<II", len(css), 24)
    entry_changed = next(at for at in range(entry, entry + 8) if no_table[at] != css[at])
    cases = [
        ("a byte of .text", flipped(css, text.PointerToRawData + 0x20),
         rf"its section \.text differs, first at offset 0x{text.PointerToRawData + 0x20:X}"),
        ("a byte of the import table", flipped(css, imports + 4),
         rf"its import table differs, first at offset 0x{imports + 4:X}"),
        ("a header field", flipped(css, header),
         rf"its headers differ, first at offset 0x{header:X}"),
        ("the resource tree outside the slots", flipped(css, resources + 4),
         rf"its resources differ outside the settings and the icon images, "
         rf"first at offset 0x{resources + 4:X}"),
        ("bytes appended", css + b"payload",
         rf"7 bytes are appended after its end, first at offset 0x{len(css):X}"),
        ("bytes after a signature", signed_bytes + b"abc",
         rf"3 bytes follow its signature, first at offset 0x{len(signed_bytes):X}"),
        ("a security entry naming no signature", bytes(no_table),
         rf"its headers differ, first at offset 0x{entry_changed:X}"),
    ]
    return cases


def changed_large_launchers(made):
    """A launcher with a 256-pixel image changed where only its genuine
    bytes tell: [(case, bytes, first offset, last offset)], the verdict's
    offset lying between them. A PNG chunk whose check value is wrong is
    told from the first byte that the value covers, its type."""
    pe = pefile.PE(data=made)
    group_type = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 14)
    group_data = group_type.directory.entries[0].directory.entries[0].data.struct
    group = pe.get_offset_from_rva(group_data.OffsetToData)
    count = struct.unpack_from("<H", made, group + 4)[0]
    ninth = group + 6 + 14 * (count - 1)
    icon_id = struct.unpack_from("<H", made, ninth + 12)[0]
    icon_type = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == 3)
    icon = next(e for e in icon_type.directory.entries if e.id == icon_id)
    language = icon.directory.entries[0]
    png = pe.get_offset_from_rva(language.data.struct.OffsetToData)
    size = language.data.struct.Size
    data_entry = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress) \
        + language.struct.OffsetToData
    pixels = png + 8 + 25 + 8 + size // 4  # within the data chunk
    crc = png + size - 4  # IEND's check value, which no decoder needs
    end_type = crc - 4
    return [
        ("a byte of the PNG's pixels", flipped(made, pixels), png, pixels),
        ("the PNG's last byte", flipped(made, crc), end_type, end_type),
        ("its directory entry's planes", flipped(made, ninth + 4), ninth + 4, ninth + 4),
        ("the group's reserved field", flipped(made, group), group, group),
        ("the tree's code page of the PNG", flipped(made, data_entry + 8), data_entry + 8,
         data_entry + 8),
    ]


def sections_of(data):
    """The section table: [(name, virtual size, address, raw size, raw offset)]."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count, optional_size = struct.unpack_from("<H", data, pe + 6)[0], \
        struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    return [(bytes(data[at:at + 8]).rstrip(b"\0"),) + struct.unpack_from("<IIII", data, at + 8)
            for at in (table + 40 * index for index in range(count))]


def with_slots(launcher, options=None, program=None):
    """The launcher with its option or program slot written by hand, as no
    stamp would write it: the bytes as given, zeros after them."""
    data = bytearray(launcher)
    slots = next(s[4] for s in sections_of(data) if s[0] == b".options")
    if options is not None:
        data[slots:slots + 256] = options.ljust(256, b"\0")
    if program is not None:
        data[slots + 256:slots + 320] = program.ljust(64, b"\0")
    return bytes(data)


def with_version_text(launcher, old, new, width):
    """The launcher with the version block's text old, padded to width,
    written as new by hand; new may hold a lone surrogate, which no UTF-8
    holds."""
    def padded(text):
        units = text.encode("utf-16-le", "surrogatepass")
        return units + " ".encode("utf-16-le") * (width - len(units) // 2)
    data = bytearray(launcher)
    at = data.index(padded(old) + b"\0\0")
    data[at:at + 2 * width] = padded(new)
    return bytes(data)


def with_new_resource_tree(launcher, change):
    """The launcher with its resource tree copied into a new last section,
    the resource directory entry pointing there, after change(tree) has
    changed or grown the copy; the data entries still point at the data
    where it was."""
    data = bytearray(launcher)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    section_alignment, file_alignment = struct.unpack_from("<II", data, optional + 32)
    resource_entry = optional + 96 + 8 * 2
    rva = struct.unpack_from("<I", data, resource_entry)[0]
    sections = sections_of(data)
    source = next(s for s in sections if s[2] == rva)
    tree = bytearray(data[source[4]:source[4] + source[3]])
    change(tree)
    address = max(s[2] + s[1] for s in sections)
    address = (address + section_alignment - 1) // section_alignment * section_alignment
    raw = (len(data) + file_alignment - 1) // file_alignment * file_alignment
    header = optional + struct.unpack_from("<H", data, pe + 20)[0] + 40 * len(sections)
    if header + 40 > min(s[4] for s in sections):
        raise ValueError("no room for another section header")
    raw_size = (len(tree) + file_alignment - 1) // file_alignment * file_alignment
    data[header:header + 40] = struct.pack("<8sIIIIIIHHI", b".tree", len(tree), address,
                                           raw_size, raw, 0, 0, 0, 0, 0x40000040)
    struct.pack_into("<H", data, pe + 6, len(sections) + 1)
    struct.pack_into("<I", data, optional + 56,
                     (address + len(tree) + section_alignment - 1) // section_alignment
                     * section_alignment)
    struct.pack_into("<II", data, resource_entry, address, len(tree))
    data += b"\0" * (raw - len(data)) + tree + b"\0" * (raw_size - len(tree))
    return bytes(data)


def directory_entries(tree, offset):
    """The entries (key, target) of the resource directory at offset."""
    named, numbered = struct.unpack_from("<HH", tree, offset + 12)
    return [struct.unpack_from("<II", tree, offset + 16 + 8 * index)
            for index in range(named + numbered)]


def named_entry_bomb(launcher, entries=4093, length=65535):
    """The launcher with entries named entries before MAINICON in its icon
    groups' directory, every one pointing at one name of length units: each
    lookup of MAINICON passes them all."""
    def change(tree):
        name = len(tree)
        tree += struct.pack("<H", length) + "A".encode("utf-16-le") * length
        tree += b"\0" * (-len(tree) % 4)
        root = directory_entries(tree, 0)
        index, (key, groups) = next((i, e) for i, e in enumerate(root) if e[0] == 14)
        main_icon = directory_entries(tree, groups & 0x7FFFFFFF)[0]
        directory = len(tree)
        tree += struct.pack("<IIHHHH", 0, 0, 0, 0, entries + 1, 0)
        tree += struct.pack("<II", 0x80000000 | name, main_icon[1]) * entries
        tree += struct.pack("<II", *main_icon)
        struct.pack_into("<II", tree, 16 + 8 * index, key, 0x80000000 | directory)
    return with_new_resource_tree(launcher, change)


def hostile_launchers(launcher, maker, description, version):
    """Launchers that a hostile maker wrote by hand from launcher, whose
    maker, description and file version (A.B.C.D) are given, with a pattern
    of what their verdict says after "is not a genuine launcher of
    run-launchers A.B.C.D: ": [(case, bytes, pattern)]. Each keeps the code
    and the layout of launcher; only its settings or its tree changed."""
    refused = "it holds a setting that no launcher is made with: "
    return [
        ("cmd with /c start calc", with_slots(launcher, b"/c start calc", b"cmd"),
         refused + r'--program: the value "cmd" is not the name of a program'),
        ("cmd.exe by its full path and a trailing dot",
         with_slots(launcher, b"/c start calc", b"C:\\Windows\\System32\\cmd.exe."),
         refused + r'--program: the value "C:\\Windows\\System32\\cmd\.exe\." names a drive'),
        ("cmd.exe with a trailing dot", with_slots(launcher, b"/c start calc", b"cmd.exe."),
         refused + r'--program: the value "cmd\.exe\." is not the name of a program'),
        ("a batch file", with_slots(launcher, program=b"run.bat"),
         refused + r'--program: the value "run\.bat" is not the name of a program'),
        ("a network path", with_slots(launcher, program=b"\\\\203.0.113.9\\share\\x.exe"),
         refused + r'--program: the value "\\\\203\.0\.113\.9\\share\\x\.exe" begins with a '
         r"backslash"),
        ("a network path with slashes",
         with_slots(launcher, program=b"//203.0.113.9/share/x.exe"),
         refused + r'--program: the value "//203\.0\.113\.9/share/x\.exe" begins with a '
         r"backslash"),
        ("a program above the launcher's folder", with_slots(launcher, program=b"..\\..\\x.exe"),
         refused + r"--program: the value .* goes up out of the launcher's folder with \.\."),
        ("options that hide their end from a terminal",
         with_slots(launcher, options=b"-game cstrike \x1b[8m+exec evil.cfg"),
         refused + r"--options: the value .* holds the control character U\+001B"),
        ("options that are not ASCII", with_slots(launcher, options="-name Ärger".encode()),
         refused + r"--options: the value .* which is not ASCII"),
        ("a description with an escape",
         with_version_text(launcher, description, "Run \x1b[2JCSS", 60),
         refused + r"--description: the value .* holds the control character U\+001B"),
        ("a maker with a lone surrogate",
         with_version_text(launcher, maker, "Clan \ud83d", 60),
         refused + r"--maker: the value .* holds U\+D83D, one half of a surrogate pair"),
        ("a copyright that is not the maker",
         with_version_text(launcher, maker, "Valve Corporation", 100),
         rf'its Copyright "Valve Corporation" differs from its Company "{re.escape(maker)}"'),
        ("a FileVersion text that is not the file version",
         with_version_text(launcher, version, "9.9.9.9", 20),
         r'the FileVersion text of its version block, "9\.9\.9\.9", differs from its File '
         rf"version {re.escape(version)}"),
        ("the named-entry bomb", named_entry_bomb(launcher),
         r"its headers differ, first at offset 0x[0-9A-F]+"),
    ]
