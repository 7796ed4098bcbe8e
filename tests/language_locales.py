#!/usr/bin/env python3
"""The glibc locales that set each catalogue's language for the tests, made
from the tag alone: its region where it has one (pt-BR: pt_BR.UTF-8), else
the language's own country if glibc has it (de: de_DE.UTF-8), else glibc's
first locale of the language (ja: ja_JP.UTF-8). And a locale of a language
that has no catalogue, for the tests that expect English.

Usage: language_locales.py TRANSLATIONS   prints the locales that the tests
of the catalogues in TRANSLATIONS need, one a line (test.sh makes them).
"""

import glob
import os
import sys

SUPPORTED = "/usr/share/i18n/SUPPORTED"
# Languages that the tests may take for one without a catalogue, in order.
UNCATALOGUED = ["nl", "it", "sv", "fi", "da"]


def supported_locales():
    try:
        with open(SUPPORTED, encoding="ascii", errors="replace") as file:
            return [line.split()[0] for line in file if line.strip() and not line.startswith("#")]
    except OSError:
        return []


def locale_of(tag):
    language, _, region = tag.partition("-")
    if region:
        return f"{language}_{region.upper()}.UTF-8"
    known = [name for name in supported_locales()
             if name.startswith(f"{language}_") and name.endswith(".UTF-8")]
    own = f"{language}_{language.upper()}.UTF-8"
    if own in known or not known:
        return own
    return known[0]


def catalogue_tags(translations):
    return sorted(os.path.basename(path)[:-3]
                  for path in glob.glob(os.path.join(translations, "*.po")))


def locale_without_catalogue(tags):
    """A locale whose language has no catalogue among tags."""
    languages = {tag.partition("-")[0] for tag in tags}
    return locale_of(next(language for language in UNCATALOGUED if language not in languages))


def main(arguments):
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    tags = catalogue_tags(arguments[0])
    for name in [locale_of(tag) for tag in tags] + [locale_without_catalogue(tags)]:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
