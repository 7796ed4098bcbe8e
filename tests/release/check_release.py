#!/usr/bin/env python3
"""Checks what ./build.sh leaves in dist/ against what this build made.

Usage: check_release.py MANIFEST DIST BUILT-ARCHIVE LICENSE PAGE PROGRAM...

PAGE is the launcher maker page; PROGRAM is every shipped executable,
launchers first, in the archive's order. STAMP_LANGUAGES in the environment
names the languages besides English, separated by commas, each with its
README.

The executables, the page and the archive in DIST come from the release
build in its own folder; they must have exactly the bytes of the ones this
build made and tests. The archive must hold one top folder,
run-launchers-VERSION, and in it README.txt and its translations, a folder
for each Steam game's pack, the folder of the hl2.exe launchers, the folder
of launcher-maker.html and stamp-launcher.exe, LICENSE, BUILDINFO and
SHA256SUMS and nothing else, no two launchers of one name, every entry with
the same fixed time and permissions and no owner. Both checksum lists cover
every other file beside them, by their paths, and both BUILDINFOs name the
source, the release time, the maker and the tools, and the SHA-256 of every
other file. The packs' launchers must be genuine by stamp-launcher.exe
--verify, which runs under Wine (WINEPREFIX in the environment).
"""

import calendar
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

MANIFEST, DIST, BUILT_ARCHIVE, LICENSE, PAGE, EXECUTABLES = None, None, None, None, None, []
MAKER = os.environ.get("LAUNCHER_MAKER", "")
RELEASE_TIME = (2026, 12, 20, 0, 0, 0)
LANGUAGES = [tag for tag in os.environ.get("STAMP_LANGUAGES", "").split(",") if tag]
BUILDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "builds")
TRANSLATIONS = os.path.join(BUILDS, "..", "translations")


def catalogue_parts(template_name="stamp-launcher.pot", folder=""):
    """What a program's catalogues hold: (the UTF-8 bytes of every text of
    the template and of each language's catalogue, each with its ending zero;
    a pointer for each form of each entry in each language)."""
    import polib
    template = polib.pofile(os.path.join(TRANSLATIONS, folder, template_name))
    entries = [entry for entry in template if entry.msgctxt]
    texts = sum(len(entry.msgid.encode()) + 1 for entry in entries)
    forms = 1
    for language in LANGUAGES:
        for entry in polib.pofile(os.path.join(TRANSLATIONS, folder, f"{language}.po")):
            translated = (list(entry.msgstr_plural.values()) if entry.msgstr_plural
                          else [entry.msgstr])
            texts += sum(len(text.encode()) + 1 for text in translated)
            forms = max(forms, len(translated))
    return texts, 4 * forms * len(entries) * (len(LANGUAGES) + 1)


def catalogue_size():
    """What the core's catalogues add to a program."""
    return sum(catalogue_parts())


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
        "css-steam.exe": "-steam -game cstrike",
        "css-steam-fullscreen.exe": "-steam -game cstrike -fullscreen",
        "css-steam-windowed-noborder.exe": "-steam -game cstrike -windowed -noborder"}),
    "Team Fortress 2 (Steam)": ("tf_win64.exe", {
        "tf2-steam.exe": "-steam -game tf -novid",
        "tf2-steam-fullscreen.exe": "-steam -game tf -novid -fullscreen",
        "tf2-steam-windowed-noborder.exe": "-steam -game tf -novid -windowed -noborder"}),
}


# The archive's folders of the hl2.exe launchers and of the tools.
OLDER_BUILDS = "The hl2.exe launchers (older and standalone builds)"
TOOLS = "Tools to make your own launchers"


def pack_entries():
    """The paths of the packs' files in the archive's top folder, in its order."""
    return [f"{folder}/{name}" for folder, (_, launchers) in sorted(STEAM_PACKS.items())
            for name in sorted(list(launchers) + ["README.txt"]
                               + [f"README.{tag}.txt" for tag in LANGUAGES])]


def readme_names():
    return ["README.txt"] + [f"README.{tag}.txt" for tag in LANGUAGES]


