#!/usr/bin/env python3
"""Writes the core's table of invisible characters from Unicode's own data.

  invisible_characters.py UnicodeData.txt SOURCE.cpp

The table holds every format character (general category Cf), such as the
bidirectional controls, soft hyphen and byte order mark, and the line and
paragraph separators (Zl, Zp), except the zero-width non-joiner and joiner
(U+200C, U+200D), which emoji and several scripts need. The control
characters (Cc) are the core's own rule. UnicodeData.txt is Debian's
unicode-data, so a build's table follows the Unicode version of its system.
"""

import sys

KEPT = {0x200C, 0x200D}
CATEGORIES = {"Cf", "Zl", "Zp"}


def invisible_ranges(lines):
    points = []
    first = None
    for line in lines:
        fields = line.split(";")
        if len(fields) < 3:
            continue
        value, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first = value
            continue
        start = first if name.endswith(", Last>") and first is not None else value
        first = None
        if category in CATEGORIES:
            points.extend(point for point in range(start, value + 1) if point not in KEPT)
    ranges = []
    for point in sorted(points):
        if ranges and ranges[-1][1] + 1 == point:
            ranges[-1][1] = point
        else:
            ranges.append([point, point])
    return ranges


def main():
    data, output = sys.argv[1:3]
    with open(data, encoding="utf-8") as file:
        ranges = invisible_ranges(file)
    if not ranges:
        sys.exit(f"{data}: no format characters found")
    rows = "\n".join(f"    {{0x{low:04X}, 0x{high:04X}}}," for low, high in ranges)
    text = f"""// Made by cmake/invisible_characters.py from {data.rsplit("/", 1)[-1]}.
#include "unicode_text.h"

#include <algorithm>
#include <iterator>

namespace stamp {{
namespace {{

struct CodeRange {{
  char32_t first;
  char32_t last;
}};

// In order, apart from one another.
constexpr CodeRange kInvisible[] = {{
{rows}
}};

}}  // namespace

bool IsInvisibleCharacter(char32_t value) {{
  const auto after = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), value,
                                      [](char32_t v, const CodeRange& range) {{ return v < range.first; }});
  return after != std::begin(kInvisible) && value <= std::prev(after)->last;
}}

}}  // namespace stamp
"""
    with open(output, "w", encoding="utf-8") as file:
        file.write(text)


main()
