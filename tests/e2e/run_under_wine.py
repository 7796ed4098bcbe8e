#!/usr/bin/env python3
"""Runs the shipped launchers under Wine and checks what they start.

Every case is laid out, started and read back as wine_cases.py describes.

Settings come from the environment (the CTest definitions set them):
  LAUNCHER_MANIFEST     launchers.tsv: name, option string, description, program
  LAUNCHER_EXECUTABLES  the launchers, separated by os.pathsep
  LAUNCHER_PROBE, LAUNCHER_DRIVER   the two test programs
  LAUNCHER_WORK         a folder for the cases
  RELEASE_ARCHIVE       the release archive, whose Steam packs SteamPackTest starts
  WINEPREFIX            a booted prefix (wine-prefix.sh start)

Usage: run_under_wine.py [unittest arguments, e.g. a test class name]
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_cases import (  # noqa: E402
    SW_SHOWNORMAL, Case as _Case, parameters_of, run_all, windows_path)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stamp"))
from trust_cases import Signer  # noqa: E402

SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE = 2, 7
JAPANESE_LOCALE = "ja_JP.UTF-8"  # code page 932 for the ANSI calls
WESTERN_LOCALE = "en_US.UTF-8"  # code page 1252, and UTF-8 names on the Linux side


def read_manifest(field=1):
    """(name, the given field of its manifest line as bytes, path) for every
    launcher: field 1 is the option string, 2 the description, 3 the
    program."""
    launchers = {}
    with open(os.environ["LAUNCHER_MANIFEST"], encoding="ascii") as manifest:
        for line in manifest:
            fields = line.rstrip("\n").split("\t")
            launchers[fields[0]] = fields[field].encode("ascii")
    executables = os.environ["LAUNCHER_EXECUTABLES"].split(os.pathsep)
    return [(name, launchers[name], path) for path in executables
            for name in [os.path.splitext(os.path.basename(path))[0]]]


LAUNCHERS = read_manifest()
PROGRAMS = {path: program.decode() for _, program, path in read_manifest(field=3)}
TOOLS = {"probe": os.environ["LAUNCHER_PROBE"], "driver": os.environ["LAUNCHER_DRIVER"],
         "work": os.environ["LAUNCHER_WORK"]}
shutil.rmtree(TOOLS["work"], ignore_errors=True)  # the cases of an earlier run


def Case(launcher_path, **arrangement):
    """A case whose probe bears the name of the program that the launcher
    starts, as the manifest gives it (hl2.exe for one it does not list)."""
    arrangement.setdefault("program", PROGRAMS.get(launcher_path, "hl2.exe"))
    return _Case(TOOLS, launcher_path, **arrangement)


# (name, command line after the program name, forwarded text). The program
# name is the launcher's quoted full path, followed by a space.
FORWARDING_CASES = [
    ("no arguments", b"", b""),
    ("only separators", b" \t  ", b""),
    ("two words", b"alpha beta", b" alpha beta"),
    ("quoted pair then word", b'"two words" gamma', b" two words gamma"),
    ("section inside token", b'ab"c d"e', b" abc de"),
    ("unclosed quote", b'"alpha  beta ', b" alpha  beta "),
    ("lone quote last", b'alpha "', b" alpha"),
    ("doubled quote inside section", b'"a""b"', b" ab"),
    ("three quotes", b'""" alpha', b"  alpha"),
    ("empty quoted anywhere", b'"" alpha "" beta ""', b" alpha beta"),
    ("tabs and control bytes", b"\talpha\x01beta\x1f\"q\tr\"", b" alpha beta q\tr"),
    ("carriage return and line feed", b"a\r\nb", b" a b"),
    ("delete byte is kept", b"a\x7fb", b" a\x7fb"),
    ("backslash before quote", b'a\\"b c" d\\', b" a\\b c d\\"),
    ("backslashes before closing quote", b'"x\\\\" y', b" x\\\\ y"),
    ("single-byte accents", b"caf\xe9 \xfc", b" caf\xe9 \xfc"),
    ("game arguments", b'-novid +map de_dust2 -w 1920 -h 1080 "+name Some Player"',
     b" -novid +map de_dust2 -w 1920 -h 1080 +name Some Player"),
]