def columns(line):
    """How many columns a line takes in Notepad's fixed-width font: two for
    the wide letters of Chinese, Japanese and Korean."""
    import unicodedata
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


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
        # run-launchers-1.0.0.2-win32.zip holds run-launchers-1.0.0.2/.
        cls.top = cls.archive_name.removesuffix("-win32.zip") + "/"

    def contents(self):
        """Every entry of the archive by its path in the top folder, which
        the test of the layout checks every entry to lie in."""
        with zipfile.ZipFile(self.shipped_archive) as archive:
            return {name.removeprefix(self.top): archive.read(name)
                    for name in archive.namelist()}

    def test_shipped_files_are_the_tested_files(self):
        for path in EXECUTABLES:
            name = os.path.basename(path)
            with self.subTest(file=name):
                self.assertEqual(read(os.path.join(DIST, name)), read(path))
        self.assertEqual(read(os.path.join(DIST, os.path.basename(PAGE))), read(PAGE))
        self.assertEqual(read(self.shipped_archive), read(BUILT_ARCHIVE),
                         "the archive is the same from either build folder")

    def test_dist_checksums_list_every_other_file(self):
        shipped = ([os.path.basename(path) for path in EXECUTABLES]
                   + [os.path.basename(PAGE), self.archive_name, "BUILDINFO"])
        self.assertEqual(sorted(name for name in os.listdir(DIST) if name != "SHA256SUMS"),
                         sorted(shipped))
        check_sums(self, read(os.path.join(DIST, "SHA256SUMS")),
                   {name: read(os.path.join(DIST, name)) for name in shipped})

    def check_build_info(self, text, files):
        """text is a BUILDINFO; files maps the names it must list to their bytes."""
        lines = text.decode("utf-8").splitlines()
        fields = [line.split(": ", 1) for line in lines]
        self.assertTrue(all(len(field) == 2 for field in fields), "name: value lines only")
        head = dict(field for field in fields if field[0] != "sha256")
        self.assertEqual(len(head), len([field for field in fields if field[0] != "sha256"]),
                         "each name once")
        self.assertEqual(head["maker-name"], MAKER)
        self.assertEqual(head["SOURCE_DATE_EPOCH"], str(calendar.timegm(RELEASE_TIME)),
                         "the time of the archive's entries")
        try:
            commit = subprocess.run(["git", "rev-parse", "HEAD"], cwd=BUILDS,
                                    capture_output=True, text=True, check=False)
        except OSError:
            commit = None
        if commit and commit.returncode == 0:
            self.assertEqual(head["source-commit"], commit.stdout.strip())
            self.assertIn(head["source-changes"], ("yes", "no"))
        else:
            self.assertEqual(head["source-commit"], "not a git checkout")
        for tool in ("mingw-w64-g++", "mingw-w64-binutils", "mingw-w64-runtime", "emscripten",
                     "emscripten-clang", "emscripten-wasm-ld", "binaryen", "cmake", "python",
                     "polib", "gettext", "stb", "node", "zip"):
            with self.subTest(tool=tool):
                self.assertRegex(head.get(tool, ""), r"\d", "a version")
                self.assertNotIn("not found", head[tool])
        self.assertEqual(head["npm-packages"], "none")
        listing = "".join(f"{value}\n" for name, value in fields if name == "sha256")
        check_sums(self, listing.encode("ascii"), files)
        return head

    def test_build_info_names_the_tools_and_every_other_file(self):
        contents = self.contents()
        inside = self.check_build_info(
            contents["BUILDINFO"], {name: data for name, data in contents.items()
                                    if name not in ("BUILDINFO", "SHA256SUMS")})
        shipped = {name: read(os.path.join(DIST, name)) for name in os.listdir(DIST)
                   if name not in ("BUILDINFO", "SHA256SUMS")}
        beside = self.check_build_info(read(os.path.join(DIST, "BUILDINFO")), shipped)
        self.assertEqual(inside, beside, "dist/ and the archive were built alike")

    def test_archive_holds_exactly_the_release_files(self):
        with zipfile.ZipFile(self.shipped_archive) as archive:
            entries = archive.infolist()
            names = [entry.filename for entry in entries]
            self.assertEqual([f"{name}.exe" for name in self.launchers],
                             [os.path.basename(path) for path in EXECUTABLES][:len(self.launchers)])
            # One top folder; the READMEs, the Steam games' folders, the
            # hl2.exe launchers' folder, the tools' folder and the files of
            # the whole release.
            self.assertEqual(names, [self.top + name for name in readme_names() + pack_entries()
                                     + [f"{OLDER_BUILDS}/{name}.exe" for name in self.launchers]
                                     + [f"{TOOLS}/launcher-maker.html",
                                        f"{TOOLS}/stamp-launcher.exe",
                                        "LICENSE", "BUILDINFO", "SHA256SUMS"]])
            for entry in entries:
                with self.subTest(entry=entry.filename):
                    self.assertEqual(entry.date_time, RELEASE_TIME)
                    self.assertEqual(entry.external_attr >> 16, 0o100644)
                    self.assertEqual(entry.extra, b"", "no owner and no extra times")
        contents = self.contents()
        built = {os.path.basename(path): read(path) for path in EXECUTABLES}
        for name in built:
            folder = TOOLS if name == "stamp-launcher.exe" else OLDER_BUILDS
            self.assertEqual(contents[f"{folder}/{name}"], built[name], name)
        self.assertEqual(contents["LICENSE"], read(LICENSE))
        self.assertEqual(contents[f"{TOOLS}/launcher-maker.html"], read(PAGE))
        check_sums(self, contents["SHA256SUMS"],
                   {name: data for name, data in contents.items() if name != "SHA256SUMS"})

    def test_no_two_launchers_share_a_name_and_the_steam_games_come_first(self):
        launchers = [name for name in self.contents() if name.lower().endswith(".exe")
                     and not name.endswith("/stamp-launcher.exe")]
        by_name = {}
        for path in launchers:
            by_name.setdefault(path.rsplit("/", 1)[-1].lower(), []).append(path)
        self.assertEqual({name: paths for name, paths in by_name.items() if len(paths) > 1}, {},
                         "copied into one folder, one would replace the other")
        self.assertEqual(len(by_name), len(self.launchers) + sum(
            len(launchers) for _, launchers in STEAM_PACKS.values()))
        # Explorer lists folders by their names in any case: the Steam
        # games' first, then the older builds', then the tools'.
        folders = sorted({path.split("/", 1)[0] for path in self.contents() if "/" in path},
                         key=str.casefold)
        self.assertEqual(folders, sorted(STEAM_PACKS, key=str.casefold) + [OLDER_BUILDS, TOOLS])

    def test_the_steam_packs_are_genuine_with_readmes_in_every_language(self):
        tool = next(path for path in EXECUTABLES
                    if os.path.basename(path) == "stamp-launcher.exe")
        unpacked = tempfile.mkdtemp()
        with zipfile.ZipFile(self.shipped_archive) as archive:
            archive.extractall(unpacked)
        folder = os.path.join(unpacked, self.top)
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
                    # Players have the tools in the folder beside, not a zip.
                    self.assertIn(f'"..\\{TOOLS}\\stamp-launcher.exe" --verify '.encode(), text)
                    self.assertNotIn(b"ZIP", text.upper().replace(b"ZIP-", b""))

    def test_stamp_launcher_is_a_small_static_console_program(self):
        import pefile
        path = next(path for path in EXECUTABLES
                    if os.path.basename(path) == "stamp-launcher.exe")
        pe = pefile.PE(path)
        self.assertEqual((pe.FILE_HEADER.Machine, pe.OPTIONAL_HEADER.Subsystem), (0x14C, 3),
                         "32-bit x86, console")
        self.assertEqual({entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT},
                         {"kernel32.dll", "msvcrt.dll"}, "only system DLLs")
        # The C++ library's strings and exceptions, the PNG, JPEG, GIF and
        # BMP decoders (the last three about 20 KiB) and the scaler of the
        # picture code, the code that formats the messages,
        # the checks and conversions of UTF-8 and UTF-16 texts, the built
        # run-css.exe (32.5 KiB) that genuine launchers are compared with,
        # the PNG writer with its deflate and the laying out of the resource
        # section for the 256-pixel image (about 40 KiB), and for packs the
        # zip container (deflated as the PNG is) and the README's making, and
        # the Steam games' table with the choosing of their options (about
        # 3 KiB), the zip reader's exact reading, Windows' rules for names
        # and Unicode's case folding table (about 15 KiB), the check of a
        # pack's link, the release archive's name and the choice of words
        # for the README's check (about 4.5 KiB), and the escaping of texts
        # from files with its table of invisible characters and the checks
        # of an existing TARGET (about 7 KiB): 561 KiB; then the catalogues,
        # whatever their languages.
        self.assertLessEqual(os.path.getsize(path), 561 * 1024 + catalogue_size())

    def test_readme_tells_players_what_each_launcher_starts(self):
        readme = self.contents()["README.txt"]
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""), "Windows line ends only")
        text = readme.decode("ascii")
        for name, options, _, program in read_manifest(MANIFEST):
            self.assertIn(f"  {name}.exe starts {program} {options}\r\n", text)
        # The Steam games first: which folder to copy from, and how to find
        # the game's folder in Steam; then the older builds.
        places = [text.index(f"\r\n  {folder}\r\n")
                  for folder in [*STEAM_PACKS, OLDER_BUILDS, TOOLS]]
        self.assertEqual(places, sorted(places))
        self.assertLess(text.index("Manage, then Browse local files"), places[2])
        self.assertLess(text.index("\\steamapps\\common\\"), places[2])
        for point in ("folder that holds hl2.exe", "shortcut", "+map de_dust2",
                      "-steam among its options", "Steam Library", "--link",
                      "not only whether it is genuine", "--verify PACK.zip",
                      "no window", "no files", "no settings", "MIT", "stamp-launcher.exe",
                      "Open launcher-maker.html in your browser",
                      # Quotes are not passed on: the rule of the launcher's reader.
                      '+exec "my config.cfg"', "+exec my config.cfg"):
            self.assertIn(point, text.replace("\r\n", " "))

    def test_readme_is_there_in_each_language_for_notepad(self):
        self.assertTrue(LANGUAGES, "the build names its languages")
        contents = self.contents()
        english = contents["README.txt"].decode("ascii")
        for language in LANGUAGES:
            with self.subTest(language=language):
                readme = contents[f"README.{language}.txt"]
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
                # The commands a player copies stay as they are, and so
                # does the example of a quoted argument.
                self.assertIn('  +exec "my config.cfg"\r\n', text)
                self.assertIn("+exec my config.cfg", text)
                # So do the folders' names and the commands that a
                # player copies, and the Steam folders come first.
                for line in english.split("\r\n"):
                    if line.startswith("  ") and any(
                            word in line for word in ("stamp-launcher.exe ", "Get-FileHash",
                                                      "certutil", "steamapps", "(Steam)",
                                                      OLDER_BUILDS, TOOLS)):
                        self.assertIn(f"\r\n{line}\r\n", text)
                places = [text.index(f"\r\n  {folder}\r\n")
                          for folder in [*STEAM_PACKS, OLDER_BUILDS, TOOLS]]
                self.assertEqual(places, sorted(places))

    def test_readme_lines_fit_in_76_columns(self):
        # Indented lines are commands, paths and lists, which stay whole.
        for name, data in self.contents().items():
            if name.rsplit("/", 1)[-1].startswith("README"):
                text = data.decode("utf-8-sig")
                long = [line for line in text.split("\r\n")
                        if not line.startswith("  ") and columns(line) > 76]
                with self.subTest(readme=name):
                    self.assertEqual(long, [])


