#!/usr/bin/env python3
"""Compiles the message catalogues into C++ tables, or into JSON for the page.

  compile_messages.py cpp  TEMPLATE.pot HEADER.h SOURCE.cpp LANGUAGE=FILE.po...
  compile_messages.py texts NAME TEMPLATE.pot HEADER.h SOURCE.cpp LANGUAGE=FILE.po...

cpp makes the core's catalogue: the enum MessageId of its ids and the table
kCatalogue. texts makes another table of the same entries, kNAMECatalogue,
whose texts are found by their ids alone (the launcher maker page's own).

TEMPLATE.pot is the English catalogue: every entry's msgctxt is its id, its
msgid (and msgid_plural) the English text, whose named arguments stand in
braces: {file}. Each FILE.po gives the same entries in one language. A
language that is not named shows the English, for trial builds; the build
names every language. The catalogue is refused, and the build with
it, when a language lacks an entry, keeps a fuzzy or empty one, has one the
template does not, or when a translation's arguments differ from the English.
"""

import re
import sys

ARGUMENT = re.compile(r"\{([a-z][a-z0-9_]*)\}")
# The plural forms that the core's C++ rules give, by language, in the order
# of the core's languages.
PLURAL_FORMS = {"en": 2, "ru": 3, "pt-BR": 2, "zh-CN": 1}
ORDER = list(PLURAL_FORMS)


class CatalogueError(Exception):
    pass


def unquote(text, where):
    if not (len(text) >= 2 and text[0] == '"' and text[-1] == '"'):
        raise CatalogueError(f"{where}: expected a quoted string")
    body, out, index = text[1:-1], [], 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    while index < len(body):
        character = body[index]
        if character == "\\":
            index += 1
            if index >= len(body) or body[index] not in escapes:
                raise CatalogueError(f"{where}: unknown escape")
            out.append(escapes[body[index]])
        else:
            out.append(character)
        index += 1
    return "".join(out)


def read_po(path):
    """The entries of a .po or .pot file as a list of dicts with the keys
    msgctxt, msgid, msgid_plural, msgstr (a list of forms), fuzzy, line."""
    entries, entry, field = [], None, None
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()

    def finish():
        if entry is not None and "msgid" in entry:
            entries.append(entry)

    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line:
            finish()
            entry, field = None, None
            continue
        if entry is None:
            entry = {"msgstr": {}, "fuzzy": False, "line": number}
        if line.startswith("#"):
            if line.startswith("#,") and any(flag.strip() == "fuzzy"
                                              for flag in line[2:].split(",")):
                entry["fuzzy"] = True
            continue
        match = re.match(r"(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d)\])?)\s+(\".*\")$", line)
        if match:
            keyword, form, text = match.group(1), match.group(2), match.group(3)
            if keyword.startswith("msgstr"):
                field = ("msgstr", int(form) if form is not None else 0)
                entry["msgstr"][field[1]] = unquote(text, where)
            else:
                field = (keyword, None)
                entry[keyword] = unquote(text, where)
        elif line.startswith('"') and field is not None:
            if field[0] == "msgstr":
                entry["msgstr"][field[1]] += unquote(line, where)
            else:
                entry[field[0]] += unquote(line, where)
        else:
            raise CatalogueError(f"{where}: cannot read this line")
    finish()
    for item in entries:
        forms = item["msgstr"]
        item["msgstr"] = [forms[index] for index in sorted(forms)]
    return entries


def keyed(entries, path):
    """The entries other than the header, by their id."""
    by_id = {}
    for entry in entries:
        if entry["msgid"] == "" and "msgctxt" not in entry:
            continue
        if "msgctxt" not in entry:
            raise CatalogueError(f"{path}:{entry['line']}: an entry without an id (msgctxt)")
        if entry["msgctxt"] in by_id:
            raise CatalogueError(f"{path}:{entry['line']}: the id {entry['msgctxt']} again")
        by_id[entry["msgctxt"]] = entry
    return by_id


def plural_count(entries, path):
    header = next((entry for entry in entries
                   if entry["msgid"] == "" and "msgctxt" not in entry), None)
    text = header["msgstr"][0] if header and header["msgstr"] else ""
    match = re.search(r"nplurals\s*=\s*(\d+)", text)
    if not match:
        raise CatalogueError(f"{path}: the header gives no Plural-Forms")
    return int(match.group(1))


def arguments_of(text):
    return sorted(set(ARGUMENT.findall(text)))


