"""Lays out, starts and reads back one start of a launcher under Wine.

A case is a folder "game" that holds the launcher and, at the path of the
program it starts (hl2.exe unless given; a path such as bin\\game.exe lies
in folders below the launcher's), a probe that records how it was started,
and a folder "start" that holds a decoy at that same path (the same probe)
and from which the launcher is started. A driver program starts the
launcher with an exact raw command line and reports its exit code and how
long it ran.
"""

import concurrent.futures
import os
import shutil
import subprocess
import tempfile
import time

SW_SHOWNORMAL = 1
RECORD_WAIT_SECONDS = 30
PARALLEL_RUNS = 6


def windows_path(path):
    """The name of a Linux path on Wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Case:
    """One start of one launcher: its folders, and what came of it."""

    def __init__(self, tools, launcher_path, file_name=None, game_folder="game",
                 probe_beside=True, decoy_in_start=True, program="hl2.exe"):
        self.driver = os.path.abspath(tools["driver"])
        os.makedirs(tools["work"], exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="case-", dir=tools["work"])
        self.game = os.path.join(self.root, game_folder)
        self.start = os.path.join(self.root, "start")
        os.makedirs(self.game)
        os.makedirs(self.start)
        self.launcher = os.path.join(
            self.game, file_name or os.path.basename(launcher_path))
        shutil.copy(launcher_path, self.launcher)
        self.program = program
        for folder, wanted in ((self.game, probe_beside), (self.start, decoy_in_start)):
            if wanted:
                os.makedirs(os.path.dirname(self.program_path(folder)), exist_ok=True)
                shutil.copy(tools["probe"], self.program_path(folder))
        self.record_path = os.path.join(self.root, "record")
        self.microseconds = None

    def program_path(self, folder):
        """Where the program lies below the folder: the launcher names it
        with backslashes between the parts."""
        return os.path.join(folder, *self.program.split("\\"))

    def quoted_launcher(self, encoding="ascii"):
        """The launcher's full path in quotes, as a program name."""
        return b'"' + windows_path(self.launcher).encode(encoding) + b'"'

    def files(self):
        return sorted(os.path.relpath(os.path.join(folder, name), self.root)
                      for folder, _, names in os.walk(self.root) for name in names)

    def run(self, command_line, application=None, folder="", show=SW_SHOWNORMAL,
            locale=None, extra_environment=None, wide=False):
        """Starts the launcher through the driver, from the start folder.
        application None means the launcher's full path; "" leaves the
        program to be found from the command line. wide starts it through
        the wide calls, with the command line in UTF-8, so that names the
        code page cannot hold arrive whole (locale must then be a UTF-8 one).
        Gives its exit code and keeps how long it ran in microseconds."""
        command_file = os.path.join(self.root, "command-line")
        with open(command_file, "wb") as file:
            file.write(command_line)
        if application is None:
            application = windows_path(self.launcher)
        environment = dict(os.environ)
        environment["LAUNCHER_PROBE_RECORD"] = windows_path(self.record_path)
        if locale:
            environment["LC_ALL"] = locale
        environment.update(extra_environment or {})
        driven = subprocess.run(
            ["wine", self.driver] + (["--wide"] if wide else [])
            + [windows_path(command_file), application, folder, str(show)],
            cwd=self.start, env=environment, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, check=False)
        words = driven.stdout.split()
        if driven.returncode != 0 or len(words) != 3 or words[0] != b"exit":
            raise AssertionError(f"driver failed ({driven.returncode}): "
                                 f"{driven.stdout!r} {driven.stderr!r}")
        self.microseconds = int(words[2])
        return int(words[1])

    def record(self, wait=RECORD_WAIT_SECONDS):
        """What the probe recorded, as a dict of bytes, or None when no
        probe was started within wait seconds."""
        deadline = time.monotonic() + wait
        while not os.path.exists(self.record_path):
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)
        with open(self.record_path, "rb") as file:
            fields = file.read().split(b"\0")[:-1]
        return dict(zip(fields[0::2], fields[1::2]))

    def starts(self):
        try:
            return os.path.getsize(self.record_path + ".starts")
        except FileNotFoundError:
            return 0


def parameters_of(record):
    """The parameters of the started program: its command line after the
    quoted program name that the shell puts first."""
    line = record[b"command_line"]
    if not line.startswith(b'"'):
        raise AssertionError(f"program name not quoted: {line!r}")
    closing = line.index(b'"', 1)
    if line[closing + 1:closing + 2] != b" ":
        raise AssertionError(f"no space after the program name: {line!r}")
    return line[closing + 2:]


def run_all(jobs):
    """Runs the callables concurrently: every case is its own process tree."""
    with concurrent.futures.ThreadPoolExecutor(PARALLEL_RUNS) as pool:
        return list(pool.map(lambda job: job(), jobs))