NUMBER_WORDS = {word: number for number, word in enumerate(
    "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
    "fifteen sixteen seventeen eighteen nineteen twenty".split())}


def figure(text):
    """A figure of the documentation as a number: 612,312 or thirteen."""
    return NUMBER_WORDS[text] if text in NUMBER_WORDS else int(text.replace(",", ""))


def kilobytes(size):
    return round(size / 1000)


# The documents that give figures the build decides: the sizes, times and
# bounds have a page of their own; the README and the pages on making
# launchers and on languages name the languages.
README = "README.md"
FIGURES = "docs/figures.md"
MAKING = "docs/making-launchers.md"
LANGUAGES_PAGE = "docs/languages.md"


class ReadmeFiguresTest(unittest.TestCase):
    """The figures of README.md and the pages in docs/ that the build decides
    are those of dist/, of this build and of the catalogues: each is found by
    the words around it in the document that gives it, so that a sentence
    reworded without its figure fails here too."""

    @classmethod
    def setUpClass(cls):
        cls.texts = {}
        for document in (README, FIGURES, MAKING, LANGUAGES_PAGE):
            with open(os.path.join(BUILDS, "..", document), encoding="utf-8") as text:
                # Markdown wraps its lines anywhere: the figures are looked
                # for in the text with every run of white space made one space.
                cls.texts[document] = " ".join(text.read().split())

    def found(self, pattern, document=FIGURES):
        matches = re.findall(pattern, self.texts[document])
        self.assertTrue(matches, f"{document} has no {pattern!r}")
        return [tuple(figure(part) for part in ((match,) if isinstance(match, str) else match))
                for match in matches]

    def test_sizes_are_those_of_the_built_files(self):
        launchers = {os.path.getsize(path) for path in EXECUTABLES
                     if not path.endswith("stamp-launcher.exe")}
        self.assertEqual(len(launchers), 1, "every launcher has one size")
        launcher = launchers.pop()
        page_size = os.path.getsize(os.path.join(DIST, "launcher-maker.html"))
        wasm = os.path.getsize(os.path.join(os.path.dirname(PAGE), "core", "maker_core.wasm"))
        loader = os.path.getsize(os.path.join(os.path.dirname(PAGE), "core", "maker_core.js"))
        core_texts, core_pointers = catalogue_parts()
        page_texts, _ = catalogue_parts("launcher-maker.pot", "page")
        cases = [
            (r"Each launcher is ([\d,]+) bytes", (launcher,)),
            (r"the built `run-css.exe` \(([\d,]+) bytes\)", (launcher,)),
            (r"`stamp-launcher.exe` is ([\d,]+) bytes",
             (os.path.getsize(os.path.join(DIST, "stamp-launcher.exe")),)),
            (r"and (\d+) KB the messages of its \w+ languages \((\d+) KB of their text",
             (kilobytes(core_texts + core_pointers), kilobytes(core_texts))),
            (r"The release archive is about ([\d,]+) KB",
             (kilobytes(os.path.getsize(os.path.join(DIST, os.path.basename(BUILT_ARCHIVE)))),)),
            (r"`launcher-maker.html` is ([\d,]+) bytes", (page_size,)),
            (r"the WebAssembly core \(([\d,]+) bytes, ([\d,]+) in base64\)",
             (wasm, 4 * -(-wasm // 3))),
            (r"\((\d+) KB and (\d+) KB of text\)",
             (kilobytes(core_texts), kilobytes(page_texts))),
            (r"`run-css.exe` in base64 \(([\d,]+)\)", (4 * -(-launcher // 3),)),
            (r"Emscripten's loader \(([\d,]+)\)", (loader,)),
        ]
        for pattern, expected in cases:
            with self.subTest(pattern=pattern):
                for found in self.found(pattern):
                    self.assertEqual(found, expected)

    def test_section_table_is_that_of_the_launchers(self):
        import pefile
        pe = pefile.PE(EXECUTABLES[0])
        sections = {section.Name.rstrip(b"\0").decode(): section for section in pe.sections}
        rows = dict(re.findall(r"\| `?([.\w]+)`? \| ([\d,]+) \|", self.texts[FIGURES]))
        self.assertEqual(sorted(rows), sorted(["headers", *sections]), "a row for each part")
        self.assertEqual(figure(rows["headers"]), pe.OPTIONAL_HEADER.SizeOfHeaders)
        for name, section in sections.items():
            with self.subTest(section=name):
                self.assertEqual(figure(rows[name]), section.SizeOfRawData)
        for name, pattern in ((".text", r"the launcher's code \(([\d,]+) bytes used\)"),
                              (".rdata", r"the shell's verb \"open\" \(([\d,]+) bytes used\)")):
            with self.subTest(section=name):
                self.assertEqual(self.found(pattern), [(sections[name].Misc_VirtualSize,)])

    def test_languages_are_those_of_the_catalogues(self):
        count = len(LANGUAGES) + 1
        for document, pattern in ((README, r"It works offline, in (\w+) languages"),
                                  (MAKING, r"The page speaks (\w+) languages"),
                                  (FIGURES, r"messages of its (\w+) languages"),
                                  (FIGURES, r"texts in (\w+) languages"),
                                  (FIGURES, r"with the (\w+) languages:")):
            with self.subTest(document=document, pattern=pattern):
                self.assertEqual(self.found(pattern, document), [(count,)])
        listing = re.search(r"named by its tag, its file name: (.*?) as this is written",
                            self.texts[LANGUAGES_PAGE])
        self.assertTrue(listing, f"{LANGUAGES_PAGE} lists the languages by their tags")
        self.assertEqual(re.findall(r"\(`([^`]+)`\)", listing.group(1)), LANGUAGES)
        page_entries = [line for line in read(os.path.join(
            TRANSLATIONS, "page", "launcher-maker.pot")).decode("utf-8").splitlines()
            if line.startswith("msgctxt ")]
        self.assertEqual(self.found(r"the page's (\d+) texts"), [(len(page_entries),)])


if __name__ == "__main__":
    MANIFEST, DIST, BUILT_ARCHIVE, LICENSE, PAGE = sys.argv[1:6]
    EXECUTABLES = sys.argv[6:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
