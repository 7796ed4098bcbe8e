"""Signed and changed launchers for the tests. Signing is Authenticode's,
with Debian's osslsigncode and a throwaway certificate that openssl makes as
the test runs; no key is ever kept in the project."""

import os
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
