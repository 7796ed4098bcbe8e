// Reads a finished launcher executable and rewrites its fixed-size slots in
// place: the option string, the padded strings and fixed file version of the
// version block, and the eight images of the application icon. Nothing else
// in the file moves or changes, except the PE checksum, which is recomputed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stamp {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The option slot: room for 255 characters and the zero byte, in a section
// of its own with this name.
inline constexpr std::size_t kOptionsRoom = 256;
inline constexpr std::string_view kOptionsSection = ".options";

// Widths, in characters, of the padded strings of the version block.
inline constexpr std::size_t kCompanyNameWidth = 60;
inline constexpr std::size_t kFileDescriptionWidth = 60;
inline constexpr std::size_t kFileVersionWidth = 20;
inline constexpr std::size_t kLegalCopyrightWidth = 100;

// Why an input was refused: one line that names the problem and the fix.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileVersion {
  std::uint16_t parts[4];
};

// Reads "A.B.C.D", four decimal numbers from 0 to 65535.
FileVersion ParseFileVersion(std::string_view text);
// The version as the version block's FileVersion string shows it.
std::string FormatFileVersion(const FileVersion& version);

// What to write; an absent field keeps what the source holds.
struct Changes {
  std::optional<std::string> options;
  std::optional<std::string> description;
  std::optional<std::string> maker;  // CompanyName and LegalCopyright
  std::optional<FileVersion> version;
  std::optional<Bytes> icon;  // the bytes of an .ico file
};

// What a launcher holds in its slots, as read back from its bytes.
struct LauncherTexts {
  std::string options;
  std::string companyName;
  std::string fileDescription;
  std::string fileVersion;
  std::string legalCopyright;
  FileVersion fixedFileVersion;
  std::vector<Bytes> iconImages;  // in the order of the icon group
};

// Reads the slots of a launcher; throws a Refusal, naming it by source, when
// the bytes are not a 32-bit launcher of this project.
LauncherTexts ReadLauncher(ByteView image, std::string_view source);

// The source's bytes with the changes written in place and the checksum
// recomputed. Throws a Refusal when the source is no launcher, a setting is
// bad or the icon does not fit; icon names the .ico file in messages. Every
// text is printable ASCII other than the double quote and the backslash, as
// the build requires; the option string is also 1 to 255 characters with no
// space at either end.
Bytes StampLauncher(ByteView image, std::string_view source, const Changes& changes,
                    std::string_view icon = "the icon");

// The PE checksum of an image whose checksum field is at checksumOffset.
std::uint32_t ComputePeChecksum(ByteView image, std::size_t checksumOffset);

}  // namespace stamp
