"""Checks that what the tool or the page prints of a hostile file hides nothing.

Every text that comes from a file reaches the terminal and the page with its
control characters, escape sequences, bidirectional controls and other
invisible format characters shown as visible escapes, and a name never starts
a line of its own. These checks read the printed text as a terminal or a
browser would, independently of the escaping that the core does, so that
every test of a hostile input can say the same thing the same way:

    from printed_text import assert_one_clean_line, assert_clean_lines
    assert_one_clean_line(self, stderr)        # a refusal: one line, nothing hidden
    assert_clean_lines(self, stdout)            # --show's lines: nothing hidden

Python's unicodedata, not the core's table, decides what is invisible.
"""

import unicodedata

# The joiners that emoji and several scripts need; they are format
# characters, but neither hides nor reorders text.
KEPT_FORMAT_CHARACTERS = {"\u200c", "\u200d"}


def hidden_characters(text):
    """The characters of text that a terminal or browser would not show as
    themselves, or that would move or end a line: (index, character) pairs.
    Line feeds count too; split the lines first where they are expected."""
    found = []
    for index, character in enumerate(text):
        category = unicodedata.category(character)
        if category in ("Cc", "Zl", "Zp", "Cs") or (
                category == "Cf" and character not in KEPT_FORMAT_CHARACTERS):
            found.append((index, character))
    return found


def _as_text(test, printed):
    if isinstance(printed, bytes):
        try:
            return printed.decode("utf-8")
        except UnicodeDecodeError as error:
            test.fail(f"printed bytes are not UTF-8 ({error}): {printed!r}")
    # A text decoded with errors="replace" shows bytes that were not UTF-8
    # as U+FFFD, which the core never prints for them.
    if "\ufffd" in printed:
        test.fail(f"printed text held bytes that are not UTF-8: {printed!r}")
    return printed


def assert_clean_lines(test, printed):
    """Every line of printed (str or bytes), each ended by a line feed, holds
    no hidden character. Gives the lines, without their ends."""
    text = _as_text(test, printed)
    if text and not text.endswith("\n"):
        test.fail(f"printed text does not end its last line: {text!r}")
    # Windows' text mode ends lines with CR LF.
    lines = [line.removesuffix("\r") for line in text.split("\n")[:-1]] if text else []
    for number, line in enumerate(lines, 1):
        hidden = hidden_characters(line)
        if hidden:
            shown = ", ".join(f"U+{ord(c):04X} at {i}" for i, c in hidden)
            test.fail(f"line {number} hides characters ({shown}): {line!r}")
    return lines


def assert_one_clean_line(test, printed):
    """printed is exactly one line, ended by a line feed, that hides nothing,
    as every refusal and warning is. Gives the line."""
    lines = assert_clean_lines(test, printed)
    if len(lines) != 1:
        test.fail(f"expected one line, got {len(lines)}: {printed!r}")
    return lines[0]
