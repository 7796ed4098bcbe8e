"""The form in which Windows reads a PNG image inside an icon, checked from
its bytes for the tests of the tool, stamp-launcher.exe and the page alike."""

import struct
import zlib


def windows_form_problems(png):
    """What keeps a 256-pixel image from the form that Windows reads inside
    an icon, read from its bytes: a PNG of 256 x 256, 8 bits a sample, RGBA
    (colour type 6), not interlaced, of IHDR, IDAT and IEND alone, each with
    its CRC, whose zlib stream is whole and gives each row after a filter
    type of 0 to 4. An empty list when it keeps the form."""
    if not png.startswith(b"\x89PNG\r\n\x1a\n"):
        return ["not a PNG"]
    problems, kinds, stream, at = [], [], b"", 8
    while at + 12 <= len(png):
        length, kind = struct.unpack_from(">I4s", png, at)
        data = png[at + 8:at + 8 + length]
        if struct.unpack_from(">I", png, at + 8 + length)[0] != zlib.crc32(kind + data):
            problems.append(f"the CRC of {kind!r}")
        kinds.append(kind)
        stream += data if kind == b"IDAT" else b""
        at += 12 + length
    if at != len(png):
        problems.append("bytes after the last chunk")
    if (kinds[:1], kinds[-1:], set(kinds[1:-1])) != ([b"IHDR"], [b"IEND"], {b"IDAT"}):
        problems.append(f"chunks {kinds}")
    width, height, depth, colour, compression, filtering, interlace = struct.unpack_from(
        ">IIBBBBB", png, 16)
    if (width, height, depth, colour, compression, filtering, interlace) != (256, 256, 8, 6, 0,
                                                                              0, 0):
        problems.append(f"{width}x{height}, {depth} bits, colour type {colour}, "
                        f"interlace {interlace}")
    unpacker = zlib.decompressobj()
    try:
        rows = unpacker.decompress(stream)
    except zlib.error as error:
        return problems + [f"its zlib stream: {error}"]
    if not unpacker.eof or unpacker.unused_data:
        problems.append("its zlib stream is not whole")
    if len(rows) != 256 * 1025 or any(rows[row * 1025] > 4 for row in range(256)):
        problems.append("its rows")
    return problems
