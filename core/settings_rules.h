// The rules for a launcher's settings, shared by the command line, the
// launcher maker page and, through tests/settings-cases.tsv, the build's own
// checks. Each check throws a Refusal whose line begins with the field's name
// as the caller shows it ("--options" on the command line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"

namespace stamp {

// The option slot holds 255 characters and the zero byte; the program slot
// beside it 63 and the zero byte.
inline constexpr std::size_t kOptionsRoom = 256;
inline constexpr std::size_t kProgramRoom = 64;

// Widths, in UTF-16 code units, of the padded strings of the version block.
inline constexpr std::size_t kCompanyNameWidth = 60;
inline constexpr std::size_t kFileDescriptionWidth = 60;
inline constexpr std::size_t kFileVersionWidth = 20;
inline constexpr std::size_t kLegalCopyrightWidth = 100;

// 1 to 255 ASCII characters, no control character, no space at either end.
void CheckOptions(std::string_view field, std::string_view options);
// UTF-8 text of any script without control characters or invisible ones
// (IsInvisibleCharacter), no space at either end, up to 60 UTF-16 code units.
void CheckDescription(std::string_view field, std::string_view description);
// As the description: it fills CompanyName and LegalCopyright.
void CheckMaker(std::string_view field, std::string_view maker);
// The program to start, as a path from the launcher's folder: a file name
// ending in .exe, perhaps after folders on the way down, separated by
// backslashes; ASCII, at most 63 characters as stored.
void CheckProgram(std::string_view field, std::string_view program);
// The program as its slot keeps it and Windows reads it: a slash typed is a
// backslash.
std::string ProgramAsStored(std::string_view program);
// The folders of a stored program's path, ending in a backslash, or "" for
// a program beside the launcher.
std::string ProgramFolder(std::string_view stored);
// Whether a name ends in .exe, in any case.
bool EndsWithExe(std::string_view name);
// The name of a launcher to save, without its .exe ending.
void CheckFileName(std::string_view field, std::string_view name);

struct FileVersion {
  std::uint16_t parts[4];
  bool operator==(const FileVersion&) const = default;
};

// Reads "A.B.C.D", four decimal numbers from 0 to 65535.
FileVersion ParseFileVersion(std::string_view field, std::string_view text);
// The version as the version block's FileVersion string shows it.
std::string FormatFileVersion(const FileVersion& version);

// The word of a file name that makes Windows' installer detection ask to run
// a program without a manifest, as the launchers are, as administrator.
std::optional<std::string> InstallerWord(std::string_view fileName);
// The warning for a path whose file name holds such a word, naming the path
// as given ("PATH: Windows asks ..."), or nothing.
std::optional<Message> InstallerWarning(std::string_view path);

}  // namespace stamp
