#!/usr/bin/env python3
"""Compiles the message catalogues into C++ tables.

  compile_messages.py [--allow-missing] cpp  TEMPLATE.pot HEADER.h SOURCE.cpp TAG=FILE.po...
  compile_messages.py [--allow-missing] texts NAME TEMPLATE.pot HEADER.h SOURCE.cpp TAG=FILE.po...

cpp makes the core's catalogue: the enum MessageId of its ids, the table
kCatalogue, and the catalogues' languages (kCatalogueLanguageList): English
first, then the others sorted by tag, each with its tag and the number of
its plural forms, and the C++ function of its plural rule. texts makes
another table of the same kind, kNAMECatalogue, whose texts are found by
their ids alone (the launcher maker page's own); it must give the languages
of the core's catalogue in the same order, which the C++ compiler checks.

TEMPLATE.pot is the English catalogue: every entry's msgctxt is its id, its
msgid (and msgid_plural) the English text, whose named arguments stand in
braces: {file}. Each FILE.po gives the same entries in the language TAG, the
one its header's Language names; its header's Plural-Forms is gettext's C
expression of the language's rule, and the C++ rule is made from it. Where
the template's header gives X-Value-Quotes, how English quotes a value in a
message ("{value}"), every language's header gives its own (the
translations' quotation marks around a value: «{value}»), and each value
that an English text quotes so stands in the language's marks in each of
its translation's forms.

The files are read with polib and checked by gettext's msgfmt --check. The
catalogue is refused, and the build with it, when a language lacks an entry,
keeps a fuzzy or empty one, has one the template does not, gives another
number of plural forms than its Plural-Forms, when a translation's arguments
differ from the English, when a value quoted in English is not quoted as
the language's header says, or when the rule gives a form at or past
nplurals for a count from 0 to 1000.

--allow-missing is for a developer's build (the CMake option
ALLOW_MISSING_TRANSLATIONS): a message that a language lacks, leaves empty
or fuzzy, or translates from an older English text takes the English text
in that language, and each is listed on standard error. Every other fault
still refuses the catalogue.
"""

import os
import re
import subprocess
import sys

import polib

ARGUMENT = re.compile(r"\{([a-z][a-z0-9_]*)\}")
# The header field of a language's quotation marks around a value, as
# OPENING{value}CLOSING.
VALUE_QUOTES = "X-Value-Quotes"
# Counts that a plural rule is tried on.
CHECKED_COUNTS = range(0, 1001)
UINT64 = 1 << 64


class CatalogueError(Exception):
    pass


# A plural rule: gettext's C expression of n, parsed into a tree of tuples
# and nothing else, so that no text of a catalogue is ever run as code.
#   ("n",), ("number", value), ("not", a), (operator, a, b), ("?", a, b, c)
TOKEN = re.compile(r"\s*(?:(\d+)|(n)|(\|\||&&|==|!=|<=|>=|[<>!?:()+\-*/%]))")
BINARY_LEVELS = [["||"], ["&&"], ["==", "!="], ["<", "<=", ">", ">="], ["+", "-"],
                 ["*", "/", "%"]]
LOGICAL = {"||", "&&", "==", "!=", "<", "<=", ">", ">=", "not"}


def tokens_of(text, where):
    tokens, index = [], 0
    text = text.rstrip()
    while index < len(text):
        match = TOKEN.match(text, index)
        if not match:
            raise CatalogueError(f"{where}: the plural rule holds {text[index:].strip()!r}, "
                                 "which is not of n, numbers and C's operators")
        number, variable, operator = match.groups()
        tokens.append(("number", int(number)) if number is not None else
                      ("n",) if variable else (operator,))
        index = match.end()
    return tokens


def parse_rule(text, where):
    tokens = tokens_of(text, where)
    position = 0

    def peek():
        return tokens[position][0] if position < len(tokens) else None

    def take(expected=None):
        nonlocal position
        if position >= len(tokens) or (expected and tokens[position][0] != expected):
            raise CatalogueError(f"{where}: the plural rule {text!r} cannot be read"
                                 + (f": expected {expected!r}" if expected else ""))
        position += 1
        return tokens[position - 1]

    def conditional():
        condition = binary(0)
        if peek() != "?":
            return condition
        take("?")
        chosen = conditional()
        take(":")
        return ("?", condition, chosen, conditional())

    def binary(level):
        if level == len(BINARY_LEVELS):
            return unary()
        left = binary(level + 1)
        while peek() in BINARY_LEVELS[level]:
            operator = take()[0]
            right = binary(level + 1)
            if operator in ("/", "%") and (right[0] != "number" or right[1] == 0):
                raise CatalogueError(f"{where}: the plural rule {text!r} divides by something "
                                     "other than a number above 0")
            left = (operator, left, right)
        return left

    def unary():
        if peek() == "!":
            take("!")
            return ("not", unary())
        if peek() == "(":
            take("(")
            inner = conditional()
            take(")")
            return inner
        token = take()
        if token[0] not in ("n", "number"):
            raise CatalogueError(f"{where}: the plural rule {text!r} cannot be read")
        return token

    tree = conditional()
    if position != len(tokens):
        raise CatalogueError(f"{where}: the plural rule {text!r} has more after its end")
    return tree


