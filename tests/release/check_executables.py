#!/usr/bin/env python3
"""Reads the built launchers as Windows does and checks what they carry.

Usage: check_executables.py MANIFEST MAKER_NAME EXECUTABLE...

MANIFEST lists one launcher a line: name, option string, description and
program, separated by tabs. Uses Debian's python3-pefile, plus a walk of the raw
version block of its own for the order and width of the entries.
"""

import os
import struct
import sys
import unittest

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
LANGUAGE_NEUTRAL, US_ENGLISH = 0x0000, 0x0409
SIZE_LIMIT = 33 * 1024
# The option string's slot: 255 characters and the zero byte; the program's
# file name follows it in a slot of 63 characters and the zero byte.
OPTIONS_ROOM = 256
PROGRAM_ROOM = 64

# Every function that a launcher imports. The platform calls are the
# launcher's own; from msvcrt come the C heap and what the compiler emits for
# copying and measuring texts. A new import is a deliberate change here.
IMPORTS = {
    "kernel32.dll": {"GetCommandLineA", "GetModuleFileNameA", "SetCurrentDirectoryA",
                     "ExitProcess"},
    "user32.dll": {"CharNextA"},
    "shell32.dll": {"ShellExecuteA"},
    "msvcrt.dll": {"malloc", "free", "memmove", "strlen"},
}

# Sections that only the C runtime's start-up, static constructors and
# destructors, thread-local storage or unwinding tables bring.
START_UP_SECTIONS = {".CRT", ".tls", ".ctors", ".dtors", ".init", ".fini", ".eh_frame",
                     ".eh_fram", ".pdata", ".xdata"}
IMAGE_DIRECTORY_ENTRY_TLS = 9
# MinGW's linker script puts the lists of static constructors and destructors
# into the code, each between a -1 and a 0 word; with none of either, the two
# lists are these four words in a row. Nothing would run a constructor, since
# no start-up runs.
EMPTY_CONSTRUCTOR_LISTS = struct.pack("<iiii", -1, 0, -1, 0)

# The deliverables whose settings are fixed; a launcher added beside them is
# checked against its own line of the manifest only.
KNOWN_LAUNCHERS = {
    "run-css": ("-game cstrike -appid 240", "Run CSS", "hl2.exe"),
    "run-fullscreen": ("-game cstrike -fullscreen -appid 240", "Run Full Screen", "hl2.exe"),
    "run-windowed-noborder": ("-game cstrike -appid 240 -windowed -noborder",
                              "Run Windowed No Border", "hl2.exe"),
}

# (width and height, bits per pixel), in the order of the icon group.
ICON_IMAGES = [(48, 32), (32, 32), (24, 32), (16, 32), (48, 8), (32, 8), (24, 8), (16, 8)]

MANIFEST, MAKER_NAME, EXECUTABLES = None, None, []


def read_manifest(path):
    """name -> (options, description, program)"""
    launchers = {}
    with open(path, encoding="ascii") as manifest:
        for line in manifest:
            name, options, description, program = line.rstrip("\n").split("\t")
            launchers[name] = (options, description, program)
    return launchers


def resource_entries(pe):
    """(type, name or id, language, bytes) for every resource."""
    entries = []
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name_entry in type_entry.directory.entries:
            name = str(name_entry.name) if name_entry.name is not None else name_entry.id
            for language_entry in name_entry.directory.entries:
                data = language_entry.data.struct
                blob = pe.get_data(data.OffsetToData, data.Size)
                entries.append((type_entry.id, name, language_entry.id, blob))
    return entries


