/*
 * Checks the texts given for a launcher's settings and turns program paths and version numbers
 * into the form in which they are kept. A check stops at the first rule a text breaks, because the
 * Refuse helpers do not return, so coming back from a check means that the text passed. The order
 * of the tests matters: later ones rely on what earlier ones ruled out, such as an empty text or a
 * byte beyond ASCII. The checks leave the text as it was, so a caller that writes a program path
 * has to put it through ProgramAsStored itself.
 */
#include "settings_rules.h"

#include <algorithm>

#include "ascii_text.h"
#include "path_names.h"
#include "unicode_text.h"

namespace stamp {
namespace {

// The value is quoted as every text is shown, its hidden characters as
// escapes.
[[noreturn]] void RefuseSetting(std::string_view field, std::string_view text, Message problem) {
  Refuse(Say(MessageId::kSettingProblem,
             {Text("field", field), Text("value", text), Nested("problem", std::move(problem))}));
}

[[noreturn]] void RefuseEmpty(std::string_view field, MessageId id) {
  Refuse(Say(id, {Text("field", field)}));
}

// Here room is the number of characters allowed, so callers pass the slot's size less its zero
// byte: 300 characters of options are reported as 300 against 255.
[[noreturn]] void RefuseLength(std::string_view field, std::string_view text, std::size_t room) {
  RefuseSetting(
      field, text,
      Say(MessageId::kSettingTooLong, {Number("count", text.size()), Number("room", room)}));
}

void CheckEnds(std::string_view field, std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    RefuseSetting(field, text, Say(MessageId::kSettingSpaceAtEnd));
  }
}

// A code point as U+0009 or U+1F600.
std::string CodePointName(char32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // Digits come from the lowest four bits upwards, each put in front of the last. The loop goes on
  // to at least four digits, so 9 gives 0009, while 0x1F600 gives five.
  for (; value != 0 || digits.size() < 4; value >>= 4)
    digits.insert(digits.begin(), kDigits[value & 15]);
  return "U+" + digits;
}

// The texts that the launcher hands to Windows, the options and the
// program, are ASCII: Windows reads them in the code page of the player's
// system, which cannot be known when the launcher is made.
void CheckAscii(std::string_view field, std::string_view text) {
  const std::size_t found = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
      text.begin());
  if (found == text.size()) return;
  // The whole character, as far as it is one, for the message.
  std::size_t end = found + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  // For an é stored as C3 A9, found is at C3 and the loop steps over A9, so the message shows both
  // bytes and not half a character.
  RefuseSetting(
      field, text,
      Say(MessageId::kSettingNotAscii, {Text("character", text.substr(found, end - found))}));
}

// The texts of the version block, which Windows shows as they are: any
// characters but controls and invisible ones, which could hide or reorder
// what a player reads, counted in the UTF-16 code units of their slot.
void CheckShownText(std::string_view field, std::string_view text, std::size_t width) {
  const TextCheck check = CheckUtf8(text, true);
  // The refusing cases need no break, since RefuseSetting never returns; a case that did return
  // would fall through into the next.
  switch (check.fault) {
    case TextFault::kNotUtf8:
      RefuseSetting(field, text, Say(MessageId::kSettingNotUtf8));
    case TextFault::kLoneSurrogate:
      RefuseSetting(field, text,
                    Say(MessageId::kSettingLoneSurrogate,
                        {Text("character", CodePointName(check.character))}));
    case TextFault::kControl:
      RefuseSetting(
          field, text,
          Say(MessageId::kSettingControl, {Text("character", CodePointName(check.character))}));
    case TextFault::kInvisible:
      RefuseSetting(
          field, text,
          Say(MessageId::kSettingInvisible, {Text("character", CodePointName(check.character))}));
    case TextFault::kNone:
      break;
  }
  CheckEnds(field, text);
  // A character beyond U+FFFF takes two units, so 31 of them count as 62 and do not fit a width of
  // 60.
  if (check.utf16Length > width) {
    RefuseSetting(field, text,
                  Say(MessageId::kSettingTooLongUnits,
                      {Number("count", check.utf16Length), Number("room", width)}));
  }
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// What Windows allows in a file name.
void CheckFileNameCharacters(std::string_view field, std::string_view name) {
  // Separators are looked for before the other characters so that a path gets its own message. The
  // colon is among them, which refuses "C:name" too.
  if (std::any_of(name.begin(), name.end(), IsPathSeparator)) {
    RefuseSetting(field, name, Say(MessageId::kFileNameIsPath));
  }
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
    // character; as unsigned, it is let through.
    const auto byte = static_cast<unsigned char>(c);
    const bool reserved = std::string_view("*?\"<>|").find(c) != std::string_view::npos;
    if (byte < 0x20 || byte == 0x7F || reserved) {
      RefuseSetting(field, name, Say(MessageId::kFileNameCharacters));
    }
  }
  CheckEnds(field, name);
}

}  // namespace