def evaluate(tree, n):
    """The rule's value for the count n, with C's unsigned arithmetic."""
    kind = tree[0]
    if kind == "n":
        return n
    if kind == "number":
        return tree[1]
    if kind == "not":
        return int(not evaluate(tree[1], n))
    if kind == "?":
        return evaluate(tree[2] if evaluate(tree[1], n) else tree[3], n)
    left = evaluate(tree[1], n)
    if kind == "||":
        return int(bool(left) or bool(evaluate(tree[2], n)))
    if kind == "&&":
        return int(bool(left) and bool(evaluate(tree[2], n)))
    right = evaluate(tree[2], n)
    return {
        "==": lambda: int(left == right), "!=": lambda: int(left != right),
        "<": lambda: int(left < right), "<=": lambda: int(left <= right),
        ">": lambda: int(left > right), ">=": lambda: int(left >= right),
        "+": lambda: (left + right) % UINT64, "-": lambda: (left - right) % UINT64,
        "*": lambda: (left * right) % UINT64, "/": lambda: left // right,
        "%": lambda: left % right,
    }[kind]()


def cpp_of(tree, as_truth=False):
    """The rule as a C++ expression of std::uint64_t n, fully bracketed, so
    that it means what the tree does whatever the compiler's warnings; a
    truth where one is wanted, else a number."""
    kind = tree[0]
    if kind in LOGICAL:
        if kind == "not":
            text = f"!{cpp_of(tree[1], True)}"
        else:
            logical = kind in ("||", "&&")
            text = f"({cpp_of(tree[1], logical)} {kind} {cpp_of(tree[2], logical)})"
        return text if as_truth else f"std::uint64_t{{{text}}}"
    if kind == "n":
        text = "n"
    elif kind == "number":
        text = f"{tree[1]}U"
    elif kind == "?":
        text = f"({cpp_of(tree[1], True)} ? {cpp_of(tree[2])} : {cpp_of(tree[3])})"
    else:
        text = f"({cpp_of(tree[1])} {kind} {cpp_of(tree[2])})"
    return f"({text} != 0U)" if as_truth else text


def uses_count(tree):
    return tree[0] == "n" or any(uses_count(part) for part in tree[1:] if isinstance(part, tuple))


def value_quotes(catalogue, path):
    """The quotation marks around a value that the header of a catalogue
    gives, as (opening, closing), or None when it names none."""
    text = catalogue.metadata.get(VALUE_QUOTES)
    if text is None:
        return None
    opening, marker, closing = text.partition("{value}")
    if not marker or not opening or not closing or "{value}" in closing:
        raise CatalogueError(f"{path}: the header's {VALUE_QUOTES} is {text!r}, not the marks "
                             "around {value} once, such as «{value}»")
    return opening, closing


def quoted_arguments(text, quotes):
    """{argument: how often text quotes it with the marks quotes}."""
    opening, closing = quotes
    return {name: text.count(f"{opening}{{{name}}}{closing}") for name in arguments_of(text)
            if f"{opening}{{{name}}}{closing}" in text}


class Language:
    """A catalogue's language as its header gives it."""

    def __init__(self, tag, path, catalogue):
        self.tag, self.path = tag, path
        named = catalogue.metadata.get("Language", "")
        if named != tag:
            raise CatalogueError(f"{path}: the header's Language is {named!r}, not {tag!r}")
        self.quotes = value_quotes(catalogue, path)
        text = catalogue.metadata.get("Plural-Forms", "")
        match = re.fullmatch(r"\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=(.*?);?\s*", text)
        if not match:
            raise CatalogueError(f"{path}: the header gives no Plural-Forms "
                                 "of the kind nplurals=N; plural=EXPRESSION;")
        self.forms = int(match.group(1))
        self.rule = " ".join(match.group(2).split())
        self.tree = parse_rule(self.rule, path)
        if self.forms < 1:
            raise CatalogueError(f"{path}: Plural-Forms gives nplurals={self.forms}")
        for count in CHECKED_COUNTS:
            form = evaluate(self.tree, count)
            if form >= self.forms:
                raise CatalogueError(f"{path}: the plural rule gives form {form} for {count}, "
                                     f"but nplurals is {self.forms}")