def walk_version_node(blob, offset):
    """One node of a version block: (key, value type, value length, value
    bytes, children, end offset)."""
    length, value_length, value_type = struct.unpack_from("<HHH", blob, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[key_start:key_end].decode("utf-16-le")
    position = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = blob[position:position + value_bytes]
    position = (position + value_bytes + 3) & ~3
    children = []
    while position < end:
        child = walk_version_node(blob, position)
        children.append(child)
        position = (child[-1] + 3) & ~3
    return key, value_type, value_length, value, children, end


class ExecutableTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        settings = read_manifest(MANIFEST)
        cls.launchers = []
        for path in EXECUTABLES:
            name = os.path.splitext(os.path.basename(path))[0]
            with open(path, "rb") as executable:
                raw = executable.read()
            cls.launchers.append((name, settings.get(name), raw, pefile.PE(data=raw)))

    def test_every_launcher_is_in_the_manifest(self):
        for name, settings, _, _ in self.launchers:
            with self.subTest(launcher=name):
                self.assertIsNotNone(settings)

    def test_known_launchers_are_built_with_their_settings(self):
        launchers = read_manifest(MANIFEST)
        built = {os.path.splitext(os.path.basename(path))[0] for path in EXECUTABLES}
        for name, settings in KNOWN_LAUNCHERS.items():
            with self.subTest(launcher=name):
                self.assertEqual(launchers.get(name), settings)
                self.assertIn(name, built)

    def test_kind_machine_flags_and_size(self):
        for name, _, raw, pe in self.launchers:
            with self.subTest(launcher=name):
                self.assertEqual(pe.FILE_HEADER.Machine, 0x14C, "x86")
                self.assertEqual(pe.OPTIONAL_HEADER.Magic, 0x10B, "PE32")
                self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, 2, "Windows GUI")
                self.assertTrue(pe.FILE_HEADER.Characteristics & 0x0002, "executable image")
                self.assertFalse(pe.FILE_HEADER.Characteristics & 0x2000, "not a DLL")
                self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & 0x0040, "ASLR")
                self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & 0x0100, "DEP")
                self.assertLessEqual(len(raw), SIZE_LIMIT)

    def test_no_exception_machinery_is_linked_in(self):
        # A static build that pulls in operator new, std::string or a throw
        # carries libstdc++'s terminate handler and its messages.
        for name, _, raw, _ in self.launchers:
            with self.subTest(launcher=name):
                for trace in (b"terminate called", b"std::bad_alloc", b"basic_string"):
                    self.assertNotIn(trace, raw)

    def test_imports_exactly_the_platform_calls_and_the_c_heap(self):
        for name, _, _, pe in self.launchers:
            with self.subTest(launcher=name):
                imported = {}
                for entry in pe.DIRECTORY_ENTRY_IMPORT:
                    functions = imported.setdefault(entry.dll.decode().lower(), set())
                    for function in entry.imports:
                        self.assertIsNotNone(function.name, "imported by name, not ordinal")
                        functions.add(function.name.decode())
                self.assertEqual(imported, IMPORTS)
                self.assertFalse(hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))

    def test_sections_and_the_two_slots(self):
        for name, (options, _, program), raw, pe in self.launchers:
            with self.subTest(launcher=name):
                self.assertEqual([section.Name.rstrip(b"\0") for section in pe.sections],
                                 [b".text", b".rdata", b".options", b".idata", b".rsrc", b".reloc"])
                slots = next(section for section in pe.sections if section.Name == b".options")
                self.assertEqual(slots.Misc_VirtualSize, OPTIONS_ROOM + PROGRAM_ROOM,
                                 "the option slot and the program slot, nothing else")
                self.assertEqual(slots.Characteristics, 0x40000040, "initialised read-only data")
                start = slots.PointerToRawData
                self.assertEqual(raw[start:start + OPTIONS_ROOM],
                                 options.encode().ljust(OPTIONS_ROOM, b"\0"))
                self.assertEqual(raw[start + OPTIONS_ROOM:start + OPTIONS_ROOM + PROGRAM_ROOM],
                                 program.encode().ljust(PROGRAM_ROOM, b"\0"))
                # A second copy of the name, such as a literal in .rdata, would
                # be what starts when a tool rewrites the slot.
                self.assertEqual(raw.lower().count(program.lower().encode() + b"\0"), 1,
                                 "the program is named in its slot only")
                self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())

    def test_nothing_needs_the_c_runtime_start_up(self):
        for name, _, _, pe in self.launchers:
            with self.subTest(launcher=name):
                sections = {section.Name.rstrip(b"\0").decode() for section in pe.sections}
                self.assertEqual(sections & START_UP_SECTIONS, set())
                tls = pe.OPTIONAL_HEADER.DATA_DIRECTORY[IMAGE_DIRECTORY_ENTRY_TLS]
                self.assertEqual((tls.VirtualAddress, tls.Size), (0, 0), "no TLS directory")
                text = next(section for section in pe.sections if section.Name.startswith(b".text"))
                self.assertEqual(text.get_data().count(EMPTY_CONSTRUCTOR_LISTS), 1,
                                 "no static constructors or destructors")
                entry = pe.OPTIONAL_HEADER.AddressOfEntryPoint
                self.assertTrue(text.VirtualAddress <= entry < text.VirtualAddress
                                + text.Misc_VirtualSize, "the process starts in the code")

    def test_no_build_path_or_time_in_the_file(self):
        source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        for name, _, raw, pe in self.launchers:
            with self.subTest(launcher=name):
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)
                self.assertEqual(pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp, 0)
                self.assertNotIn(source.encode(), raw)

    def test_resources_are_the_icon_and_the_version_block_only(self):
        for name, _, _, pe in self.launchers:
            with self.subTest(launcher=name):
                found = {(kind, entry_name, language)
                         for kind, entry_name, language, _ in resource_entries(pe)}
                expected = {(RT_ICON, index, LANGUAGE_NEUTRAL) for index in range(1, 9)}
                expected |= {(RT_GROUP_ICON, "MAINICON", LANGUAGE_NEUTRAL),
                             (RT_VERSION, 1, US_ENGLISH)}
                self.assertEqual(found, expected)

    def test_icon_group_holds_eight_uncompressed_bitmaps_with_masks(self):
        for name, _, _, pe in self.launchers:
            with self.subTest(launcher=name):
                entries = resource_entries(pe)
                group = next(blob for kind, _, _, blob in entries if kind == RT_GROUP_ICON)
                icons = {entry_name: blob for kind, entry_name, _, blob in entries
                         if kind == RT_ICON}
                reserved, kind, count = struct.unpack_from("<HHH", group, 0)
                self.assertEqual((reserved, kind, count), (0, 1, 8))
                for order, (size, bits) in enumerate(ICON_IMAGES):
                    with self.subTest(image=order + 1):
                        (width, height, colours, _, planes, bit_count, byte_count,
                         icon_id) = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * order)
                        self.assertEqual((width, height, planes, bit_count), (size, size, 1, bits))
                        self.assertEqual(colours, 0, "256 colours and true colour both read 0")
                        image = icons[icon_id]
                        self.assertEqual(len(image), byte_count)
                        self.assertNotEqual(image[:4], b"\x89PNG")
                        (header_size, dib_width, dib_height, dib_planes, dib_bits,
                         compression) = struct.unpack_from("<IiiHHI", image, 0)
                        self.assertEqual(header_size, 40)
                        self.assertEqual((dib_width, dib_height), (size, 2 * size))
                        self.assertEqual((dib_planes, dib_bits, compression), (1, bits, 0))
                        palette = 4 * 256 if bits == 8 else 0
                        colour_rows = ((size * bits + 31) // 32 * 4) * size
                        mask_rows = ((size + 31) // 32 * 4) * size
                        self.assertEqual(len(image), 40 + palette + colour_rows + mask_rows,
                                         "colour bitmap followed by its one-bit mask")

    def test_version_block_through_pefile(self):
        for name, (_, description, _), _, pe in self.launchers:
            with self.subTest(launcher=name):
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual(fixed.Signature, 0xFEEF04BD)
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x00000002))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0, 0))
                self.assertEqual((fixed.FileFlagsMask, fixed.FileFlags), (0x3F, 0))
                self.assertEqual((fixed.FileOS, fixed.FileType, fixed.FileSubtype), (0x4, 0x1, 0))
                self.assertEqual((fixed.FileDateMS, fixed.FileDateLS), (0, 0))
                string_tables = [info for infos in pe.FileInfo for info in infos
                                 if info.Key == b"StringFileInfo"]
                self.assertEqual(len(string_tables), 1)
                tables = string_tables[0].StringTable
                self.assertEqual([table.LangID for table in tables], [b"040904e4"])
                self.assertEqual(tables[0].entries, {
                    b"Comments": b"Created with Quorvane Creator",
                    b"CompanyName": MAKER_NAME.ljust(60).encode(),
                    b"FileDescription": description.ljust(60).encode(),
                    b"FileVersion": b"1.0.0.2" + b" " * 13,
                    b"LegalCopyright": MAKER_NAME.ljust(100).encode(),
                })
                variables = [var.entry for infos in pe.FileInfo for info in infos
                             if info.Key == b"VarFileInfo" for var in info.Var]
                self.assertEqual(variables, [{b"Translation": "0x0409 0x04e4"}])

    def test_raw_version_block_order_and_widths(self):
        for name, (_, description, _), _, pe in self.launchers:
            with self.subTest(launcher=name):
                blob = next(blob for kind, _, _, blob in resource_entries(pe) if kind == RT_VERSION)
                key, _, fixed_length, _, children, end = walk_version_node(blob, 0)
                self.assertEqual((key, fixed_length, end), ("VS_VERSION_INFO", 52, len(blob)))
                self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])
                tables = children[0][4]
                self.assertEqual([table[0] for table in tables], ["040904e4"])
                strings = [(child[0], child[1], child[2], child[3].decode("utf-16-le"))
                           for child in tables[0][4]]
                expected = [
                    ("Comments", "Created with Quorvane Creator"),
                    ("CompanyName", MAKER_NAME.ljust(60)),
                    ("FileDescription", description.ljust(60)),
                    ("FileVersion", "1.0.0.2".ljust(20)),
                    ("LegalCopyright", MAKER_NAME.ljust(100)),
                ]
                # Text values, each counted in characters with its terminating zero.
                self.assertEqual(strings, [(key, 1, len(text) + 1, text + "\0")
                                           for key, text in expected])
                translation = children[1][4]
                self.assertEqual([(var[0], var[1], var[3]) for var in translation],
                                 [("Translation", 0, struct.pack("<HH", 0x0409, 1252))])


if __name__ == "__main__":
    MANIFEST, MAKER_NAME, EXECUTABLES = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