bool EndsWithExe(std::string_view name) { return EndsWithIgnoringAsciiCase(name, ".exe"); }

void CheckOptions(std::string_view field, std::string_view options) {
  if (options.empty()) {
    RefuseEmpty(field, MessageId::kOptionsEmpty);
  }
  CheckAscii(field, options);
  for (const char c : options) {
    if (c < ' ' || c == 0x7F) {
      RefuseSetting(field, options,
                    Say(MessageId::kSettingControl,
                        {Text("character", CodePointName(static_cast<unsigned char>(c)))}));
    }
  }
  // WriteSlotText copies without looking at the length, so this limit is what keeps the options
  // inside their slot with a zero byte after them.
  if (options.size() > kOptionsRoom - 1) RefuseLength(field, options, kOptionsRoom - 1);
  CheckEnds(field, options);
}

void CheckDescription(std::string_view field, std::string_view description) {
  CheckShownText(field, description, kFileDescriptionWidth);
}

void CheckMaker(std::string_view field, std::string_view maker) {
  // One text fills both strings, so the narrower decides: the smaller of 60 and 100 is 60.
  CheckShownText(field, maker, std::min(kCompanyNameWidth, kLegalCopyrightWidth));
}

std::string ProgramAsStored(std::string_view program) {
  std::string stored(program);
  std::replace(stored.begin(), stored.end(), '/', '\\');
  return stored;
}

void CheckProgram(std::string_view field, std::string_view program) {
  if (program.empty()) {
    RefuseEmpty(field, MessageId::kProgramEmpty);
  }
  // The rules are tested on the stored form, so "/game.exe" is refused for its leading backslash,
  // while the messages quote the path as typed.
  const std::string stored = ProgramAsStored(program);
  if (stored.find(':') != std::string::npos) {
    RefuseSetting(field, program, Say(MessageId::kProgramDrive));
  }
  if (stored.front() == '\\') {
    RefuseSetting(field, program, Say(MessageId::kProgramLeadingBackslash));
  }
  CheckAscii(field, program);
  for (const char c : stored) {
    const bool reserved = std::string_view("*?\"<>|").find(c) != std::string_view::npos;
    // The range from space to tilde also shuts out 0x7F; spaces inside a name are allowed.
    if (c < ' ' || c > '~' || reserved) {
      RefuseSetting(field, program, Say(MessageId::kProgramCharacters));
    }
  }
  CheckEnds(field, program);
  // The folders on the way down, then the program's own file name.
  std::string_view rest = stored;
  // With "bin\x\game.exe", folder is "bin" and then "x", and rest ends as "game.exe". Both are
  // views into stored.
  for (std::size_t end = rest.find('\\'); end != std::string_view::npos; end = rest.find('\\')) {
    const std::string_view folder = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // An empty folder comes from a doubled separator, an empty rest from one at the end. Past this
    // test, front() and back() below have a character to read.
    if (folder.empty() || rest.empty()) {
      RefuseSetting(field, program, Say(MessageId::kProgramEmptyPart));
    }
    // A part made of dots alone is caught here, before the test for a final dot would give it a
    // less exact message.
    if (folder.find_first_not_of('.') == std::string_view::npos) {
      RefuseSetting(field, program,
                    folder == "." ? Say(MessageId::kProgramDotPart)
                                  : Say(MessageId::kProgramGoesUp, {Text("part", folder)}));
    }
    if (folder.front() == ' ' || folder.back() == ' ' || folder.back() == '.') {
      RefuseSetting(field, program, Say(MessageId::kProgramFolderEnds, {Text("folder", folder)}));
    }
  }
  // Four characters would be ".exe" alone, an ending without a name.
  if (!EndsWithExe(rest) || rest.size() == 4) {
    RefuseSetting(field, program, Say(MessageId::kProgramNotExe));
  }
  if (stored.size() > kProgramRoom - 1) RefuseLength(field, program, kProgramRoom - 1);
}