def msgfmt_check(path):
    """gettext's own checks of a catalogue: its syntax, header and formats.
    The project's headers give only the fields that it uses, so msgfmt's
    notes of other missing header fields are not faults. Those notes are
    read as text, so msgfmt speaks English whatever the machine's language."""
    english = dict(os.environ, LC_ALL="C", LANGUAGE="")
    done = subprocess.run(["msgfmt", "--check", "--output-file=/dev/null", path],
                          capture_output=True, text=True, errors="replace", check=False,
                          env=english)
    notes = [line for line in done.stderr.splitlines()
             if not re.search(r"warning: header field '[^']*' missing in header$", line)]
    if done.returncode != 0 or notes:
        raise CatalogueError("\n".join(notes) or f"{path}: msgfmt --check refuses it")


def read_po(path):
    """A .po or .pot file, checked by msgfmt and read by polib."""
    msgfmt_check(path)
    try:
        return polib.pofile(path, wrapwidth=0)
    except (OSError, ValueError) as error:
        raise CatalogueError(f"{path}: {error}") from error


def forms_of(entry):
    """A translation's texts: its plural forms in order, or its one text."""
    if entry.msgid_plural:
        return [entry.msgstr_plural[index] for index in sorted(entry.msgstr_plural)]
    return [entry.msgstr]


def keyed(catalogue, path):
    """The entries other than the header, by their id."""
    by_id = {}
    for entry in catalogue:
        if entry.obsolete:
            continue
        if entry.msgctxt is None:
            raise CatalogueError(f"{path}:{entry.linenum}: an entry without an id (msgctxt)")
        if entry.msgctxt in by_id:
            raise CatalogueError(f"{path}:{entry.linenum}: the id {entry.msgctxt} again")
        by_id[entry.msgctxt] = entry
    return by_id


def arguments_of(text):
    return sorted(set(ARGUMENT.findall(text)))


def english_stand_in(language, source):
    """The English forms in the places of a language's forms: for each form,
    the English one of the first count that the language's rule gives it."""
    if not source.msgid_plural:
        return [source.msgid]
    forms = []
    for form in range(language.forms):
        count = next((n for n in CHECKED_COUNTS if evaluate(language.tree, n) == form), 2)
        forms.append(source.msgid if count == 1 else source.msgid_plural)
    return forms


def check_and_collect(template_path, language_paths, allow_missing=False, missing=None):
    """([Language], [(id, english forms, {tag: forms})]) in the template's
    order, the languages English first and then by tag. With allow_missing,
    English stands in for the translations that are missing or out of date,
    and missing gets a line for each."""
    template_catalogue = read_po(template_path)
    english = Language("en", template_path, template_catalogue)
    template = keyed(template_catalogue, template_path)
    for key, entry in template.items():
        if not re.fullmatch(r"[a-z][a-z0-9-]*(\.[a-z0-9-]+)*", key):
            raise CatalogueError(f"{template_path}: the id {key!r} is not of lower-case words")
        if entry.msgid_plural and "count" not in arguments_of(entry.msgid):
            raise CatalogueError(f"{template_path}: {key} has plural forms but no {{count}}")
    translated = {}
    problems = []
    languages = [english]
    for tag, path in sorted(language_paths, key=lambda pair: pair[0]):
        try:
            catalogue = read_po(path)
            language = Language(tag, path, catalogue)
            by_id = keyed(catalogue, path)
        except CatalogueError as error:
            problems.append(str(error))
            continue
        if english.quotes and not language.quotes:
            problems.append(f"{path}: the header gives no {VALUE_QUOTES}, the language's "
                            "quotation marks around a value, such as «{value}»")
            continue
        languages.append(language)
        for key in by_id.keys() - template.keys():
            problems.append(f"{path}: {key} is not in {template_path}")
        for key, source in template.items():
            entry = by_id.get(key)
            lack = None
            if entry is None:
                lack = f"{path}: {key} has no translation"
            elif ("fuzzy" in entry.flags or not forms_of(entry)
                  or any(form == "" for form in forms_of(entry))):
                lack = f"{path}: {key} is fuzzy or empty"
            elif entry.msgid != source.msgid or entry.msgid_plural != source.msgid_plural:
                lack = f"{path}: {key} translates another English text than the template's"
            if lack and allow_missing:
                missing.append(lack)
                translated.setdefault(key, {})[tag] = english_stand_in(language, source)
                continue
            if lack:
                problems.append(lack)
                continue
            forms = forms_of(entry)
            wanted = language.forms if source.msgid_plural else 1
            if len(forms) != wanted:
                problems.append(f"{path}: {key} has {len(forms)} forms, not {wanted}")
                continue
            expected = arguments_of(source.msgid + source.msgid_plural)
            for form in forms:
                if arguments_of(form) != expected:
                    problems.append(f"{path}: {key} has the arguments {arguments_of(form)}, "
                                    f"not the English {expected}")
                    break
            if english.quotes:
                quoted = quoted_arguments(source.msgid, english.quotes)
                opening, closing = language.quotes
                for form in forms:
                    marked = quoted_arguments(form, language.quotes)
                    unquoted = [name for name, count in quoted.items()
                                if marked.get(name, 0) < count]
                    if unquoted:
                        problems.append(
                            f"{path}: {key} quotes {{{unquoted[0]}}} otherwise than the "
                            f"header's {VALUE_QUOTES}, {opening}{{{unquoted[0]}}}{closing}")
                        break
            translated.setdefault(key, {})[tag] = forms
    if problems:
        raise CatalogueError("\n".join(problems))
    collected = []
    for key, source in template.items():
        forms = [source.msgid] + ([source.msgid_plural] if source.msgid_plural else [])
        collected.append((key, forms, translated.get(key, {})))
    return languages, collected