class ForwardingTest(unittest.TestCase):
    def test_parameters_are_the_options_then_the_forwarded_arguments(self):
        jobs = []
        for name, options, path in LAUNCHERS:
            for case_name, tail, forwarded in FORWARDING_CASES:
                def job(path=path, tail=tail):
                    case = Case(path)
                    line = case.quoted_launcher()
                    line += b" " + tail if tail else b""
                    return case.run(line), case.record()
                jobs.append(((name, case_name), options + forwarded, job))
        results = run_all([job for _, _, job in jobs])
        for (label, expected, _), (exit_code, record) in zip(jobs, results):
            with self.subTest(launcher=label[0], case=label[1]):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(parameters_of(record), expected)

    def test_quoted_program_name_followed_directly_by_text(self):
        def job(path):
            case = Case(path)
            line = case.quoted_launcher() + b"alpha beta"
            return case.run(line), case.record()
        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        for (name, options, _), (exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                self.assertEqual(exit_code, 0)
                self.assertEqual(parameters_of(record), options + b" beta")

    def test_unquoted_program_name_with_a_space_is_cut_at_the_space(self):
        def job(path):
            case = Case(path, game_folder="my games")
            line = windows_path(case.launcher).encode() + b" x"
            return case, case.run(line), case.record()
        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        for (name, options, _), (case, exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                self.assertEqual(exit_code, 0)
                # The part of the name after its space is the first argument.
                rest = b"games\\" + os.path.basename(case.launcher).encode()
                self.assertEqual(parameters_of(record), options + b" " + rest + b" x")
                self.assertEqual(record[b"current_folder"], windows_path(case.game).encode())

    def test_longest_command_line_arrives_whole(self):
        def job(path):
            case = Case(path)
            line = case.quoted_launcher()
            line += b" a" * ((30000 - len(line)) // 2)
            return line, case.run(line), case.record()
        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        for (name, options, _), (line, exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                self.assertGreaterEqual(len(line), 29990)
                self.assertEqual(exit_code, 0)
                self.assertEqual(parameters_of(record), options + line[line.index(b" a"):])


class MetacharacterTest(unittest.TestCase):
    def test_shell_metacharacters_arrive_literally_and_start_nothing_else(self):
        tail = b'& | > written.txt ^ %PATH% !x! "&hl2.exe" < nothing `x` $(y)'
        forwarded = b" & | > written.txt ^ %PATH% !x! &hl2.exe < nothing `x` $(y)"

        def job(path):
            case = Case(path)
            line = case.quoted_launcher() + b" " + tail
            exit_code = case.run(line)
            record = case.record()
            time.sleep(1)  # room for a second start to show
            return case, exit_code, record

        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        for (name, options, _), (case, exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                self.assertEqual(exit_code, 0)
                self.assertEqual(parameters_of(record), options + forwarded)
                self.assertEqual(case.starts(), 1, "one program was started")
                self.assertEqual(case.files(), sorted([
                    "command-line", "record", "record.starts",
                    os.path.join("start", case.program), os.path.join("game", case.program),
                    os.path.join("game", os.path.basename(case.launcher))]))


class FolderTest(unittest.TestCase):
    """However it is started, a launcher starts the program beside it, in
    its own folder, and not the decoy in the folder it was started from."""

    def check_started_beside(self, case, exit_code, record, options, forwarded):
        self.assertEqual(exit_code, 0)
        self.assertIsNotNone(record, "the program was started")
        self.assertEqual(record[b"own_path"],
                         windows_path(os.path.join(case.game, case.program)).encode())
        self.assertEqual(record[b"current_folder"], windows_path(case.game).encode())
        self.assertEqual(parameters_of(record), options + forwarded)

    def test_started_from_another_folder(self):
        ways = {
            "full path, driver's folder": lambda case: case.run(
                case.quoted_launcher() + b" x"),
            "full path, start folder given": lambda case: case.run(
                case.quoted_launcher() + b" x",
                folder=windows_path(case.start)),
            "relative name": lambda case: case.run(
                b"..\\game\\" + os.path.basename(case.launcher).encode() + b" x",
                application="..\\game\\" + os.path.basename(case.launcher)),
            "name found on the search path": lambda case: case.run(
                os.path.basename(case.launcher).encode() + b" x", application="",
                extra_environment={"WINEPATH": windows_path(case.game)}),
        }
        jobs, labels = [], []
        for name, options, path in LAUNCHERS:
            for way, start in ways.items():
                def job(path=path, start=start):
                    case = Case(path)
                    return case, start(case), case.record()
                jobs.append(job)
                labels.append((name, way, options))
        for (name, way, options), (case, exit_code, record) in zip(labels, run_all(jobs)):
            with self.subTest(launcher=name, way=way):
                self.check_started_beside(case, exit_code, record, options, b" x")

    def test_started_minimised_the_program_is_asked_to_show_normally(self):
        jobs, labels = [], []
        for name, _, path in LAUNCHERS:
            for show in (SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE, 0):
                def job(path=path, show=show):
                    case = Case(path)
                    return case.run(case.quoted_launcher(),
                                    show=show), case.record()
                jobs.append(job)
                labels.append((name, show))
        for (name, show), (exit_code, record) in zip(labels, run_all(jobs)):
            with self.subTest(launcher=name, show=show):
                self.assertEqual(exit_code, 0)
                self.assertEqual(record[b"uses_show_window"], b"1")
                self.assertEqual(int(record[b"show_window"]), SW_SHOWNORMAL)

    def test_without_hl2_it_still_ends_with_zero(self):
        def job(path):
            case = Case(path, probe_beside=False, decoy_in_start=False)
            exit_code = case.run(case.quoted_launcher() + b" x")
            return exit_code, case.record(wait=2)
        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        for (name, _, _), (exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                # The driver gives up on a launcher that has not ended within
                # a minute, so a launcher waiting on a window fails here.
                self.assertEqual(exit_code, 0)
                self.assertIsNone(record, "nothing was started")

    def test_the_three_differ_only_in_their_parameters(self):
        def job(path):
            case = Case(path, file_name="launcher.exe")
            line = case.quoted_launcher() + b' -x "y z"'
            return case, case.run(line, show=SW_SHOWMINIMIZED), case.record()
        results = run_all([lambda path=path: job(path) for _, _, path in LAUNCHERS])
        seen = []
        for (name, options, _), (case, exit_code, record) in zip(LAUNCHERS, results):
            with self.subTest(launcher=name):
                self.assertEqual(exit_code, 0)
                parameters = parameters_of(record)
                self.assertTrue(parameters.startswith(options))
                # Each case has a folder of its own; compare what lies below it.
                root = windows_path(case.root).encode()
                started = {key: value.replace(root, b"<case>") for key, value in record.items()
                           if key != b"command_line"}
                started[b"program"] = record[b"command_line"][:-len(parameters)]
                started[b"forwarded"] = parameters[len(options):]
                seen.append(started)
        self.assertEqual(len(seen), len(LAUNCHERS))
        for other in seen[1:]:
            self.assertEqual(other, seen[0])


class CodePage932Test(unittest.TestCase):
    """In code page 932 every character stays whole, and a file name whose
    double-byte character ends in 0x5C does not hide the launcher's folder."""

    NIHON = "日本".encode("cp932")
    SO = "ソ".encode("cp932")

    def test_double_byte_arguments_and_names(self):
        self.assertEqual(self.SO, b"\x83\x5c")
        tail = self.NIHON + b' "' + self.SO + b' a" ' + self.SO + b'"b c"'
        forwarded = b" " + self.NIHON + b" " + self.SO + b" a " + self.SO + b"b c"
        layouts = {
            "plain name": {},
            "file name with so": {"file_name": "ソ.exe"},
            "file name ending in so": {"file_name": "ランチャーソ.exe"},
            "folder with so": {"game_folder": "ソフト"},
        }
        jobs, labels = [], []
        for name, options, path in LAUNCHERS:
            for layout, arrangement in layouts.items():
                def job(path=path, arrangement=arrangement):
                    case = Case(path, **arrangement)
                    line = case.quoted_launcher("cp932") + b" " + tail
                    return case, case.run(line, application=windows_path(case.launcher),
                                          locale=JAPANESE_LOCALE), case.record()
                jobs.append(job)
                labels.append((name, layout, options))
        for (name, layout, options), (case, exit_code, record) in zip(labels, run_all(jobs)):
            with self.subTest(launcher=name, layout=layout):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(record[b"own_path"],
                                 windows_path(os.path.join(case.game, case.program))
                                 .encode("cp932"))
                self.assertEqual(record[b"current_folder"],
                                 windows_path(case.game).encode("cp932"))
                self.assertEqual(parameters_of(record), options + forwarded)


class CodePage1252Test(unittest.TestCase):
    """In code page 1252 the ANSI calls cannot name a folder in Cyrillic or
    with an emoji: GetModuleFileNameA gives a question mark for each such
    letter (two for an emoji, one for each of its UTF-16 units), so the
    launcher's SetCurrentDirectoryA fails (invalid name) and the working
    folder stays the one it was started in. Wine's shell still finds the
    program beside the launcher, as it looks in the folder of the program
    making the request before the working folder. Started from its own
    folder all is well; started from another one, the program runs in that
    other folder. A folder of letters that the code page holds, or a file
    name alone that it cannot hold, does not matter."""

    # (layout, game folder, launcher's file name or None, started from its
    # own folder, whether the program's working folder is the launcher's)
    LAYOUTS = [
        ("Cyrillic folder, started from it", "Игры/Counter-Strike Source", None, True, True),
        ("Cyrillic folder, started elsewhere", "Игры/Counter-Strike Source", None, False,
         False),
        ("emoji folder, started elsewhere", "🎮 Games", None, False, False),
        ("accented folder, started elsewhere", "Jeux Vidéo/Counter-Strike Source", None,
         False, True),
        ("Japanese file name, started elsewhere", "game", "ランチャー.exe", False, True),
    ]

    @staticmethod
    def ansi_of(text):
        """The text as the ANSI calls give it in code page 1252: a question
        mark for each UTF-16 unit of a character that the code page lacks."""
        return b"".join(
            character.encode("cp1252") if character.encode("cp1252", "ignore")
            else b"?" * (len(character.encode("utf-16-le")) // 2) for character in text)

    def test_what_starts_in_folders_the_code_page_cannot_name(self):
        jobs, labels = [], []
        for name, options, path in LAUNCHERS:
            for layout, folder, file_name, from_its_folder, in_own_folder in self.LAYOUTS:
                def job(path=path, folder=folder, file_name=file_name,
                        from_its_folder=from_its_folder):
                    case = Case(path, game_folder=folder, file_name=file_name)
                    line = case.quoted_launcher("utf-8") + b" x"
                    exit_code = case.run(
                        line, folder=windows_path(case.game) if from_its_folder else "",
                        locale=WESTERN_LOCALE, wide=True)
                    record = case.record()
                    time.sleep(1)  # room for a second start to show
                    return case, exit_code, record
                jobs.append(job)
                labels.append((name, layout, options, in_own_folder))
        for (name, layout, options, in_own_folder), (case, exit_code, record) in zip(
                labels, run_all(jobs)):
            with self.subTest(launcher=name, layout=layout):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(record[b"code_page"], b"1252")
                program = windows_path(case.program_path(case.game))
                self.assertEqual(record[b"own_path_utf8"], program.encode("utf-8"),
                                 "the program beside the launcher, not the decoy")
                # What GetModuleFileNameA gives in that folder, as the
                # launcher gets it for its own path.
                self.assertEqual(record[b"own_path"], self.ansi_of(program))
                working = case.game if in_own_folder else case.start
                self.assertEqual(record[b"current_folder_utf8"],
                                 windows_path(working).encode("utf-8"))
                self.assertEqual(parameters_of(record), options + b" x")
                self.assertEqual(case.starts(), 1, "one program was started")


class VersionApiTest(unittest.TestCase):
    """The version block as the Windows version API reads it."""

    KEYS = ["Comments", "CompanyName", "FileDescription", "FileVersion", "LegalCopyright",
            "ProductName", "ProductVersion", "InternalName", "OriginalFilename"]

    def test_every_field_reads_as_defined(self):
        descriptions = {name: description
                        for name, description, _ in read_manifest(field=2)}
        maker = os.environ["LAUNCHER_MAKER"]
        for name, _, path in LAUNCHERS:
            with self.subTest(launcher=name):
                read = subprocess.run(
                    ["wine", os.environ["LAUNCHER_VERSION_READER"], windows_path(path)] + self.KEYS,
                    stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
                self.assertEqual(read.stdout.decode("ascii").splitlines(), [
                    "FileVersion 1.0.0.2",
                    "ProductVersion 0.0.0.0",
                    "FileFlagsMask 0x3f",
                    "FileFlags 0x0",
                    "FileOS 0x4",
                    "FileType 0x1",
                    "FileSubtype 0x0",
                    "FileDate 0x0 0x0",
                    "Translation 0x0409 1252",
                    "Comments [Created with Quorvane Creator]",
                    f"CompanyName [{maker.ljust(60)}]",
                    f"FileDescription [{descriptions[name].decode().ljust(60)}]",
                    "FileVersion [1.0.0.2             ]",
                    f"LegalCopyright [{maker.ljust(100)}]",
                    "ProductName missing",
                    "ProductVersion missing",
                    "InternalName missing",
                    "OriginalFilename missing",
                ])


class SteamPackTest(unittest.TestCase):
    """The launchers of the release's packs for the Steam games, put where
    the release's README.txt says, start their game's program beside them
    with their options, and not a decoy."""

    # folder: (program, {launcher: options})
    PACKS = {
        "Counter-Strike Source (Steam)": ("cstrike_win64.exe", {
            "css-steam.exe": b"-steam -game cstrike",
            "css-steam-fullscreen.exe": b"-steam -game cstrike -fullscreen",
            "css-steam-windowed-noborder.exe": b"-steam -game cstrike -windowed -noborder"}),
        "Team Fortress 2 (Steam)": ("tf_win64.exe", {
            "tf2-steam.exe": b"-steam -game tf -novid",
            "tf2-steam-fullscreen.exe": b"-steam -game tf -novid -fullscreen",
            "tf2-steam-windowed-noborder.exe": b"-steam -game tf -novid -windowed -noborder"}),
    }

    def test_each_starts_its_games_program_from_where_the_readme_puts_it(self):
        folder = os.path.join(TOOLS["work"], "steam-packs")
        with zipfile.ZipFile(os.environ["RELEASE_ARCHIVE"]) as archive:
            archive.extractall(folder)
            top = os.path.join(folder, archive.namelist()[0].split("/", 1)[0])
        with open(os.path.join(top, "README.txt"), encoding="ascii") as file:
            readme = file.read().splitlines()
        cases = []
        for pack, (program, launchers) in self.PACKS.items():
            # README.txt names the folder to copy from, and the game's
            # usual folder in Steam: the same name without " (Steam)".
            self.assertIn(f"  {pack}", readme)
            game = "C:\\Program Files (x86)\\Steam\\steamapps\\common\\" + pack.removesuffix(
                " (Steam)")
            self.assertIn(f"  {game}", readme)
            cases += [(pack, program, name, options, game) for name, options in launchers.items()]

        def job(pack, program, name, game):
            # The game's folder below the case's own, as it lies below C:\.
            case = Case(os.path.join(top, pack, name), program=program,
                        game_folder=os.path.join(*game[3:].split("\\")))
            shutil.copy(TOOLS["probe"], os.path.join(case.start, "hl2.exe"))
            return case, case.run(case.quoted_launcher() + b" -console"), case.record()
        results = run_all([lambda pack=pack, program=program, name=name, game=game:
                           job(pack, program, name, game)
                           for pack, program, name, _, game in cases])
        for (pack, program, name, options, _), (case, exit_code, record) in zip(cases, results):
            with self.subTest(pack=pack, launcher=name):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(record[b"own_path"],
                                 windows_path(case.program_path(case.game)).encode())
                self.assertEqual(parameters_of(record), options + b" -console")
                self.assertEqual(case.starts(), 1, "no decoy was started as well")


class StampedTest(unittest.TestCase):
    """A launcher made by stamp-launcher.exe from run-css.exe forwards with its
    new options to its new program, and the version API reads its new texts."""

    OPTIONS, DESCRIPTION, MAKER = b"-game hl2mp -appid 320 -novid", "Run Deathmatch", "Ops Team"

    @classmethod
    def setUpClass(cls):
        css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        folder = os.path.join(TOOLS["work"], "stamped")
        os.makedirs(folder, exist_ok=True)
        cls.launcher = os.path.join(folder, "run-deathmatch.exe")
        subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], windows_path(css),
                        windows_path(cls.launcher), "--options", cls.OPTIONS.decode(),
                        "--description", cls.DESCRIPTION, "--maker", cls.MAKER,
                        "--version", "2.4.0.1"],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)

    def test_forwards_with_the_new_options(self):
        def job(tail):
            case = Case(self.launcher)
            line = case.quoted_launcher() + (b" " + tail if tail else b"")
            return case.run(line), case.record()
        results = run_all([lambda tail=tail: job(tail) for _, tail, _ in FORWARDING_CASES])
        for (case_name, _, forwarded), (exit_code, record) in zip(FORWARDING_CASES, results):
            with self.subTest(case=case_name):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(parameters_of(record), self.OPTIONS + forwarded)

    def test_a_signed_launcher_still_starts_the_program(self):
        signed = Signer(os.path.join(TOOLS["work"], "signer")).sign(
            self.launcher, os.path.join(os.path.dirname(self.launcher), "run-signed.exe"))
        case = Case(signed)
        self.assertEqual(case.run(case.quoted_launcher() + b" +map de_dust2"), 0)
        record = case.record()
        self.assertIsNotNone(record, "the program was started")
        self.assertEqual(parameters_of(record), self.OPTIONS + b" +map de_dust2")

    def test_another_program_starts_in_place_of_hl2(self):
        # Each launcher lies beside a probe at its new program's path and one
        # named hl2.exe, and, for a program in a folder below, one of the
        # program's file name alone; the folder it is started from holds
        # decoys at all of these.
        css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        # (program as given, as the launcher keeps it, options)
        programs = [
            ("other.exe", "other.exe", b"-novid -x"),
            ("Other Game.EXE", "Other Game.EXE", b"-game cstrike -appid 240"),
            ("bin\\win64\\game.exe", "bin\\win64\\game.exe", b"-novid"),
            ("x64/Release/game.exe", "x64\\Release\\game.exe", b"-game tf"),
            ("My Game\\Binaries\\Win64\\My Game.exe", "My Game\\Binaries\\Win64\\My Game.exe",
             b"-windowed"),
        ]
        stamped = {}
        for index, (given, program, options) in enumerate(programs):
            stamped[given] = os.path.join(TOOLS["work"], "stamped", f"program-{index}.exe")
            done = subprocess.run(
                ["wine", os.environ["LAUNCHER_STAMP"], windows_path(css),
                 windows_path(stamped[given]), "--program", given,
                 "--options", options.decode()],
                stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
            self.assertEqual((done.returncode, done.stderr), (0, b""), given)
            with open(stamped[given], "rb") as file:
                self.assertIn(program.encode() + b"\0", file.read(), "kept with backslashes")
        tails = [case for case in FORWARDING_CASES
                 if case[0] in ("no arguments", "two words", "quoted pair then word")]

        def job(given, program, tail):
            case = Case(stamped[given], program=program)
            for folder in (case.game, case.start):
                for decoy in {"hl2.exe", program.split("\\")[-1]} - {program}:
                    shutil.copy(TOOLS["probe"], os.path.join(folder, decoy))
            line = case.quoted_launcher() + (b" " + tail if tail else b"")
            exit_code, record = case.run(line), case.record()
            time.sleep(1)  # room for a second start to show
            return case, exit_code, record

        jobs, labels = [], []
        for given, program, options in programs:
            for case_name, tail, forwarded in tails:
                jobs.append(lambda given=given, program=program, tail=tail:
                            job(given, program, tail))
                labels.append((given, case_name, options + forwarded))
        for (given, case_name, expected), (case, exit_code, record) in zip(labels,
                                                                           run_all(jobs)):
            with self.subTest(program=given, case=case_name):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "a program was started")
                self.assertEqual(record[b"own_path"],
                                 windows_path(case.program_path(case.game)).encode())
                self.assertEqual(record[b"current_folder"], windows_path(case.game).encode())
                self.assertEqual(parameters_of(record), expected)
                self.assertEqual(case.starts(), 1, "no decoy was started as well")

    def test_options_with_quotes_and_backslashes_reach_the_program_as_written(self):
        css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        cases = [b'+name "Big Bob" +exec cfg\\night.cfg', b'-game "C:\\Mods\\My Mod\\" -x',
                 b'+connect "" -novid "+exec a b.cfg"']
        launchers = []
        for index, options in enumerate(cases):
            launchers.append(os.path.join(TOOLS["work"], "stamped", f"quoted-{index}.exe"))
            done = subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], windows_path(css),
                                   windows_path(launchers[-1]), "--options", options.decode()],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=60,
                                  check=False)
            self.assertEqual((done.returncode, done.stderr), (0, b""), options)

        def job(launcher):
            case = Case(launcher)
            return case.run(case.quoted_launcher() + b" +map de_dust2"), case.record()
        results = run_all([lambda launcher=launcher: job(launcher) for launcher in launchers])
        for options, (exit_code, record) in zip(cases, results):
            with self.subTest(options=options):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(parameters_of(record), options + b" +map de_dust2")

    def test_version_api_reads_texts_of_any_script(self):
        # As Explorer's Details tab and Task Manager read them: the UTF-16 of
        # the texts, padded with spaces to the slots' widths in code units.
        css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        cases = [("Запуск Counter-Strike: Source", "Клан «Север»"),
                 ("カウンターストライクを起動", "ゲーム仲間の会"),
                 ("Run CSS 🎮🔫", "🎮 Clan 🏆")]

        def padded(text, width):
            return text + " " * (width - len(text.encode("utf-16-le")) // 2)
        for index, (description, maker) in enumerate(cases):
            with self.subTest(description=description):
                launcher = os.path.join(TOOLS["work"], "stamped", f"texts-{index}.exe")
                subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], windows_path(css),
                                windows_path(launcher), "--description", description,
                                "--maker", maker], stdin=subprocess.DEVNULL,
                               capture_output=True, check=True, timeout=60)
                read = subprocess.run(
                    ["wine", os.environ["LAUNCHER_VERSION_READER"], windows_path(launcher),
                     "CompanyName", "FileDescription", "LegalCopyright"],
                    stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
                self.assertEqual(read.stdout.decode("utf-8").splitlines()[-3:], [
                    f"CompanyName [{padded(maker, 60)}]",
                    f"FileDescription [{padded(description, 60)}]",
                    f"LegalCopyright [{padded(maker, 100)}]",
                ])
    def test_the_launchers_of_a_pack_start_their_programs(self):
        # The three ways to start a Steam game, packed by stamp-launcher.exe
        # and unpacked by Python's zipfile: each starts its own program
        # beside it, not the decoy in the folder it is started from.
        css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        folder = os.path.join(TOOLS["work"], "pack")
        os.makedirs(folder, exist_ok=True)
        ways = [("run-tf2.exe", b"-game tf"), ("run-tf2-fullscreen.exe", b"-game tf -fullscreen"),
                ("run-tf2-windowed.exe", b"-game tf -windowed -noborder")]
        for name, options in ways:
            subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], windows_path(css),
                            windows_path(os.path.join(folder, name)), "--program", "tf_win64.exe",
                            "--options", options.decode()],
                           stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        pack = os.path.join(folder, "tf2.zip")
        subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], "--pack", windows_path(pack)]
                       + [windows_path(os.path.join(folder, name)) for name, _ in ways],
                       stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        unpacked = os.path.join(folder, "unpacked")
        with zipfile.ZipFile(pack) as archive:
            archive.extractall(unpacked)

        def job(name):
            case = Case(os.path.join(unpacked, name), program="tf_win64.exe")
            return case, case.run(case.quoted_launcher() + b" +map ctf_2fort"), case.record()
        for (name, options), (case, exit_code, record) in zip(
                ways, run_all([lambda name=name: job(name) for name, _ in ways])):
            with self.subTest(launcher=name):
                self.assertEqual(exit_code, 0)
                self.assertIsNotNone(record, "the program was started")
                self.assertEqual(record[b"own_path"],
                                 windows_path(case.program_path(case.game)).encode())
                self.assertEqual(parameters_of(record), options + b" +map ctf_2fort")

    def test_version_api_reads_the_new_texts(self):
        read = subprocess.run(
            ["wine", os.environ["LAUNCHER_VERSION_READER"], windows_path(self.launcher),
             "CompanyName", "FileDescription", "FileVersion", "LegalCopyright"],
            stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
        lines = read.stdout.decode("ascii").splitlines()
        self.assertEqual(lines[0], "FileVersion 2.4.0.1")
        self.assertEqual(lines[-4:], [
            f"CompanyName [{self.MAKER.ljust(60)}]",
            f"FileDescription [{self.DESCRIPTION.ljust(60)}]",
            f"FileVersion [{'2.4.0.1'.ljust(20)}]",
            f"LegalCopyright [{self.MAKER.ljust(100)}]",
        ])


class LargeIconTest(unittest.TestCase):
    """Launchers that stamp-launcher.exe made from pictures of 256 pixels:
    Windows loads their icon at 256 x 256 from the PNG image itself, not
    scaled up from the 48-pixel one, whether the PNG holds RGBA pixels (the
    default artwork) or a palette (a picture of three flat colours), and the
    launcher still starts its program."""

    @classmethod
    def setUpClass(cls):
        cls.css = next(path for name, _, path in LAUNCHERS if name == "run-css")
        cls.folder = os.path.join(TOOLS["work"], "large-icon")
        os.makedirs(cls.folder, exist_ok=True)
        cls.pictures = [os.environ["LAUNCHER_LARGE_PICTURE"], os.environ["LAUNCHER_FLAT_PICTURE"]]
        cls.made = []
        for index, picture in enumerate(cls.pictures):
            launcher = os.path.join(cls.folder, f"run-large-{index}.exe")
            subprocess.run(["wine", os.environ["LAUNCHER_STAMP"], windows_path(cls.css),
                            windows_path(launcher), "--icon", windows_path(picture)],
                           stdin=subprocess.DEVNULL, capture_output=True, check=True, timeout=60)
            cls.made.append(launcher)
        cls.launcher = cls.made[0]

    def loaded(self, launcher, side):
        """The size of the icon that LoadImageW gives, and its BGRA pixels."""
        pixels = os.path.join(self.folder, f"{os.path.basename(launcher)}-{side}.bgra")
        read = subprocess.run(["wine", os.environ["LAUNCHER_ICON_READER"], windows_path(launcher),
                               str(side), windows_path(pixels)],
                              stdin=subprocess.DEVNULL, capture_output=True, check=True,
                              timeout=60)
        with open(pixels, "rb") as file:
            return tuple(int(word) for word in read.stdout.split()), file.read()

    def test_windows_loads_the_256_pixel_image(self):
        from PIL import Image
        cases = [(launcher, picture, True) for launcher, picture in zip(self.made, self.pictures)]
        cases.append((self.css, self.pictures[0], False))
        for launcher, path, shows_picture in cases:
            picture = Image.open(path).convert("RGBA")
            # The picture's colours where it is opaque, in Windows' order.
            wanted = [(b, g, r) for r, g, b, a in picture.getdata() if a == 255]
            with self.subTest(launcher=os.path.basename(launcher)):
                size, pixels = self.loaded(launcher, 256)
                self.assertEqual(size, (256, 256))
                got = [tuple(pixels[at:at + 3]) for at, (*_, a) in
                       zip(range(0, len(pixels), 4), picture.getdata()) if a == 255]
                # The built launcher has no such image: Windows scales its
                # 48-pixel one up, which cannot give the picture's pixels.
                self.assertEqual(got == wanted, shows_picture)
        self.assertEqual(self.loaded(self.launcher, 48)[0], (48, 48))

    def test_the_launcher_still_starts_its_program(self):
        case = Case(self.launcher)
        self.assertEqual(case.run(case.quoted_launcher() + b" +map de_dust2"), 0)
        record = case.record()
        self.assertIsNotNone(record, "the program was started")
        self.assertEqual(parameters_of(record), b"-game cstrike -appid 240 +map de_dust2")


if __name__ == "__main__":
    unittest.main(verbosity=2)