std::string ProgramFolder(std::string_view stored) {
  const std::size_t end = stored.rfind('\\');
  // The cut is made after the last backslash, so "bin\game.exe" gives "bin\".
  return std::string(end == std::string_view::npos ? std::string_view()
                                                   : stored.substr(0, end + 1));
}

void CheckFileName(std::string_view field, std::string_view name) {
  if (name.empty()) {
    RefuseEmpty(field, MessageId::kFileNameEmpty);
  }
  CheckFileNameCharacters(field, name);
  if (name.back() == '.') {
    RefuseSetting(field, name, Say(MessageId::kFileNameDot));
  }
  if (EndsWithExe(name)) {
    RefuseSetting(field, name, Say(MessageId::kFileNameExe));
  }
  // Windows takes at most 255 characters for a name, .exe included.
  if (name.size() > 251) {
    RefuseSetting(field, name, Say(MessageId::kFileNameTooLong, {Number("count", name.size())}));
  }
}

FileVersion ParseFileVersion(std::string_view field, std::string_view text) {
  FileVersion version{};
  std::size_t position = 0;
  // The parser counts on this not returning: nothing after a call to it handles the failed case.
  auto refuse = [&] { RefuseSetting(field, text, Say(MessageId::kVersionForm)); };
  for (std::size_t part = 0; part < 4; ++part) {
    std::uint32_t value = 0;
    const std::size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
      // Testing after each digit keeps value at 65535 or less before the next multiplication, so a
      // long run of digits cannot overflow 32 bits.
      if (value > 0xFFFF) refuse();
      ++position;
    }
    // No digit was read, as in "1..2.3" or an empty text.
    if (position == start) refuse();
    version.parts[part] = static_cast<std::uint16_t>(value);
    if (part < 3) {
      if (position >= text.size() || text[position] != '.') refuse();
      ++position;
    }
  }
  if (position != text.size()) refuse();
  // The version is measured as it will be written, without leading zeros. Four numbers of five
  // digits make 23 characters and are refused, though each is in range.
  if (FormatFileVersion(version).size() > kFileVersionWidth) {
    RefuseSetting(field, text,
                  Say(MessageId::kVersionTooLong, {Number("room", kFileVersionWidth)}));
  }
  return version;
}

std::string FormatFileVersion(const FileVersion& version) {
  std::string text;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) text.push_back('.');
    text += std::to_string(version.parts[part]);
  }
  return text;
}

std::optional<std::string> InstallerWord(std::string_view fileName) {
  const std::string name = AsciiLowered(fileName);
  // The order of this list decides, not the place in the name: "update-setup.exe" gives "setup".
  for (const char* word : {"setup", "install", "update", "patch"}) {
    if (name.find(word) != std::string::npos) return word;
  }
  return std::nullopt;
}

std::optional<Message> InstallerWarning(std::string_view path) {
  // The search covers only what FileNameOf returns, while the message shows the whole path.
  const std::optional<std::string> word = InstallerWord(FileNameOf(path));
  if (!word) return std::nullopt;
  return Say(MessageId::kInstallerWarning, {Text("file", path), Text("word", *word)});
}

}  // namespace stamp
