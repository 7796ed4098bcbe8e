// Zip files as packs of launchers travel in: written the same byte for byte
// from the same entries in every build, and read in memory only after every
// record has been checked, so that a damaged or hostile zip is refused with
// one line before anything of it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace stamp {

// The most entries that a zip read may hold, folders included: a pack has a
// few launchers and a README a language.
inline constexpr std::size_t kLargestZipEntryCount = 300;

struct ZipEntry {
  // The entry's path in the zip, UTF-8, parts separated by '/'.
  std::string name;
  Bytes bytes;
};

// A zip of the entries in the order given: each deflated by the core's own
// encoder (deflate.h), or stored when that would not make it smaller, with
// the time stamp 1 January 1980 00:00, the language encoding flag that marks
// its name as UTF-8, no extra fields and no comment. Refuses a name that the
// reader would refuse, and two entries for one file on Windows.
Bytes WriteZip(std::span<const ZipEntry> entries);

// Whether the bytes begin as a zip does, with a local header or, for an
// empty zip, its end record; a quick test to tell a zip from a launcher.
bool LooksLikeZip(ByteView bytes);

// The entries of a zip, folders' own entries (names ending in '/') too, in
// the order of its central directory, each checked before any is given.
// Refuses, with one line that names the zip by name: a zip that is cut
// short or not a zip, two places that could be its end record, anything
// but its comment after that record, a central directory that does not
// match the local headers or data descriptors, bytes that belong to no
// entry, a CRC that does not match an entry's data, deflate data that
// needs more bytes than it has or has bytes after its final block, an
// encrypted entry, a method other than stored and deflate, Zip64 records,
// more than kLargestZipEntryCount entries, an entry larger than
// largestEntry or inflating past its stated size; and, telling the user not
// to unpack it, a name that is empty, absolute, has a drive or a ".." part,
// is not UTF-8, is not ASCII without the flag that marks it as UTF-8, has
// a Unicode Path field, is one that Windows would unpack under another
// name or not at all (WindowsKeepsName), or is another entry's file or
// folder as Windows compares names.
std::vector<ZipEntry> ReadZip(ByteView zip, std::string_view name, std::size_t largestEntry);

}  // namespace stamp
