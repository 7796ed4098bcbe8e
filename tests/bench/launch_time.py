#!/usr/bin/env python3
"""Whole-process launch time of the shipped launchers under Wine.

For each launcher, starts it (with the probe as hl2.exe beside it) with an
empty command line and with the longest one, about 28,000 bytes of one-letter
arguments, alternating the two, and reports the median time from the start
request to the launcher's end for each, and their ratio.

Usage: launch_time.py DRIVER PROBE WORK-FOLDER RUNS LAUNCHER...
WINEPREFIX must name a booted prefix (tests/e2e/wine-prefix.sh start).
"""

import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from wine_cases import Case  # noqa: E402

LONG_LINE_BYTES = 28000


def main():
    driver, probe, work, runs, launchers = (sys.argv[1], sys.argv[2], sys.argv[3],
                                            int(sys.argv[4]), sys.argv[5:])
    tools = {"driver": driver, "probe": probe, "work": work}
    print(f"{'launcher':<24} {'empty (ms)':>11} {'28,000 bytes (ms)':>18} {'ratio':>6}")
    failed = False
    for path in launchers:
        case = Case(tools, path, decoy_in_start=False)
        empty = case.quoted_launcher()
        longest = empty + b" a" * ((LONG_LINE_BYTES - len(empty)) // 2)
        times = {empty: [], longest: []}
        # One start of each first, not counted: it warms Wine's caches.
        for line in [empty, longest] + [empty, longest] * runs:
            exit_code = case.run(line)
            if exit_code != 0:
                print(f"{path}: exit code {exit_code}", file=sys.stderr)
                failed = True
            times[line].append(case.microseconds / 1000)
        empty_ms = statistics.median(times[empty][1:])
        longest_ms = statistics.median(times[longest][1:])
        name = os.path.splitext(os.path.basename(path))[0]
        print(f"{name:<24} {empty_ms:>11.1f} {longest_ms:>18.1f} {longest_ms / empty_ms:>6.2f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
