#!/usr/bin/env python3
"""The message catalogues' compiler refuses what would show a user a wrong or
missing text, naming it, and the project's own catalogues pass its checks.

Usage: check_catalogue.py COMPILER TRANSLATIONS [unittest arguments]
"""

import os
import subprocess
import sys
import tempfile
import unittest

COMPILER, TRANSLATIONS = sys.argv[1], sys.argv[2]
LANGUAGES = ["ru", "pt-BR", "zh-CN"]

HEADER = """msgid ""
msgstr ""
"Language: {language}\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Plural-Forms: nplurals={plurals}; plural={rule};\\n"
"""
TEMPLATE = HEADER.format(language="en", plurals=2, rule="(n != 1)") + """
#, python-brace-format
msgctxt "no-such-file"
msgid "{file}: no such file"
msgstr ""

#, python-brace-format
msgctxt "too-long"
msgid "is {count} character long"
msgid_plural "is {count} characters long"
msgstr[0] ""
msgstr[1] ""
"""
RUSSIAN = HEADER.format(language="ru", plurals=3, rule="(n%10==1 && n%100!=11 ? 0 : 1)")
GOOD_ENTRIES = """
msgctxt "no-such-file"
msgid "{file}: no such file"
msgstr "{file}: такого файла нет"

msgctxt "too-long"
msgid "is {count} character long"
msgid_plural "is {count} characters long"
msgstr[0] "длиной {count} символ"
msgstr[1] "длиной {count} символа"
msgstr[2] "длиной {count} символов"
"""


def compile_catalogue(russian, template=TEMPLATE):
    folder = tempfile.mkdtemp()
    paths = {name: os.path.join(folder, name) for name in ("t.pot", "ru.po", "t.h", "t.cpp")}
    for name, text in (("t.pot", template), ("ru.po", russian)):
        with open(paths[name], "w", encoding="utf-8") as file:
            file.write(text)
    done = subprocess.run([sys.executable, COMPILER, "cpp", paths["t.pot"], paths["t.h"],
                           paths["t.cpp"], f"ru={paths['ru.po']}"],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stderr, paths


class CatalogueCheckTest(unittest.TestCase):
    def test_a_complete_translation_compiles(self):
        code, err, paths = compile_catalogue(RUSSIAN + GOOD_ENTRIES)
        self.assertEqual((code, err), (0, ""))
        with open(paths["t.cpp"], encoding="utf-8") as file:
            table = file.read()
        # English, and the two languages not given, which show English; not
        # Russian.
        self.assertEqual(table.count('"{file}: no such file"'), 3, table)

    def test_faults_are_refused_and_named(self):
        cases = [
            ("a missing message", RUSSIAN + "\n" + GOOD_ENTRIES.split("\n\n")[1],
             "no-such-file has no translation"),
            ("an argument renamed", RUSSIAN + GOOD_ENTRIES.replace(
                "{file}: такого", "{name}: такого"), "no-such-file has the arguments ['name']"),
            ("an argument dropped from one plural form", RUSSIAN + GOOD_ENTRIES.replace(
                "длиной {count} символа", "длиной в два символа"), "too-long has the arguments []"),
            ("too few plural forms", RUSSIAN + GOOD_ENTRIES.replace(
                'msgstr[2] "длиной {count} символов"\n', ""), "too-long has 2 forms, not 3"),
            ("a fuzzy translation", RUSSIAN + GOOD_ENTRIES.replace(
                'msgctxt "no-such-file"', '#, fuzzy\nmsgctxt "no-such-file"'),
             "no-such-file is fuzzy or empty"),
            ("an empty translation", RUSSIAN + GOOD_ENTRIES.replace(
                '"{file}: такого файла нет"', '""'), "no-such-file is fuzzy or empty"),
            ("a message the template lacks", RUSSIAN + GOOD_ENTRIES +
             '\nmsgctxt "gone"\nmsgid "gone"\nmsgstr "нет"\n', "gone is not in"),
            ("another English text", RUSSIAN + GOOD_ENTRIES.replace(
                'msgid "{file}: no such file"', 'msgid "{file}: not found"'),
             "no-such-file translates another English text"),
            ("the language's plural forms wrong", GOOD_ENTRIES.join(
                [RUSSIAN.replace("nplurals=3", "nplurals=2"), ""]),
             "Plural-Forms must give nplurals=3"),
        ]
        for name, russian, problem in cases:
            with self.subTest(case=name):
                code, err, _ = compile_catalogue(russian)
                self.assertEqual(code, 1, err)
                self.assertIn(problem, err)

    def test_the_projects_catalogues_pass(self):
        folder = tempfile.mkdtemp()
        for template, languages in (
                ("stamp-launcher.pot", {language: f"{language}.po" for language in LANGUAGES}),
                ("page/launcher-maker.pot",
                 {language: f"page/{language}.po" for language in LANGUAGES})):
            with self.subTest(template=template):
                done = subprocess.run(
                    [sys.executable, COMPILER, "cpp", os.path.join(TRANSLATIONS, template),
                     os.path.join(folder, "t.h"), os.path.join(folder, "t.cpp")] +
                    [f"{language}={os.path.join(TRANSLATIONS, path)}"
                     for language, path in languages.items()],
                    capture_output=True, text=True, check=False)
                self.assertEqual((done.returncode, done.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