def cpp_string(text):
    out = ['"']
    for character in text:
        code = ord(character)
        if character in '"\\':
            out.append("\\" + character)
        elif character == "\n":
            out.append("\\n")
        elif 0x20 <= code < 0x7F:
            out.append(character)
        else:
            # Escaped bytes of UTF-8, and a new literal after each so that a
            # following hex digit is not read into the escape.
            out.append("".join(f'\\x{byte:02x}""' for byte in character.encode("utf-8")))
    out.append('"')
    return "".join(out)


def enumerator(key):
    return "k" + "".join(part.capitalize() for part in re.split(r"[-.]", key))


def table_rows(languages, collected):
    rows = []
    for key, english, translations in collected:
        cells = []
        for language in languages:
            forms = english if language.tag == "en" else translations[language.tag]
            cells.append("{" + ", ".join(cpp_string(form) for form in forms) + "}")
        rows.append(f"    {{{cpp_string(key)},\n     {{" + ",\n      ".join(cells) + "}}")
    return ",\n".join(rows)


def write(path, text):
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def language_checks(languages):
    """Compile-time checks that the core's catalogue has these languages, in
    this order, with the same plural rules."""
    checks = [f"static_assert(kCatalogueLanguages == {len(languages)}, "
              '"the catalogues have the same languages");']
    for index, language in enumerate(languages):
        problem = f"the catalogue of {language.tag} has another language or rule than the core's"
        checks.append(
            f"static_assert(kCatalogueLanguageList[{index}].tag == {cpp_string(language.tag)} &&\n"
            f"                  kCataloguePluralRules[{index}] == "
            f"{cpp_string(language.rule)},\n"
            f"              {cpp_string(problem)});")
    return "\n".join(checks) + "\n"


def write_texts(name, languages, collected, header_path, source_path):
    table = f"k{name}Catalogue"
    header = f"""// Made by the build from the message catalogues; do not edit.
#pragma once

#include "message_catalogue.h"

namespace stamp {{

inline constexpr std::size_t {table}Size = {len(collected)};
extern const CatalogueEntry {table}[{table}Size];

}}  // namespace stamp
"""
    source = ("// Made by the build from the message catalogues; do not edit.\n"
              f'#include "{header_path.rsplit("/", 1)[-1]}"\n\nnamespace stamp {{\n\n' +
              language_checks(languages) +
              f"\nconst CatalogueEntry {table}[{table}Size] = {{\n" +
              table_rows(languages, collected) + "};\n\n}  // namespace stamp\n")
    write(header_path, header)
    write(source_path, source)


