#!/usr/bin/env python3
"""Whole-process launch time of the shipped launchers under Wine, over the
floor of a program that makes only the same request of the shell.

Every launcher and the floor program FLOOR (the build's shell_request_only)
are started with an empty command line and with the longest one, about
28,000 bytes of one-letter arguments. One round starts every program once
with each line, in an order that moves on by one each round; the time runs
from the start request to the program's end. For each round and line the
launcher's time is divided by the floor's from the same round, and the
report gives the median of those ratios, so that a slow phase of the machine,
which slows a whole round, cancels out. It also gives the median times.

Beside every program lies HL2, a program that ends at once: Wine's shell
waits for the program it started to be ready, so the start-up of a larger
stand-in would be counted too. Every start waits for the last one's
processes to be fully gone, which Wine finishes only after they have been
reported ended; without that pause one start's tear-down slows the next.

Usage: launch_time.py DRIVER HL2 WORK-FOLDER ROUNDS FLOOR LAUNCHER...
WINEPREFIX must name a booted prefix (tests/e2e/wine-prefix.sh start).
Ends with 1 if any start did not end with exit code 0.
"""

import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from wine_cases import Case, windows_path  # noqa: E402

LONG_LINE_BYTES = 28000
PAUSE_MS = 250
LINES = ("empty", "28,000 bytes")


def main():
    driver, hl2, work, rounds, floor, launchers = (
        os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5],
        sys.argv[6:])
    tools = {"driver": driver, "probe": hl2, "work": work}
    programs = launchers + [floor]
    pairs, arguments = [], []
    for program in programs:
        case = Case(tools, program, decoy_in_start=False)
        empty = case.quoted_launcher()
        longest = empty + b" a" * ((LONG_LINE_BYTES - len(empty)) // 2)
        for line_index, line in enumerate((empty, longest)):
            path = os.path.join(case.root, f"line-{line_index}")
            with open(path, "wb") as file:
                file.write(line)
            pairs.append((program, line_index))
            arguments += [windows_path(case.launcher), windows_path(path)]
    # One more round than counted: the first warms Wine's caches.
    driven = subprocess.run(
        ["wine", driver, "--rounds", str(rounds + 1), str(PAUSE_MS)] + arguments,
        cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        check=False)
    if driven.returncode != 0:
        print(f"driver failed: {driven.stderr!r}", file=sys.stderr)
        return 1
    times = {}  # (program, line) -> {round: milliseconds}
    failed = False
    for row in driven.stdout.decode().splitlines():
        round_index, pair, exit_code, microseconds = (int(word) for word in row.split())
        program, line_index = pairs[pair]
        if exit_code != 0:
            print(f"{program}: exit code {exit_code}", file=sys.stderr)
            failed = True
        if round_index > 0:
            times.setdefault((program, line_index), {})[round_index] = microseconds / 1000

    print(f"{rounds} rounds; median time, and median of the per-round ratios over "
          f"{os.path.splitext(os.path.basename(floor))[0]}")
    print(f"{'program':<24} {'empty (ms)':>11} {'ratio':>6} {'28,000 bytes (ms)':>18} {'ratio':>6}")
    for program in programs:
        cells = []
        for line_index in range(len(LINES)):
            own, base = times[(program, line_index)], times[(floor, line_index)]
            ratio = statistics.median(own[r] / base[r] for r in own)
            cells.append((statistics.median(own.values()), ratio))
        name = os.path.splitext(os.path.basename(program))[0]
        print(f"{name:<24} {cells[0][0]:>11.1f} {cells[0][1]:>6.3f} "
              f"{cells[1][0]:>18.1f} {cells[1][1]:>6.3f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
