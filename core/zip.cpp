#include "zip.h"

#include <algorithm>

#include "ascii_text.h"
#include "third_party_codecs.h"
#include "unicode_text.h"

namespace stamp {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50,
                        kEndRecord = 0x06054b50, kZip64EndLocator = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30, kCentralHeaderSize = 46, kEndRecordSize = 22;
// General purpose flags: encrypted, sizes in a data descriptor after the
// data, strong encryption, and UTF-8 names.
constexpr std::uint32_t kFlagEncrypted = 1u << 0, kFlagDataDescriptor = 1u << 3,
                        kFlagStrongEncryption = 1u << 6, kFlagUtf8 = 1u << 11;
constexpr std::uint32_t kStored = 0, kDeflated = 8, kAesEncrypted = 99;
// 1 January 1980 00:00 as MS-DOS dates and times count: the first day they
// can give.
constexpr std::uint32_t kDosDate = (0u << 9) | (1u << 5) | 1u, kDosTime = 0;
// Version 2.0, the first with deflate; made on MS-DOS, whose attributes
// (none here) the entries have.
constexpr std::uint32_t kVersionDeflate = 20, kVersionStored = 10;
constexpr std::uint32_t kZip64ExtraField = 0x0001;
// What every entry of a zip read may unpack to in all.
constexpr std::size_t kLargestZipTotal = std::size_t{256} << 20;

void Append16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append32(Bytes& out, std::uint32_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

[[noreturn]] void RefuseZip(std::string_view zip, Message problem) {
  Refuse(Say(MessageId::kFileProblem, {Text("file", zip), Nested("problem", std::move(problem))}));
}

[[noreturn]] void RefuseEntry(std::string_view zip, MessageId id, std::string_view entry,
                              std::vector<MessageArgument> more = {}) {
  more.push_back(Text("entry", entry));
  RefuseZip(zip, Say(id, std::move(more)));
}

// Whether a name, unpacked, would land outside the folder it is unpacked
// into or name another drive: absolute, with a drive or a stream after a
// colon, or with a ".." part; Windows takes a backslash as '/'.
bool LeadsOut(std::string_view name) {
  if (name.front() == '/' || name.front() == '\\') return true;
  if (name.find(':') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The problem with an entry's name, or nothing.
std::optional<MessageId> NameProblem(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      CheckUtf8(name, false).fault != TextFault::kNone) {
    return MessageId::kZipNameNotUtf8;
  }
  if (LeadsOut(name)) return MessageId::kZipUnsafeName;
  return std::nullopt;
}

struct CentralEntry {
  std::uint32_t flags, method, crc;
  std::size_t packedSize, size, localOffset;
  std::string name;
};

}  // namespace

Bytes WriteZip(std::span<const ZipEntry> entries) {
  Bytes zip, directory;
  std::vector<std::string> names;
  for (const ZipEntry& entry : entries) {
    if (const auto problem = NameProblem(entry.name)) RefuseEntry("zip", *problem, entry.name);
    const std::string lower = AsciiLowered(entry.name);
    if (std::find(names.begin(), names.end(), lower) != names.end()) {
      RefuseEntry("zip", MessageId::kZipDuplicateName, entry.name);
    }
    names.push_back(lower);
    Bytes deflated;
    if (!DeflateBytes(entry.bytes, deflated)) throw std::bad_alloc();
    const bool stored = entry.bytes.empty() || deflated.size() >= entry.bytes.size();
    const ByteView data = stored ? ByteView(entry.bytes) : ByteView(deflated);
    const std::uint32_t crc = Crc32(entry.bytes);
    if (zip.size() + data.size() + entry.name.size() > 0xFFFF0000u ||
        entry.bytes.size() > 0xFFFF0000u) {
      RefuseEntry("zip", MessageId::kZipEntryTooLarge, entry.name,
                  {Number("size", entry.bytes.size()), Text("limit", "4096")});
    }
    const std::size_t localOffset = zip.size();
    // The fields that the local header and the central directory share.
    Bytes common;
    Append16(common, stored ? kVersionStored : kVersionDeflate);
    Append16(common, kFlagUtf8);
    Append16(common, stored ? kStored : kDeflated);
    Append16(common, kDosTime);
    Append16(common, kDosDate);
    Append32(common, crc);
    Append32(common, static_cast<std::uint32_t>(data.size()));
    Append32(common, static_cast<std::uint32_t>(entry.bytes.size()));
    Append16(common, static_cast<std::uint32_t>(entry.name.size()));
    Append16(common, 0);  // no extra field

    Append32(zip, kLocalHeader);
    zip.insert(zip.end(), common.begin(), common.end());
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), data.begin(), data.end());

    Append32(directory, kCentralHeader);
    Append16(directory, stored ? kVersionStored : kVersionDeflate);  // made by
    directory.insert(directory.end(), common.begin(), common.end());
    Append16(directory, 0);  // no comment
    Append16(directory, 0);  // disk 0
    Append16(directory, 0);  // internal attributes
    Append32(directory, 0);  // external attributes
    Append32(directory, static_cast<std::uint32_t>(localOffset));
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  const std::size_t directoryOffset = zip.size();
  zip.insert(zip.end(), directory.begin(), directory.end());
  Append32(zip, kEndRecord);
  Append16(zip, 0);  // this disk
  Append16(zip, 0);  // the directory's disk
  Append16(zip, static_cast<std::uint32_t>(entries.size()));
  Append16(zip, static_cast<std::uint32_t>(entries.size()));
  Append32(zip, static_cast<std::uint32_t>(directory.size()));
  Append32(zip, static_cast<std::uint32_t>(directoryOffset));
  Append16(zip, 0);  // no comment
  return zip;
}

bool LooksLikeZip(ByteView bytes) {
  const ByteReader in(bytes, "", std::nullopt);
  if (!in.Holds(0, 4)) return false;
  const std::uint32_t signature = in.U32(0);
  return signature == kLocalHeader || (signature == kEndRecord && bytes.size() >= kEndRecordSize);
}

std::vector<ZipEntry> ReadZip(ByteView zip, std::string_view name, std::size_t largestEntry) {
  const ByteReader in(zip, name, std::nullopt);
  // The end record is the last one, followed by its comment alone.
  std::optional<std::size_t> end;
  if (zip.size() >= kEndRecordSize) {
    const std::size_t lowest =
        zip.size() - std::min<std::size_t>(zip.size(), kEndRecordSize + 0xFFFF);
    for (std::size_t at = zip.size() - kEndRecordSize + 1; at-- > lowest;) {
      if (in.U32(at) == kEndRecord && at + kEndRecordSize + in.U16(at + 20) == zip.size()) {
        end = at;
        break;
      }
    }
  }
  if (!end) RefuseZip(name, Say(MessageId::kZipNotZip));
  if (*end >= 20 && in.U32(*end - 20) == kZip64EndLocator)
    RefuseZip(name, Say(MessageId::kZipZip64));
  const std::uint32_t disk = in.U16(*end + 4), directoryDisk = in.U16(*end + 6);
  const std::uint32_t entriesHere = in.U16(*end + 8), entryCount = in.U16(*end + 10);
  const std::uint32_t directorySize = in.U32(*end + 12), directoryOffset = in.U32(*end + 16);
  if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    RefuseZip(name, Say(MessageId::kZipZip64));
  }
  if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount) {
    RefuseZip(name, Say(MessageId::kZipNotZip));
  }
  if (entryCount > kLargestZipEntryCount) {
    RefuseZip(name, Say(MessageId::kZipTooManyEntries,
                        {Text("limit", std::to_string(kLargestZipEntryCount))}));
  }
  if (directoryOffset > *end || directorySize != *end - directoryOffset) {
    RefuseZip(name, Say(MessageId::kZipCutShort));
  }

  std::vector<CentralEntry> central;
  std::size_t at = directoryOffset;
  for (std::uint32_t index = 0; index < entryCount; ++index) {
    if (!in.Holds(at, kCentralHeaderSize) || at + kCentralHeaderSize > *end ||
        in.U32(at) != kCentralHeader) {
      RefuseZip(name, Say(MessageId::kZipCutShort));
    }
    const std::size_t nameLength = in.U16(at + 28), extraLength = in.U16(at + 30),
                      commentLength = in.U16(at + 32);
    const std::size_t next = at + kCentralHeaderSize + nameLength + extraLength + commentLength;
    if (next > *end) RefuseZip(name, Say(MessageId::kZipCutShort));
    CentralEntry entry{
        in.U16(at + 8),
        in.U16(at + 10),
        in.U32(at + 16),
        in.U32(at + 20),
        in.U32(at + 24),
        in.U32(at + 42),
        std::string(reinterpret_cast<const char*>(zip.data() + at + kCentralHeaderSize),
                    nameLength)};
    if (const auto problem = NameProblem(entry.name)) RefuseEntry(name, *problem, entry.name);
    if (entry.packedSize == 0xFFFFFFFFu || entry.size == 0xFFFFFFFFu ||
        entry.localOffset == 0xFFFFFFFFu || in.U16(at + 34) == 0xFFFF) {
      RefuseZip(name, Say(MessageId::kZipZip64));
    }
    for (std::size_t field = at + kCentralHeaderSize + nameLength;
         field + 4 <= at + kCentralHeaderSize + nameLength + extraLength;) {
      if (in.U16(field) == kZip64ExtraField) RefuseZip(name, Say(MessageId::kZipZip64));
      field += 4 + in.U16(field + 2);
    }
    if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
        entry.method == kAesEncrypted) {
      RefuseEntry(name, MessageId::kZipEncrypted, entry.name);
    }
    if (entry.method != kStored && entry.method != kDeflated) {
      RefuseEntry(name, MessageId::kZipMethod, entry.name, {Number("method", entry.method)});
    }
    if (entry.size > largestEntry) {
      RefuseEntry(name, MessageId::kZipEntryTooLarge, entry.name,
                  {Number("size", entry.size), Text("limit", std::to_string(largestEntry >> 20))});
    }
    if (entry.method == kStored && entry.packedSize != entry.size) {
      RefuseEntry(name, MessageId::kZipDirectoryMismatch, entry.name);
    }
    // Deflate gives at most 258 bytes for two bits of data: a size larger
    // than that allows is never reached, and is not made room for.
    if (entry.method == kDeflated && entry.size / 1032 > entry.packedSize) {
      RefuseEntry(name, MessageId::kZipInflateDamaged, entry.name);
    }
    for (const CentralEntry& earlier : central) {
      if (SameIgnoringAsciiCase(earlier.name, entry.name)) {
        RefuseEntry(name, MessageId::kZipDuplicateName, entry.name);
      }
    }
    central.push_back(std::move(entry));
    at = next;
  }

  // Each entry's local header, which must say what the central directory
  // says, and its data, which must lie before the directory and apart from
  // every other entry's.
  std::vector<ByteRange> spans;
  std::size_t total = 0;
  std::vector<ZipEntry> entries;
  for (const CentralEntry& entry : central) {
    const std::size_t local = entry.localOffset;
    if (!in.Holds(local, kLocalHeaderSize) || local + kLocalHeaderSize > directoryOffset) {
      RefuseEntry(name, MessageId::kZipDirectoryMismatch, entry.name);
    }
    const std::size_t nameLength = in.U16(local + 26), extraLength = in.U16(local + 28);
    const std::size_t dataStart = local + kLocalHeaderSize + nameLength + extraLength;
    const std::uint32_t localFlags = in.U16(local + 6);
    const bool described = (entry.flags & kFlagDataDescriptor) != 0;
    // Sizes and CRC in a local header that a data descriptor follows may
    // be zero.
    const auto agrees = [&](std::size_t offset, std::uint32_t value) {
      const std::uint32_t localValue = in.U32(local + offset);
      return localValue == value || (described && localValue == 0);
    };
    if (in.U32(local) != kLocalHeader || localFlags != entry.flags ||
        in.U16(local + 8) != entry.method || !agrees(14, entry.crc) ||
        !agrees(18, static_cast<std::uint32_t>(entry.packedSize)) ||
        !agrees(22, static_cast<std::uint32_t>(entry.size)) || nameLength != entry.name.size() ||
        dataStart > directoryOffset ||
        std::string_view(reinterpret_cast<const char*>(zip.data() + local + kLocalHeaderSize),
                         nameLength) != entry.name ||
        entry.packedSize > directoryOffset - dataStart) {
      RefuseEntry(name, MessageId::kZipDirectoryMismatch, entry.name);
    }
    const ByteRange span{local, dataStart + entry.packedSize - local};
    for (const ByteRange& other : spans) {
      if (span.Overlaps(other)) {
        RefuseEntry(name, MessageId::kZipDirectoryMismatch, entry.name);
      }
    }
    spans.push_back(span);
    total += entry.size;
    if (total > kLargestZipTotal) {
      RefuseZip(name, Say(MessageId::kZipTotalTooLarge,
                          {Text("limit", std::to_string(kLargestZipTotal >> 20))}));
    }
    const bool folder = entry.name.back() == '/' || entry.name.back() == '\\';
    if (folder && entry.size == 0) continue;
    ZipEntry read{entry.name, {}};
    const ByteView data = zip.subspan(dataStart, entry.packedSize);
    if (entry.method == kStored) {
      read.bytes.assign(data.begin(), data.end());
    } else {
      switch (InflateBytes(data, entry.size, read.bytes)) {
        case InflateResult::kDone:
          break;
        case InflateResult::kPastSize:
          RefuseEntry(name, MessageId::kZipInflatesPast, entry.name, {Number("size", entry.size)});
        case InflateResult::kDamaged:
          RefuseEntry(name, MessageId::kZipInflateDamaged, entry.name);
      }
    }
    if (Crc32(read.bytes) != entry.crc) RefuseEntry(name, MessageId::kZipCrcMismatch, entry.name);
    entries.push_back(std::move(read));
  }
  return entries;
}

}  // namespace stamp
