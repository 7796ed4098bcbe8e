/*
 * Checks the values that go into a launcher's slots and the launcher's own file name, and converts
 * between a version's text and its four numbers. The checks throw a Refusal at the first problem,
 * naming the field and, unless the value is empty, quoting it; a plain return means that the value
 * passed. The path rules work on a copy of the program's path with backslashes as its only
 * separators, the form that the folder lookup also expects. The installer-name test at the end
 * refuses nothing: it hands back a warning text or nothing. No state is kept between calls.
 */
#include "settings_rules.h"

#include <algorithm>

namespace stamp {
namespace {

// The problem continues the sentence after the quoted text, so it has to start with a verb.
// Callers rely on this never returning and have no exit of their own after it.
[[noreturn]] void RefuseSetting(std::string_view field, std::string_view text,
                                const std::string& problem) {
  throw Refusal(std::string(field) + " " + Quoted(text) + " " + problem);
}

// One rule for every text of the version block and the options: printable
// ASCII without the double quote and the backslash, which the resource
// script and the C++ string of the build would read otherwise.
void CheckText(std::string_view field, std::string_view text, std::size_t width) {
  // Bytes from 0x80 up are refused whether char is signed or not: they compare either below ' ' or
  // above '~'. The length test below therefore counts whole characters.
  for (const char c : text) {
    if (c < ' ' || c > '~' || c == '"' || c == '\\') {
      RefuseSetting(field, text,
                    "may hold only printable ASCII characters other than the double quote and "
                    "the backslash");
    }
  }
  if (text.size() > width) {
    RefuseSetting(field, text,
                  "is " + std::to_string(text.size()) + " characters long; its slot holds " +
                      std::to_string(width));
  }
}

void CheckEnds(std::string_view field, std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) {
    RefuseSetting(field, text, "begins or ends with a space; leave the spaces out");
  }
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// What Windows allows in a file name.
void CheckFileNameCharacters(std::string_view field, std::string_view name) {
  if (std::any_of(name.begin(), name.end(), IsPathSeparator)) {
    RefuseSetting(field, name, "is a path; give a bare file name, without a folder");
  }
  for (const char c : name) {
    // A signed char would make bytes from 0x80 up negative and so below 0x20. As unsigned they
    // pass, so a file name, unlike the slot texts, may hold non-ASCII characters.
    const auto byte = static_cast<unsigned char>(c);
    const bool reserved = std::string_view("*?\"<>|").find(c) != std::string_view::npos;
    if (byte < 0x20 || byte == 0x7F || reserved) {
      RefuseSetting(field, name, "may not hold control characters or any of \\ / : * ? \" < > |");
    }
  }
  CheckEnds(field, name);
}

bool EndsWithExe(std::string_view name) {
  // Without this, size() - 4 would wrap round for a shorter name and substr would throw
  // std::out_of_range.
  if (name.size() < 4) return false;
  std::string ending(name.substr(name.size() - 4));
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return ending == ".exe";
}

}  // namespace

void CheckOptions(std::string_view field, std::string_view options) {
  // CheckText and CheckEnds both accept an empty text, so it has to be refused here. The
  // description and the maker have no such test and may be empty.
  if (options.empty()) {
    throw Refusal(std::string(field) + " is empty; give the options that the program is to get");
  }
  CheckText(field, options, kOptionsRoom - 1);
  CheckEnds(field, options);
}

void CheckDescription(std::string_view field, std::string_view description) {
  CheckText(field, description, kFileDescriptionWidth);
}

void CheckMaker(std::string_view field, std::string_view maker) {
  // The smaller of the two widths, so that an accepted maker fits either field.
  CheckText(field, maker, std::min(kCompanyNameWidth, kLegalCopyrightWidth));
}

std::string ProgramAsStored(std::string_view program) {
  std::string stored(program);
  std::replace(stored.begin(), stored.end(), '/', '\\');
  return stored;
}

void CheckProgram(std::string_view field, std::string_view program) {
  if (program.empty()) {
    throw Refusal(std::string(field) +
                  " is empty; give the file name of the program to start, such as hl2.exe");
  }
  // The rules read the stored form, while refusals quote the path as it was given. Slashes are
  // swapped one for one, so both have the same length.
  const std::string stored = ProgramAsStored(program);
  constexpr std::string_view kExample = "such as bin\\win64\\game.exe";
  if (stored.find(':') != std::string::npos) {
    RefuseSetting(field, program,
                  "names a drive; give the program's path from the launcher's folder, " +
                      std::string(kExample));
  }
  // Also catches a path given with a leading '/', and one that begins with two backslashes. The
  // empty test above makes front() valid.
  if (stored.front() == '\\') {
    RefuseSetting(field, program,
                  "begins with a backslash, which starts from the top of the drive; give the "
                  "program's path from the launcher's folder, " +
                      std::string(kExample));
  }
  for (const char c : stored) {
    const bool reserved = std::string_view("*?\"<>|").find(c) != std::string_view::npos;
    if (c < ' ' || c > '~' || reserved) {
      RefuseSetting(field, program,
                    "may hold only printable ASCII characters other than : * ? \" < > |");
    }
  }
  CheckEnds(field, program);
  // The folders on the way down, then the program's own file name.
  std::string_view rest = stored;
  // For bin\win64\game.exe the first turn takes "bin" and leaves win64\game.exe, the second takes
  // "win64" and leaves game.exe, and the search then finds no more separators. A bare hl2.exe
  // skips the loop.
  for (std::size_t end = rest.find('\\'); end != std::string_view::npos; end = rest.find('\\')) {
    const std::string_view folder = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // Must come before the tests below: an empty folder would count as all dots there, and front()
    // and back() need a character.
    if (folder.empty() || rest.empty()) {
      RefuseSetting(field, program,
                    "has an empty part (a backslash doubled or at its end); name each folder "
                    "once, " +
                        std::string(kExample));
    }
    // True for a folder made of dots alone, of whatever number: ".", ".." or "...".
    if (folder.find_first_not_of('.') == std::string_view::npos) {
      RefuseSetting(field, program,
                    folder == "."
                        ? "has a part \".\", which names the same folder; leave it out"
                        : "goes up out of the launcher's folder with " + std::string(folder) +
                              "; put the launcher in a folder above the program and give "
                              "the path down to it");
    }
    if (folder.front() == ' ' || folder.back() == ' ' || folder.back() == '.') {
      RefuseSetting(field, program,
                    "has a folder " + Quoted(folder) +
                        " that begins or ends with a space or ends with a dot, which Windows "
                        "would read otherwise; leave them out");
    }
  }
  // Here rest is the part after the last backslash. A size of 4 means a bare ".exe" with no name
  // before it.
  if (!EndsWithExe(rest) || rest.size() == 4) {
    RefuseSetting(field, program,
                  "is not the name of a program; give its file name with the .exe ending, such "
                  "as hl2.exe");
  }
  if (stored.size() > kProgramRoom - 1) {
    RefuseSetting(field, program,
                  "is " + std::to_string(stored.size()) + " characters long; its slot holds " +
                      std::to_string(kProgramRoom - 1));
  }
}

// Expects the form that ProgramAsStored returns, since '/' is not looked for. The final backslash
// is kept, so a file name can be appended directly: bin\win64\game.exe gives bin\win64\, and
// hl2.exe gives an empty string.
std::string ProgramFolder(std::string_view stored) {
  const std::size_t end = stored.rfind('\\');
  return std::string(end == std::string_view::npos ? std::string_view()
                                                   : stored.substr(0, end + 1));
}

void CheckFileName(std::string_view field, std::string_view name) {
  if (name.empty()) {
    throw Refusal(std::string(field) + " is empty; give the launcher a name, such as run-tf2");
  }
  CheckFileNameCharacters(field, name);
  if (name.back() == '.') {
    RefuseSetting(field, name, "ends with a dot, which Windows drops; leave it out");
  }
  if (EndsWithExe(name)) {
    RefuseSetting(field, name, "ends in .exe, which is added to it; leave it out");
  }
  // Windows takes at most 255 characters for a name, .exe included.
  if (name.size() > 251) {
    RefuseSetting(field, name,
                  "is " + std::to_string(name.size()) +
                      " characters long; a file name holds at most 251 before its .exe");
  }
}

FileVersion ParseFileVersion(std::string_view field, std::string_view text) {
  FileVersion version{};
  std::size_t position = 0;
  auto refuse = [&] {
    RefuseSetting(field, text,
                  "is not four numbers from 0 to 65535 with dots between, such as 1.0.0.2");
  };
  for (std::size_t part = 0; part < 4; ++part) {
    std::uint32_t value = 0;
    const std::size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
      // Tested after each digit, so value is at most 65535 before the next multiplication and
      // cannot overflow 32 bits. For 65536, 6553 * 10 + 6 exceeds the limit and is refused.
      if (value > 0xFFFF) refuse();
      ++position;
    }
    // No digit was read: the part is empty, as in 1..0.2, or starts with something else, such as a
    // sign or a space.
    if (position == start) refuse();
    version.parts[part] = static_cast<std::uint16_t>(value);
    if (part < 3) {
      if (position >= text.size() || text[position] != '.') refuse();
      ++position;
    }
  }
  // Refuses whatever follows the fourth number, such as the ".5" of 1.0.0.2.5.
  if (position != text.size()) refuse();
  if (FormatFileVersion(version).size() > kFileVersionWidth) {
    RefuseSetting(field, text,
                  "is longer than the " + std::to_string(kFileVersionWidth) +
                      " characters of its slot; use smaller numbers");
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
  std::string name(fileName);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  // Matches anywhere in the lowercased name, so MyUpdater.exe gives "update". With several matches
  // the order of this list decides, not the order in the name: update-setup.exe gives "setup".
  for (const char* word : {"setup", "install", "update", "patch"}) {
    if (name.find(word) != std::string::npos) return word;
  }
  return std::nullopt;
}

std::optional<std::string> InstallerWarning(std::string_view path) {
  // Only the part after the last separator is searched, so setup/run.exe gives no warning,
  // although its folder holds one of the words.
  const std::size_t folderEnd = path.find_last_of("/\\");
  const std::optional<std::string> word =
      InstallerWord(folderEnd == std::string_view::npos ? path : path.substr(folderEnd + 1));
  if (!word) return std::nullopt;
  return std::string(path) + ": Windows asks to run a program whose name holds \"" + *word +
         "\" as administrator, so the game would run elevated; give it another name";
}

}  // namespace stamp
