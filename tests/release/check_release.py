#!/usr/bin/env python3
"""Checks what ./build.sh leaves in dist/ against what this build made.

Usage: check_release.py MANIFEST DIST BUILT-ARCHIVE LICENSE PAGE PROGRAM...

PAGE is the launcher maker page; PROGRAM is every shipped executable,
launchers first, in the archive's order. STAMP_LANGUAGES in the environment
names the languages besides English, separated by commas, each with its
README.

The executables, the page and the archive in DIST come from the release
build in its own folder; they must have exactly the bytes of the ones this
build made and tests. The archive must hold the launchers,
stamp-launcher.exe, README.txt and its translations, launcher-maker.html,
LICENSE, a folder for each Steam game's pack and SHA256SUMS and nothing
else, every entry with the same fixed time and permissions and no owner, and
both checksum lists must verify. The packs' launchers must be genuine by
stamp-launcher.exe --verify, which runs under Wine (WINEPREFIX in the
environment).
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

MANIFEST, DIST, BUILT_ARCHIVE, LICENSE, PAGE, EXECUTABLES = None, None, None, None, None, []
LANGUAGES = [tag for tag in os.environ.get("STAMP_LANGUAGES", "").split(",") if tag]
BUILDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "builds")
TRANSLATIONS = os.path.join(BUILDS, "..", "translations")


def catalogue_size():
    """What the core's catalogues add to a program: the UTF-8 bytes of every
    text of the template and of each language's catalogue, each with its
    ending zero, and a pointer for each form of each entry in each language."""
    import polib
    template = polib.pofile(os.path.join(TRANSLATIONS, "stamp-launcher.pot"))
    entries = [entry for entry in template if entry.msgctxt]
    texts = sum(len(entry.msgid.encode()) + 1 for entry in entries)
    forms = 1
    for language in LANGUAGES:
        for entry in polib.pofile(os.path.join(TRANSLATIONS, f"{language}.po")):
            translated = (list(entry.msgstr_plural.values()) if entry.msgstr_plural
                          else [entry.msgstr])
            texts += sum(len(text.encode()) + 1 for text in translated)
            forms = max(forms, len(translated))
    return texts + 4 * forms * len(entries) * (len(LANGUAGES) + 1)


def read_manifest(path):
    """[name, options, description, program] for every launcher, in order."""
    with open(path, encoding="ascii") as manifest:
        return [line.rstrip("\n").split("\t") for line in manifest]


def read(path):
    with open(path, "rb") as file:
        return file.read()


# The packs for today's Steam games: folder, program, the three launchers and
# their options.
STEAM_PACKS = {
    "Counter-Strike Source (Steam)": ("cstrike_win64.exe", {
        "run-css.exe": "-game cstrike",
        "run-css-fullscreen.exe": "-game cstrike -fullscreen",
        "run-css-windowed-noborder.exe": "-game cstrike -windowed -noborder"}),
    "Team Fortress 2 (Steam)": ("tf_win64.exe", {
        "run-tf2.exe": "-game tf -novid",
        "run-tf2-fullscreen.exe": "-game tf -novid -fullscreen",
        "run-tf2-windowed-noborder.exe": "-game tf -novid -windowed -noborder"}),
}


def pack_entries():
    """The names of the packs' files in the archive, in its order."""
    return [f"{folder}/{name}" for folder, (_, launchers) in sorted(STEAM_PACKS.items())
            for name in sorted(list(launchers) + ["README.txt"]
                               + [f"README.{tag}.txt" for tag in LANGUAGES])]


def check_sums(test, listing, files):
    """listing is a SHA256SUMS text; files maps names to their bytes."""
    listed = {}
    for line in listing.decode("ascii").splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    test.assertEqual(sorted(listed), sorted(files))
    for name, data in files.items():
        test.assertEqual(listed[name], hashlib.sha256(data).hexdigest(), name)


class ReleaseTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.launchers = [name for name, _, _, _ in read_manifest(MANIFEST)]
        cls.archive_name = os.path.basename(BUILT_ARCHIVE)
        cls.shipped_archive = os.path.join(DIST, cls.archive_name)

    def test_shipped_files_are_the_tested_files(self):
        for path in EXECUTABLES:
            name = os.path.basename(path)
            with self.subTest(file=name):
                self.assertEqual(read(os.path.join(DIST, name)), read(path))
        self.assertEqual(read(os.path.join(DIST, os.path.basename(PAGE))), read(PAGE))
        self.assertEqual(read(self.shipped_archive), read(BUILT_ARCHIVE),
                         "the archive is the same from either build folder")

    def test_dist_checksums_list_the_executables_the_page_and_the_archive(self):
        shipped = ([os.path.basename(path) for path in EXECUTABLES]
                   + [os.path.basename(PAGE), self.archive_name])
        self.assertEqual(sorted(name for name in os.listdir(DIST) if name != "SHA256SUMS"),
                         sorted(shipped))
        names = shipped
        check_sums(self, read(os.path.join(DIST, "SHA256SUMS")),
                   {name: read(os.path.join(DIST, name)) for name in names})

    def test_archive_holds_exactly_the_release_files(self):
        with zipfile.ZipFile(self.shipped_archive) as archive:
            entries = archive.infolist()
            names = [entry.filename for entry in entries]
            self.assertEqual([f"{name}.exe" for name in self.launchers],
                             [os.path.basename(path) for path in EXECUTABLES][:len(self.launchers)])
            self.assertEqual(names, [os.path.basename(path) for path in EXECUTABLES]
                             + ["README.txt"] + [f"README.{tag}.txt" for tag in LANGUAGES]
                             + ["launcher-maker.html", "LICENSE"] + pack_entries()
                             + ["SHA256SUMS"])
            for entry in entries:
                with self.subTest(entry=entry.filename):
                    self.assertEqual(entry.date_time, (2026, 12, 20, 0, 0, 0))
                    self.assertEqual(entry.external_attr >> 16, 0o100644)
                    self.assertEqual(entry.extra, b"", "no owner and no extra times")
            contents = {name: archive.read(name) for name in names}
        built = {os.path.basename(path): read(path) for path in EXECUTABLES}
        for name in names:
            if name.endswith(".exe") and "/" not in name:
                self.assertEqual(contents[name], built[name], name)
        self.assertEqual(contents["LICENSE"], read(LICENSE))
        self.assertEqual(contents["launcher-maker.html"], read(PAGE))
        check_sums(self, contents["SHA256SUMS"],
                   {name: data for name, data in contents.items()
                    if name.endswith(".exe") and "/" not in name})

    def test_the_steam_packs_are_genuine_with_readmes_in_every_language(self):
        tool = next(path for path in EXECUTABLES
                    if os.path.basename(path) == "stamp-launcher.exe")
        folder = tempfile.mkdtemp()
        with zipfile.ZipFile(self.shipped_archive) as archive:
            archive.extractall(folder, [name for name in archive.namelist() if "/" in name])
        for pack, (program, launchers) in STEAM_PACKS.items():
            for name, options in launchers.items():
                with self.subTest(pack=pack, launcher=name):
                    path = os.path.join(folder, pack, name)
                    done = subprocess.run(
                        ["wine", tool, "--verify", "Z:" + path.replace("/", "\\")],
                        stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                        check=False, env=dict(os.environ, LC_ALL="C.UTF-8"))
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertIn(f"; it starts {program}, looked for first in the launcher's "
                                  f'own folder, with the options "{options}"',
                                  done.stdout.decode())
            for readme in ["README.txt"] + [f"README.{tag}.txt" for tag in LANGUAGES]:
                with self.subTest(pack=pack, readme=readme):
                    text = read(os.path.join(folder, pack, readme))
                    self.assertTrue(text.startswith(b"\xef\xbb\xbf"), "a UTF-8 byte-order mark")
                    self.assertNotIn(b"\n", text.replace(b"\r\n", b""), "Windows line ends only")
                    for name, options in launchers.items():
                        self.assertIn(f"  {name}".encode(), text)
                        self.assertIn(f" {program} {options}".encode(), text)

    def test_stamp_launcher_is_a_small_static_console_program(self):
        import pefile
        path = next(path for path in EXECUTABLES
                    if os.path.basename(path) == "stamp-launcher.exe")
        pe = pefile.PE(path)
        self.assertEqual((pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Subsystem), (0x14C, 3),
                         "32-bit x86, console")
        self.assertEqual({entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT},
                         {"kernel32.dll", "msvcrt.dll"}, "only system DLLs")
        # The C++ library's strings and exceptions, the PNG decoder and
        # scaler of the picture code, the code that formats the messages,
        # the built run-css.exe (32.5 KiB) that genuine launchers are
        # compared with, and for packs the zip container, stb's deflate
        # encoder and the README's making: 460 KiB; then the catalogues,
        # whatever their languages.
        self.assertLessEqual(os.path.getsize(path), 460 * 1024 + catalogue_size())

    def test_readme_tells_players_what_each_launcher_starts(self):
        with zipfile.ZipFile(self.shipped_archive) as archive:
            readme = archive.read("README.txt")
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "Windows line ends only")
        text = readme.decode("ascii")
        for name, options, _, program in read_manifest(MANIFEST):
            self.assertIn(f"  {name}.exe starts {program} {options}\r\n", text)
        for point in ("folder that holds hl2.exe", "shortcut", "+map de_dust2",
                      '"Counter-Strike Source (Steam)"', '"Team Fortress 2 (Steam)"',
                      "not only whether it is genuine", "--verify PACK.zip",
                      "no window", "no files", "no settings", "MIT", "stamp-launcher.exe",
                      "Open launcher-maker.html in your browser"):
            self.assertIn(point, text.replace("\r\n", " "))

    def test_readme_is_there_in_each_language_for_notepad(self):
        self.assertTrue(LANGUAGES, "the build names its languages")
        with zipfile.ZipFile(self.shipped_archive) as archive:
            english = archive.read("README.txt").decode("ascii")
            for language in LANGUAGES:
                with self.subTest(language=language):
                    readme = archive.read(f"README.{language}.txt")
                    self.assertTrue(readme.startswith(b"\xef\xbb\xbf"), "a UTF-8 byte-order mark")
                    self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "Windows line ends only")
                    text = readme[3:].decode("utf-8")
                    # Translated: few of the English lines are left as they are.
                    lines = [line for line in english.split("\r\n") if len(line.split()) > 3]
                    kept = [line for line in lines if line in text]
                    self.assertLess(len(kept), len(lines) / 4, kept)
                    # Every launcher in the list, in the words of the
                    # template's line for it.
                    template = read(os.path.join(BUILDS, f"README.{language}.txt.in")).decode()
                    line = next(line for line in template.splitlines() if "@LAUNCHER@" in line)
                    for name, options, _, program in read_manifest(MANIFEST):
                        listed = line.replace("@LAUNCHER@", name).replace(
                            "@PROGRAM@", program).replace("@OPTIONS@", options)
                        self.assertIn(f"{listed}\r\n", text)
                        self.assertIn(f"{name}.exe", listed)
                        self.assertIn(f"{program} {options}", listed)
                    # The commands a player copies stay as they are.
                    for line in english.split("\r\n"):
                        if line.lstrip().startswith("stamp-launcher.exe run-css.exe"):
                            self.assertIn(line.strip(), text)


if __name__ == "__main__":
    MANIFEST, DIST, BUILT_ARCHIVE, LICENSE, PAGE = sys.argv[1:6]
    EXECUTABLES = sys.argv[6:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