def write_cpp(languages, collected, header_path, source_path):
    ids = ",\n".join(f"  {enumerator(key)}" for key, _, _ in collected)
    most_forms = max(2, max(language.forms for language in languages))
    language_rows = ",\n".join(
        f"    {{{cpp_string(language.tag)}, {language.forms}}}" for language in languages)
    rule_rows = ",\n".join(f"    {cpp_string(language.rule)}" for language in languages)
    header = f"""// Made by the build from the message catalogues; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stamp {{

enum class MessageId : std::uint16_t {{
{ids}
}};

inline constexpr std::size_t kMessageCount = {len(collected)};
inline constexpr std::size_t kCatalogueLanguages = {len(languages)};
inline constexpr std::size_t kMostPluralForms = {most_forms};

// A language of the catalogues: its tag (the catalogue's file name) and the
// number of its plural forms.
struct CatalogueLanguage {{
  std::string_view tag;
  std::size_t pluralForms;
}};

// English first, then the other languages by tag; a language's index here
// is its column in every table of texts.
inline constexpr CatalogueLanguage kCatalogueLanguageList[kCatalogueLanguages] = {{
{language_rows}}};

// Each language's plural rule as its Plural-Forms gives it, by which the
// build checks that other catalogues agree.
inline constexpr std::string_view kCataloguePluralRules[kCatalogueLanguages] = {{
{rule_rows}}};

// Which plural form a count takes in the language of that index, by its
// rule: below its pluralForms for every count.
std::size_t CataloguePluralForm(std::size_t language, std::uint64_t n);

// A message's id as the catalogues name it, and its text in each language:
// the plural forms of the language when it has a count, else one text.
struct CatalogueEntry {{
  const char* id;
  const char* forms[kCatalogueLanguages][kMostPluralForms];
}};

extern const CatalogueEntry kCatalogue[kMessageCount];

}}  // namespace stamp
"""
    rules = []
    cases = []
    for index, language in enumerate(languages):
        function = "PluralOf" + "".join(part.capitalize() for part in re.split(r"[-_]", language.tag))
        parameter = "n" if uses_count(language.tree) else ""
        rules.append(f"// {language.tag}: {language.rule}\n"
                     f"std::size_t {function}(std::uint64_t{' ' + parameter if parameter else ''}) {{\n"
                     f"  return static_cast<std::size_t>({cpp_of(language.tree)});\n}}\n")
        cases.append(f"    case {index}:\n      return {function}(n);")
    source = ("// Made by the build from the message catalogues; do not edit.\n"
              f'#include "{header_path.rsplit("/", 1)[-1]}"\n\nnamespace stamp {{\nnamespace {{\n\n' +
              "\n".join(rules) + "\n}  // namespace\n\n"
              "std::size_t CataloguePluralForm(std::size_t language, std::uint64_t n) {\n"
              "  switch (language) {\n" + "\n".join(cases) + "\n    default:\n      break;\n"
              "  }\n  return 0;\n}\n\n"
              "const CatalogueEntry kCatalogue[kMessageCount] = {\n" +
              table_rows(languages, collected) + "};\n\n}  // namespace stamp\n")
    write(header_path, header)
    write(source_path, source)


def main(arguments):
    allow_missing = arguments[:1] == ["--allow-missing"]
    if allow_missing:
        arguments = arguments[1:]
    if len(arguments) < 4 or arguments[0] not in ("cpp", "texts"):
        print(__doc__, file=sys.stderr)
        return 2
    kind = arguments[0]
    name = arguments.pop(1) if kind == "texts" else None
    template, paths, language_arguments = arguments[1], arguments[2:4], arguments[4:]
    languages = []
    for argument in language_arguments:
        tag, _, path = argument.partition("=")
        if not re.fullmatch(r"[a-z]{2,3}(-[A-Za-z0-9]{2,8})*", tag) or tag == "en" or not path \
                or tag in (known for known, _ in languages):
            print(f"compile_messages.py: {argument!r} is not TAG=FILE.po of a language "
                  "other than en, given once", file=sys.stderr)
            return 2
        languages.append((tag, path))
    missing = []
    try:
        found, collected = check_and_collect(template, languages, allow_missing, missing)
    except (CatalogueError, OSError) as error:
        print(f"compile_messages.py: {error}", file=sys.stderr)
        return 1
    if missing:
        print(f"compile_messages.py: English stands in for the missing translations "
              f"({len(missing)}; ALLOW_MISSING_TRANSLATIONS is on, a release needs them all):",
              file=sys.stderr)
        for line in missing:
            print(f"  {line}", file=sys.stderr)
    if kind == "cpp":
        write_cpp(found, collected, *paths)
    else:
        write_texts(name, found, collected, *paths)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
