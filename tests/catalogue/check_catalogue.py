#!/usr/bin/env python3
"""The message catalogues' compiler refuses what would show a user a wrong or
missing text, naming it, makes each language's plural rule from its header,
and the project's own catalogues pass its checks.

Usage: check_catalogue.py COMPILER TRANSLATIONS [unittest arguments]
STAMP_LANGUAGES in the environment names the languages of the build besides
English, separated by commas.
"""

import os
import subprocess
import sys
import tempfile
import unittest

COMPILER, TRANSLATIONS = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.dirname(os.path.abspath(COMPILER)))
import compile_messages  # noqa: E402
LANGUAGES = [tag for tag in os.environ.get("STAMP_LANGUAGES", "").split(",") if tag]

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
RUSSIAN = HEADER.format(language="ru", plurals=3,
                        rule="(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
                             "(n%100<10 || n%100>=20) ? 1 : 2)")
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


def compile_catalogue(russian, template=TEMPLATE, options=()):
    folder = tempfile.mkdtemp()
    paths = {name: os.path.join(folder, name) for name in ("t.pot", "ru.po", "t.h", "t.cpp")}
    for name, text in (("t.pot", template), ("ru.po", russian)):
        with open(paths[name], "w", encoding="utf-8") as file:
            file.write(text)
    done = subprocess.run([sys.executable, COMPILER, *options, "cpp", paths["t.pot"], paths["t.h"],
                           paths["t.cpp"], f"ru={paths['ru.po']}"],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stderr, paths


def compile_messages_string(text):
    return compile_messages.cpp_string(text)


def run_plural_rule(paths, counts):
    """The forms that the compiled C++ rule of the second language (Russian's
    place) gives the counts."""
    folder = os.path.dirname(paths["t.cpp"])
    main = os.path.join(folder, "main.cpp")
    with open(main, "w", encoding="utf-8") as file:
        file.write('#include <cstdio>\n#include "t.h"\nint main() {\n' +
                   "".join(f'  std::printf("%zu\\n", stamp::CataloguePluralForm(1, {count}U));\n'
                           for count in counts) + "}\n")
    program = os.path.join(folder, "rule")
    subprocess.run(["g++", "-std=c++20", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow",
                    "-Wconversion", "-Wsign-conversion", "-Werror", "-o", program, main,
                    paths["t.cpp"]], check=True, capture_output=True)
    done = subprocess.run([program], capture_output=True, text=True, check=True)
    return [int(line) for line in done.stdout.split()]


class CatalogueCheckTest(unittest.TestCase):
    def test_a_complete_translation_compiles(self):
        code, err, paths = compile_catalogue(RUSSIAN + GOOD_ENTRIES)
        self.assertEqual((code, err), (0, ""))
        with open(paths["t.cpp"], encoding="utf-8") as file:
            table = file.read()
        # English, and Russian in its own words: the languages given alone.
        self.assertEqual(table.count('"{file}: no such file"'), 1, table)
        self.assertIn(compile_messages_string("{file}: такого файла нет"), table)
        with open(paths["t.h"], encoding="utf-8") as file:
            header = file.read()
        self.assertIn('{"en", 2}', header)
        self.assertIn('"(n != 1)"', header)
        self.assertIn('{"ru", 3}', header)

    def test_the_plural_rule_is_read_as_c_reads_it(self):
        # (rule, nplurals, the forms of the counts 0 to 12 and of 21, 22, 101, 111)
        counts = list(range(13)) + [21, 22, 101, 111]
        cases = [
            ("(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)",
             3, [2, 0, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 2]),
            # && binds tighter than ||, and ?: groups to the right.
            ("n==0 || n==1 && n!=0 ? 0 : n<3 ? 1 : 2", 3,
             [0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2]),
            ("!(n>1)", 2, [1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
            ("n*2/3%2 + (n>10)", 3, [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 2, 1, 1, 1, 2, 1]),
            ("0", 1, [0] * 17),
        ]
        for rule, plurals, forms in cases:
            with self.subTest(rule=rule):
                language = compile_messages.parse_rule(rule, "test")
                self.assertEqual([compile_messages.evaluate(language, n) for n in counts], forms)
                header = RUSSIAN.replace(RUSSIAN.split("plural=")[1].split(";")[0], rule)
                header = header.replace("nplurals=3", f"nplurals={plurals}")
                entries = GOOD_ENTRIES if plurals == 3 else GOOD_ENTRIES.replace(
                    'msgstr[2] "длиной {count} символов"\n', "").replace(
                    'msgstr[1] "длиной {count} символа"\n', "" if plurals == 1 else
                    'msgstr[1] "длиной {count} символа"\n')
                code, err, paths = compile_catalogue(header + entries)
                self.assertEqual((code, err), (0, ""))
                # The C++ function, compiled, gives the same forms.
                self.assertEqual(run_plural_rule(paths, counts), forms)

    def test_faults_are_refused_and_named(self):
        cases = [
            ("a missing message", RUSSIAN + "\n" + GOOD_ENTRIES.split("\n\n")[1],
             "no-such-file has no translation"),
            ("an argument renamed", RUSSIAN + GOOD_ENTRIES.replace(
                "{file}: такого", "{name}: такого"), "no-such-file has the arguments ['name']"),
            ("an argument dropped from one plural form", RUSSIAN + GOOD_ENTRIES.replace(
                "длиной {count} символа", "длиной в два символа"), "too-long has the arguments []"),
            ("too few plural forms", RUSSIAN + GOOD_ENTRIES.replace(
                'msgstr[2] "длиной {count} символов"\n', ""),
             "but some messages have only 2 plural forms"),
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
            # gettext's own checks, which msgfmt makes of the header.
            ("fewer forms than the rule gives", GOOD_ENTRIES.join(
                [RUSSIAN.replace("nplurals=3", "nplurals=2"), ""]),
             "nplurals = 2 but plural expression can produce values as large as 2"),
            ("a rule that names another variable", RUSSIAN.replace("n%10==1", "m%10==1") +
             GOOD_ENTRIES, "ru.po:2: invalid plural expression"),
            ("another language than the file's", RUSSIAN.replace("Language: ru", "Language: uk") +
             GOOD_ENTRIES, "the header's Language is 'uk', not 'ru'"),
            ("a line that gettext cannot read", RUSSIAN + GOOD_ENTRIES.replace(
                'msgctxt "too-long"', 'msgctxt too-long'), "ru.po:"),
            ("a brace format that msgfmt refuses", RUSSIAN + GOOD_ENTRIES.replace(
                '"{file}: такого', '"{file: такого'), "ru.po:"),
        ]
        for name, russian, problem in cases:
            with self.subTest(case=name):
                code, err, _ = compile_catalogue(russian)
                self.assertEqual(code, 1, err)
                self.assertIn(problem, err)

    def test_values_stand_in_each_languages_quotation_marks(self):
        # The template's header says how English quotes a value; each
        # language's header gives its own marks, which every form of a
        # message that quotes a value in English must put around it.
        quoting = '"X-Value-Quotes: {quotes}\\n"\n'
        template = (TEMPLATE.replace('"Content-Type', quoting.format(quotes='\\"{value}\\"') +
                                     '"Content-Type') + """
#, python-brace-format
msgctxt "extra-word"
msgid "the word \\"{word}\\" comes after {file}"
msgstr ""

#, python-brace-format
msgctxt "words"
msgid "{count} word after \\"{word}\\""
msgid_plural "{count} words after \\"{word}\\""
msgstr[0] ""
msgstr[1] ""
""")
        entries = GOOD_ENTRIES + """
msgctxt "extra-word"
msgid "the word \\"{word}\\" comes after {file}"
msgstr "слово «{word}» идёт после {file}"

msgctxt "words"
msgid "{count} word after \\"{word}\\""
msgid_plural "{count} words after \\"{word}\\""
msgstr[0] "{count} слово после «{word}»"
msgstr[1] "{count} слова после «{word}»"
msgstr[2] "{count} слов после «{word}»"
"""
        russian = RUSSIAN.replace('"Content-Type', quoting.format(quotes="«{value}»") +
                                  '"Content-Type')
        code, err, _ = compile_catalogue(russian + entries, template)
        self.assertEqual((code, err), (0, ""))
        # (case, Russian catalogue, what the refusal names)
        cases = [
            ("ASCII quotes", russian + entries.replace("«{word}» идёт", '\\"{word}\\" идёт'),
             "extra-word quotes {word} otherwise than the header's X-Value-Quotes, «{word}»"),
            ("other marks in one plural form", russian + entries.replace(
                "слова после «{word}»", "слова после „{word}“"), "words quotes {word} otherwise"),
            ("no quotes", russian + entries.replace("«{word}» идёт", "{word} идёт"),
             "extra-word quotes {word} otherwise"),
            ("no marks in the header", RUSSIAN + entries, "the header gives no X-Value-Quotes"),
            ("marks without the value", russian.replace("«{value}»", "« »") + entries,
             "the header's X-Value-Quotes is '« »', not the marks around {value} once"),
        ]
        for name, catalogue, problem in cases:
            with self.subTest(case=name):
                code, err, _ = compile_catalogue(catalogue, template)
                self.assertEqual(code, 1, err)
                self.assertIn(problem, err)

    def test_english_stands_in_for_missing_translations_only_when_allowed(self):
        english_plural = ", ".join(compile_messages_string(text) for text in (
            "is {count} character long", "is {count} characters long",
            "is {count} characters long"))
        # (case, Russian catalogue, what is listed, the Russian cell that the table gets)
        cases = [
            ("a missing message", RUSSIAN + "\n" + GOOD_ENTRIES.split("\n\n")[1],
             "no-such-file has no translation", compile_messages_string("{file}: no such file")),
            # Russian's form 0 is the one of 1, its forms 1 and 2 those of 2 and 0.
            ("a missing plural message", RUSSIAN + GOOD_ENTRIES.split("\n\n")[0],
             "too-long has no translation", english_plural),
            ("an empty translation", RUSSIAN + GOOD_ENTRIES.replace(
                '"{file}: такого файла нет"', '""'), "no-such-file is fuzzy or empty",
             compile_messages_string("{file}: no such file")),
            ("a changed English text", RUSSIAN + GOOD_ENTRIES.replace(
                'msgid "{file}: no such file"', 'msgid "{file}: not found"'),
             "no-such-file translates another English text",
             compile_messages_string("{file}: no such file")),
        ]
        for name, russian, listed, cell in cases:
            with self.subTest(case=name):
                self.assertEqual(compile_catalogue(russian)[0], 1)
                code, err, paths = compile_catalogue(russian, options=["--allow-missing"])
                self.assertEqual(code, 0, err)
                self.assertIn("English stands in for the missing translations (1;", err)
                self.assertIn(listed, err)
                with open(paths["t.cpp"], encoding="utf-8") as file:
                    table = file.read()
                self.assertIn(",\n      {" + cell + "}}", table)
        # Faults other than a missing text are refused all the same.
        code, err, _ = compile_catalogue(RUSSIAN + GOOD_ENTRIES.replace(
            "{file}: такого", "{name}: такого"), options=["--allow-missing"])
        self.assertEqual(code, 1, err)
        self.assertIn("no-such-file has the arguments ['name']", err)

    def test_the_compilers_own_checks_of_the_rule(self):
        # What the C++ rule is made from is checked again, apart from
        # msgfmt: only n, numbers and C's operators, every form below
        # nplurals for the counts 0 to 1000, no division by a count.
        class Catalogue:
            def __init__(self, forms):
                self.metadata = {"Language": "ru", "Plural-Forms": forms}

        cases = [
            ("nplurals=2; plural=n>999 ? 2 : 0;", "gives form 2 for 1000, but nplurals is 2"),
            ("nplurals=2; plural=n != 1; system('x');", "which is not of n, numbers"),
            ("nplurals=2; plural=__import__('os');", "which is not of n, numbers"),
            ("nplurals=2; plural=m != 1;", "which is not of n, numbers"),
            ("nplurals=2; plural=(n != 1;", "cannot be read"),
            ("nplurals=2; plural=n != 1 1;", "has more after its end"),
            ("nplurals=2; plural=n % (n + 1) > 0;", "divides by something other than a number"),
            ("nplurals=2; plural=n / 0;", "divides by something other than a number"),
            ("nplurals=0; plural=0;", "gives nplurals=0"),
            ("plural=(n != 1);", "gives no Plural-Forms"),
        ]
        for forms, problem in cases:
            with self.subTest(forms=forms):
                with self.assertRaises(compile_messages.CatalogueError) as raised:
                    compile_messages.Language("ru", "ru.po", Catalogue(forms))
                self.assertIn(problem, str(raised.exception))
        taken = compile_messages.Language("ru", "ru.po", Catalogue("nplurals=2; plural=(n > 1);"))
        self.assertEqual((taken.forms, taken.rule), (2, "(n > 1)"))

    def test_the_projects_catalogues_pass(self):
        self.assertTrue(LANGUAGES, "the build names its languages")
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

    def test_each_language_names_itself_for_the_page(self):
        names = {}
        for language in LANGUAGES:
            path = os.path.join(TRANSLATIONS, "page", f"{language}.po")
            entry = compile_messages.keyed(compile_messages.read_po(path), path)["language.name"]
            names[language] = entry.msgstr
        self.assertNotIn("English", names.values())
        self.assertEqual(len(set(names.values())), len(names), names)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