def check_and_collect(template_path, languages):
    """[(id, english forms, {language: forms})] in the template's order."""
    template = keyed(read_po(template_path), template_path)
    for key, entry in template.items():
        if not re.fullmatch(r"[a-z][a-z0-9-]*(\.[a-z0-9-]+)*", key):
            raise CatalogueError(f"{template_path}: the id {key!r} is not of lower-case words")
        if "msgid_plural" in entry and "count" not in arguments_of(entry["msgid"]):
            raise CatalogueError(f"{template_path}: {key} has plural forms but no {{count}}")
    translated = {}
    problems = []
    for language, path in languages:
        entries = read_po(path)
        if plural_count(entries, path) != PLURAL_FORMS[language]:
            problems.append(f"{path}: Plural-Forms must give nplurals={PLURAL_FORMS[language]}")
        by_id = keyed(entries, path)
        for key in by_id.keys() - template.keys():
            problems.append(f"{path}: {key} is not in {template_path}")
        for key, english in template.items():
            entry = by_id.get(key)
            if entry is None:
                problems.append(f"{path}: {key} has no translation")
                continue
            if entry["fuzzy"] or not entry["msgstr"] or any(form == "" for form in entry["msgstr"]):
                problems.append(f"{path}: {key} is fuzzy or empty")
                continue
            if entry["msgid"] != english["msgid"] or \
                    entry.get("msgid_plural") != english.get("msgid_plural"):
                problems.append(f"{path}: {key} translates another English text than the template's")
                continue
            wanted = PLURAL_FORMS[language] if "msgid_plural" in english else 1
            if len(entry["msgstr"]) != wanted:
                problems.append(f"{path}: {key} has {len(entry['msgstr'])} forms, not {wanted}")
                continue
            expected = arguments_of(english["msgid"] + english.get("msgid_plural", ""))
            for form in entry["msgstr"]:
                if arguments_of(form) != expected:
                    problems.append(f"{path}: {key} has the arguments {arguments_of(form)}, "
                                    f"not the English {expected}")
                    break
            translated.setdefault(key, {})[language] = entry["msgstr"]
    if problems:
        raise CatalogueError("\n".join(problems))
    collected = []
    for key, english in template.items():
        forms = [english["msgid"]] + ([english["msgid_plural"]] if "msgid_plural" in english else [])
        collected.append((key, forms, translated.get(key, {})))
    return collected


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


def forms_in(language, english, translations):
    """A language's forms; a language left out of a trial build shows the
    English."""
    return translations.get(language, english)


def table_rows(collected):
    rows = []
    for key, english, translations in collected:
        cells = []
        for language in ORDER:
            forms = forms_in(language, english, translations)
            cells.append("{" + ", ".join(cpp_string(form) for form in forms) + "}")
        rows.append(f"    {{{cpp_string(key)},\n     {{" + ",\n      ".join(cells) + "}}")
    return ",\n".join(rows)


def write_texts(name, collected, header_path, source_path):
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
              f'#include "{header_path.rsplit("/", 1)[-1]}"\n\nnamespace stamp {{\n\n'
              f"const CatalogueEntry {table}[{table}Size] = {{\n" + table_rows(collected) +
              "};\n\n}  // namespace stamp\n")
    for path, text in ((header_path, header), (source_path, source)):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


def write_cpp(collected, header_path, source_path):
    order = ORDER
    ids = ",\n".join(f"  {enumerator(key)}" for key, _, _ in collected)
    header = f"""// Made by the build from the message catalogues; do not edit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stamp {{

enum class MessageId : std::uint16_t {{
{ids}
}};

inline constexpr std::size_t kMessageCount = {len(collected)};
inline constexpr std::size_t kCatalogueLanguages = {len(order)};
inline constexpr std::size_t kMostPluralForms = 3;

// A message's id as the catalogues name it, and its text in each language:
// the plural forms of the language when it has a count, else one text.
struct CatalogueEntry {{
  const char* id;
  const char* forms[kCatalogueLanguages][kMostPluralForms];
}};

extern const CatalogueEntry kCatalogue[kMessageCount];

}}  // namespace stamp
"""
    source = ("// Made by the build from the message catalogues; do not edit.\n"
              f'#include "{header_path.rsplit("/", 1)[-1]}"\n\nnamespace stamp {{\n\n'
              "// The languages in the order of Language: " + ", ".join(order) + ".\n"
              "const CatalogueEntry kCatalogue[kMessageCount] = {\n" + table_rows(collected) +
              "};\n\n}  // namespace stamp\n")
    for path, text in ((header_path, header), (source_path, source)):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)


def main(arguments):
    if len(arguments) < 4 or arguments[0] not in ("cpp", "texts"):
        print(__doc__, file=sys.stderr)
        return 2
    kind = arguments[0]
    name = arguments.pop(1) if kind == "texts" else None
    template, paths, language_arguments = arguments[1], arguments[2:4], arguments[4:]
    languages = []
    for argument in language_arguments:
        language, _, path = argument.partition("=")
        if language not in PLURAL_FORMS or language == "en" or not path:
            print(f"compile_messages.py: {argument!r} is not LANGUAGE=FILE.po of "
                  f"{', '.join(name for name in PLURAL_FORMS if name != 'en')}", file=sys.stderr)
            return 2
        languages.append((language, path))
    try:
        collected = check_and_collect(template, languages)
    except (CatalogueError, OSError) as error:
        print(f"compile_messages.py: {error}", file=sys.stderr)
        return 1
    if kind == "cpp":
        write_cpp(collected, *paths)
    else:
        write_texts(name, collected, *paths)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
