#!/usr/bin/env python3
"""Makes the core's table of Unicode's simple case folding.

  make_case_folding.py CaseFolding.txt SOURCE.cpp

CaseFolding.txt is the Unicode Character Database's file (Debian's
unicode-data package installs it in /usr/share/unicode). Its common (C) and
simple (S) mappings are the simple case folding, one code point to one;
the full (F) and Turkic (T) ones are left out. SOURCE.cpp gets the table
kCaseFoldings of case_folding.h: runs of code points, every one or every
other, that fold by the same distance (A to Z, or the Latin letters that
alternate capital and small), sorted by their first code point.
"""

import re
import sys

LINE = re.compile(r"^([0-9A-F]{4,6}); ([CFST]); ([0-9A-F ]+); #")


def simple_foldings(path):
    foldings, version = {}, None
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            if version is None and line.startswith("# CaseFolding-"):
                version = line[len("# CaseFolding-"):].strip().removesuffix(".txt")
            if not line.strip() or line.startswith("#"):
                continue
            match = LINE.match(line)
            if match is None:
                raise SystemExit(f"{path}:{number}: not a case folding line: {line.rstrip()}")
            code, status, mapping = match.groups()
            if status in "CS":
                foldings[int(code, 16)] = int(mapping, 16)
    if not foldings or version is None:
        raise SystemExit(f"{path}: holds no case folding of a known version")
    return version, sorted(foldings.items())


def runs_of(foldings):
    """The foldings as runs: [first, last, distance, step]."""
    runs = []
    for code, folded in foldings:
        if runs:
            first, last, distance, step = runs[-1]
            if folded - code == distance and code - last in ((1, 2) if step == 0 else (step,)):
                runs[-1] = [first, code, distance, code - last]
                continue
        runs.append([code, code, folded - code, 0])
    return [[first, last, distance, step or 1] for first, last, distance, step in runs]


def main():
    source, output = sys.argv[1:]
    version, foldings = simple_foldings(source)
    rows = "\n".join(f"    {{0x{first:04X}, 0x{last:04X}, {distance}, {step}}},"
                     for first, last, distance, step in runs_of(foldings))
    with open(output, "w", encoding="ascii", newline="\n") as file:
        file.write(f"""// Made by cmake/make_case_folding.py from Unicode's CaseFolding.txt {version}:
// its simple case folding, by code point.
#include "case_folding.h"

namespace stamp {{

namespace {{

constexpr CaseFolding kTable[] = {{
{rows}
}};

}}  // namespace

const std::span<const CaseFolding> kCaseFoldings = kTable;

}}  // namespace stamp
""")


if __name__ == "__main__":
    main()
