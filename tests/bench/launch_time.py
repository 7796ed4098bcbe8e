#!/usr/bin/env python3
"""Whole-process launch time of the shipped launchers under Wine.

For each launcher, starts it with an empty command line and with the longest
one, about 28,000 bytes of one-letter arguments, alternating the two, and
reports the median time from the start request to the launcher's end for
each, and their ratio.

Beside the launcher lies HL2, a program that ends at once: Wine's shell
waits for the program it started to be ready, so the start-up of a larger
stand-in would be counted too. Every start waits for the last one's
processes to be fully gone, which Wine finishes only after they have been
reported ended; without that pause one start's tear-down slows the next.

To tell the launcher's share from Wine's, give also the build's
shell_request_only.exe, which makes only the same request of the shell.

Usage: launch_time.py DRIVER HL2 WORK-FOLDER RUNS LAUNCHER...
WINEPREFIX must name a booted prefix (tests/e2e/wine-prefix.sh start).
"""

import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from wine_cases import Case, windows_path  # noqa: E402

LONG_LINE_BYTES = 28000
PAUSE_MS = 250


def main():
    driver, hl2, work, runs, launchers = (os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3],
                                          int(sys.argv[4]), sys.argv[5:])
    tools = {"driver": driver, "probe": hl2, "work": work}
    print(f"{'launcher':<24} {'empty (ms)':>11} {'28,000 bytes (ms)':>18} {'ratio':>6}")
    failed = False
    for path in launchers:
        case = Case(tools, path, decoy_in_start=False)
        empty = case.quoted_launcher()
        longest = empty + b" a" * ((LONG_LINE_BYTES - len(empty)) // 2)
        files = []
        for label, line in (("empty", empty), ("longest", longest)):
            files.append(os.path.join(case.root, label))
            with open(files[-1], "wb") as file:
                file.write(line)
        # One more round than counted: the first warms Wine's caches.
        driven = subprocess.run(
            ["wine", driver, "--alternate", str(runs + 1), str(PAUSE_MS),
             windows_path(case.launcher)] + [windows_path(file) for file in files],
            cwd=case.start, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, check=False)
        if driven.returncode != 0:
            print(f"{path}: driver failed: {driven.stderr!r}", file=sys.stderr)
            return 1
        times = ([], [])
        for line in driven.stdout.decode().splitlines():
            index, exit_code, microseconds = (int(word) for word in line.split())
            if exit_code != 0:
                print(f"{path}: exit code {exit_code}", file=sys.stderr)
                failed = True
            times[index].append(microseconds / 1000)
        empty_ms = statistics.median(times[0][1:])
        longest_ms = statistics.median(times[1][1:])
        name = os.path.splitext(os.path.basename(path))[0]
        print(f"{name:<24} {empty_ms:>11.1f} {longest_ms:>18.1f} {longest_ms / empty_ms:>6.2f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
