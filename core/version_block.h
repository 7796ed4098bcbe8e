// The version block of a launcher: where its padded strings and its fixed
// file version lie, and how they are read and written in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bytes.h"
#include "pe_file.h"
#include "settings_rules.h"

namespace stamp {

// A string value of fixed width, in UTF-16 code units, at offset in the file.
struct TextSlot {
  std::size_t offset;  // of the first character
  std::size_t width;
  bool operator==(const TextSlot&) const = default;
};

struct VersionSlots {
  std::size_t fixedFileVersionOffset;  // the two 32-bit words of the file version
  TextSlot companyName, fileDescription, fileVersion, legalCopyright;
  bool operator==(const VersionSlots&) const = default;
};

// Finds the version block of a launcher and its slots, recording every node
// header and key it walks as a structure of file. Refuses a block of another
// shape than the build makes.
VersionSlots ReadVersionSlots(PeFile& file);

// A slot's UTF-16 code units as UTF-8, padding and all; a lone surrogate,
// which no stamp writes, reads as U+FFFD unless replaceLone is false.
std::string ReadTextSlot(ByteView image, const TextSlot& slot, bool replaceLone = true);
// Writes the UTF-16 code units of a UTF-8 text, padded with spaces to the
// slot's width, as the build pads it.
void WriteTextSlot(Bytes& image, const TextSlot& slot, std::string_view text);

FileVersion ReadFixedFileVersion(ByteView image, std::size_t offset);
void WriteFixedFileVersion(Bytes& image, std::size_t offset, const FileVersion& version);

}  // namespace stamp
