#include "zip.h"

#include <algorithm>
#include <cctype>

#include "deflate.h"
#include "third_party_codecs.h"
#include "unicode_text.h"
#include "windows_names.h"

namespace stamp {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50,
                        kEndRecord = 0x06054b50, kZip64EndLocator = 0x07064b50,
                        kDataDescriptor = 0x08074b50;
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
constexpr std::uint32_t kZip64ExtraField = 0x0001, kUnicodePathField = 0x7075;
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

// Refuses a zip made to be unpacked other than it looks: the line tells
// the user not to unpack it.
[[noreturn]] void RefuseToUnpack(std::string_view zip, Message problem) {
  Refuse(Say(MessageId::kFileProblemFix, {Text("file", zip), Nested("problem", std::move(problem)),
                                          Nested("fix", Say(MessageId::kFixDoNotUnpack))}));
}

[[noreturn]] void RefuseToUnpackEntry(std::string_view zip, MessageId id, std::string_view entry,
                                      std::vector<MessageArgument> more = {}) {
  more.push_back(Text("entry", entry));
  RefuseToUnpack(zip, Say(id, std::move(more)));
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

// Whether Windows unpacks every part of the name as it is; a folder's
// entry ends in '/'.
bool WindowsKeepsEveryPart(std::string_view name) {
  if (name.back() == '/') name.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    if (!WindowsKeepsName(name.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The problem with an entry's name, or nothing: the names that Windows
// would unpack under another name, or not at all, are refused, so that
// names that differ are different files.
std::optional<MessageId> NameProblem(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      CheckUtf8(name, false).fault != TextFault::kNone) {
    return MessageId::kZipNameNotUtf8;
  }
  if (LeadsOut(name)) return MessageId::kZipUnsafeName;
  if (!WindowsKeepsEveryPart(name)) return MessageId::kZipWindowsName;
  return std::nullopt;
}

[[noreturn]] void RefuseName(std::string_view zip, MessageId problem, std::string_view entry) {
  if (problem == MessageId::kZipNameNotUtf8) RefuseToUnpack(zip, Say(problem));
  RefuseToUnpackEntry(zip, problem, entry);
}

// What the central directory says of an entry.
struct CentralEntry {
  std::uint32_t flags, method, crc;
  std::size_t packedSize, size, localOffset;
  std::string name;
};

// Where an entry's record and data lie in the zip: its local header at
// start, its data from dataStart, and after it any data descriptor, up to
// end.
struct EntryPlace {
  std::size_t start, dataStart, end;
};

// The end record: the zip's last record, followed by its comment alone.
struct EndRecord {
  std::size_t offset;
  std::uint32_t entryCount;
  std::size_t directoryOffset;
};

// Finds the end record among the last bytes, where its comment ends the
// zip; two places that could be it make two zips of one file, which zip
// programs may read either way.
EndRecord FindEndRecord(const ByteReader& in) {
  const ByteView zip = in.bytes();
  std::optional<std::size_t> found;
  if (zip.size() >= kEndRecordSize) {
    const std::size_t lowest =
        zip.size() - std::min<std::size_t>(zip.size(), kEndRecordSize + 0xFFFF);
    for (std::size_t at = zip.size() - kEndRecordSize + 1; at-- > lowest;) {
      if (in.U32(at) != kEndRecord || at + kEndRecordSize + in.U16(at + 20) != zip.size()) continue;
      if (found) RefuseToUnpack(in.name(), Say(MessageId::kZipTwoEndRecords));
      found = at;
    }
  }
  if (!found) in.Refuse(Say(MessageId::kZipNotZip));
  const std::size_t end = *found;
  if (end >= 20 && in.U32(end - 20) == kZip64EndLocator) in.Refuse(Say(MessageId::kZipZip64));
  const std::uint32_t disk = in.U16(end + 4), directoryDisk = in.U16(end + 6);
  const std::uint32_t entriesHere = in.U16(end + 8), entryCount = in.U16(end + 10);
  const std::uint32_t directorySize = in.U32(end + 12), directoryOffset = in.U32(end + 16);
  if (entryCount == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
    in.Refuse(Say(MessageId::kZipZip64));
  }
  if (disk != 0 || directoryDisk != 0 || entriesHere != entryCount) {
    in.Refuse(Say(MessageId::kZipNotZip));
  }
  if (entryCount > kLargestZipEntryCount) {
    in.Refuse(
        Say(MessageId::kZipTooManyEntries, {Text("limit", std::to_string(kLargestZipEntryCount))}));
  }
  if (directoryOffset > end || directorySize != end - directoryOffset) {
    in.Refuse(Say(MessageId::kZipCutShort));
  }
  return {end, entryCount, directoryOffset};
}

// Checks the extra fields of a record, from start for length bytes: each
// within them, none Zip64's, and no Unicode Path field, whose second name
// for the entry other zip programs unpack it under.
void CheckExtraFields(const ByteReader& in, std::size_t start, std::size_t length,
                      std::string_view entry) {
  std::size_t at = start;
  const std::size_t end = start + length;
  // As other readers do, fewer bytes than a field's header at the end are
  // padding.
  while (end - at >= 4) {
    const std::uint32_t id = in.U16(at), size = in.U16(at + 2);
    if (size > end - at - 4) in.Refuse(Say(MessageId::kZipCutShort));
    if (id == kZip64ExtraField) in.Refuse(Say(MessageId::kZipZip64));
    if (id == kUnicodePathField) RefuseToUnpackEntry(in.name(), MessageId::kZipUnicodePath, entry);
    at += 4 + size;
  }
}

// Reads the central directory record at, checking all that can be checked
// of the entry before its local header is read.
CentralEntry ReadCentralRecord(const ByteReader& in, std::size_t at, std::size_t largestEntry) {
  const std::size_t nameLength = in.U16(at + 28), extraLength = in.U16(at + 30);
  CentralEntry entry{
      in.U16(at + 8),
      in.U16(at + 10),
      in.U32(at + 16),
      in.U32(at + 20),
      in.U32(at + 24),
      in.U32(at + 42),
      std::string(reinterpret_cast<const char*>(in.bytes().data()) + at + kCentralHeaderSize,
                  nameLength)};
  if (const auto problem = NameProblem(entry.name)) RefuseName(in.name(), *problem, entry.name);
  // Without the flag of UTF-8, zip programs read a name in a code page of
  // their own, each to another name.
  if ((entry.flags & kFlagUtf8) == 0 && !IsAscii(entry.name)) {
    RefuseToUnpackEntry(in.name(), MessageId::kZipNameNotMarkedUtf8, entry.name);
  }
  if (entry.packedSize == 0xFFFFFFFFu || entry.size == 0xFFFFFFFFu ||
      entry.localOffset == 0xFFFFFFFFu || in.U16(at + 34) == 0xFFFF) {
    in.Refuse(Say(MessageId::kZipZip64));
  }
  CheckExtraFields(in, at + kCentralHeaderSize + nameLength, extraLength, entry.name);
  if ((entry.flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0 ||
      entry.method == kAesEncrypted) {
    RefuseEntry(in.name(), MessageId::kZipEncrypted, entry.name);
  }
  if (entry.method != kStored && entry.method != kDeflated) {
    RefuseEntry(in.name(), MessageId::kZipMethod, entry.name, {Number("method", entry.method)});
  }
  if (entry.size > largestEntry) {
    RefuseEntry(in.name(), MessageId::kZipEntryTooLarge, entry.name,
                {Number("size", entry.size), Text("limit", std::to_string(largestEntry >> 20))});
  }
  if (entry.method == kStored && entry.packedSize != entry.size) {
    RefuseEntry(in.name(), MessageId::kZipDirectoryMismatch, entry.name);
  }
  // Deflate gives at most 258 bytes for two bits of data: a size larger
  // than that allows is never reached, and is not made room for.
  if (entry.method == kDeflated && entry.size / 1032 > entry.packedSize) {
    RefuseEntry(in.name(), MessageId::kZipInflateDamaged, entry.name);
  }
  return entry;
}

// The central directory's records, which must fill it exactly, with names
// that are different files on Windows and sizes within the limits.
std::vector<CentralEntry> ReadCentralDirectory(const ByteReader& in, const EndRecord& end,
                                               std::size_t largestEntry) {
  std::vector<CentralEntry> central;
  WindowsNameSet names;
  std::size_t total = 0;
  std::size_t at = end.directoryOffset;
  for (std::uint32_t index = 0; index < end.entryCount; ++index) {
    if (end.offset - at < kCentralHeaderSize || in.U32(at) != kCentralHeader) {
      in.Refuse(Say(MessageId::kZipCutShort));
    }
    const std::size_t next =
        at + kCentralHeaderSize + in.U16(at + 28) + in.U16(at + 30) + in.U16(at + 32);
    if (next > end.offset) in.Refuse(Say(MessageId::kZipCutShort));
    CentralEntry entry = ReadCentralRecord(in, at, largestEntry);
    names.Add(entry.name);
    total += entry.size;
    if (total > kLargestZipTotal) {
      in.Refuse(Say(MessageId::kZipTotalTooLarge,
                    {Text("limit", std::to_string(kLargestZipTotal >> 20))}));
    }
    central.push_back(std::move(entry));
    at = next;
  }
  if (at != end.offset) {
    RefuseToUnpack(in.name(), Say(MessageId::kZipStrayBytes, {Number("offset", at)}));
  }
  if (const auto index = names.FirstClash()) {
    RefuseToUnpackEntry(in.name(), MessageId::kZipDuplicateName, central[*index].name);
  }
  return central;
}

// Checks an entry's local header, which must say what the central
// directory says, and finds where its data lie: before the directory, and
// after them the data descriptor that the flags may call for, whose CRC
// and sizes must be the directory's too.
EntryPlace CheckLocalHeader(const ByteReader& in, const CentralEntry& entry,
                            std::size_t directoryOffset) {
  const std::size_t local = entry.localOffset;
  const auto mismatch = [&] {
    RefuseEntry(in.name(), MessageId::kZipDirectoryMismatch, entry.name);
  };
  if (local > directoryOffset || directoryOffset - local < kLocalHeaderSize) mismatch();
  const std::size_t nameLength = in.U16(local + 26), extraLength = in.U16(local + 28);
  const std::size_t dataStart = local + kLocalHeaderSize + nameLength + extraLength;
  if (dataStart > directoryOffset || entry.packedSize > directoryOffset - dataStart) mismatch();
  const bool sizesFollowData = (entry.flags & kFlagDataDescriptor) != 0;
  // A local header that a data descriptor follows may give zeros for its
  // CRC and sizes.
  const auto localMatches = [&](std::size_t offset, std::uint32_t value) {
    const std::uint32_t localValue = in.U32(local + offset);
    return localValue == value || (sizesFollowData && localValue == 0);
  };
  if (in.U32(local) != kLocalHeader || in.U16(local + 6) != entry.flags ||
      in.U16(local + 8) != entry.method || !localMatches(14, entry.crc) ||
      !localMatches(18, static_cast<std::uint32_t>(entry.packedSize)) ||
      !localMatches(22, static_cast<std::uint32_t>(entry.size)) ||
      nameLength != entry.name.size() ||
      std::string_view(reinterpret_cast<const char*>(in.bytes().data()) + local + kLocalHeaderSize,
                       nameLength) != entry.name) {
    mismatch();
  }
  CheckExtraFields(in, local + kLocalHeaderSize + nameLength, extraLength, entry.name);
  std::size_t end = dataStart + entry.packedSize;
  if (sizesFollowData) {
    // The descriptor: its signature, which writers may leave out, the CRC
    // and the two sizes.
    const auto describes = [&](std::size_t at) {
      return directoryOffset - at >= 12 && in.U32(at) == entry.crc &&
             in.U32(at + 4) == entry.packedSize && in.U32(at + 8) == entry.size;
    };
    if (directoryOffset - end >= 16 && in.U32(end) == kDataDescriptor && describes(end + 4)) {
      end += 16;
    } else if (describes(end)) {
      end += 12;
    } else {
      mismatch();
    }
  }
  return {local, dataStart, end};
}

// Checks that the entries' records and data fill the zip up to its central
// directory, one after another with nothing between them: bytes that no
// entry holds could hold another, which a program that reads the local
// headers in turn would unpack.
void CheckEntriesFillZip(const ByteReader& in, std::vector<EntryPlace> places,
                         std::size_t directoryOffset) {
  std::sort(places.begin(), places.end(),
            [](const EntryPlace& a, const EntryPlace& b) { return a.start < b.start; });
  std::size_t expected = 0;
  for (const EntryPlace& place : places) {
    if (place.start != expected) {
      RefuseToUnpack(in.name(), Say(MessageId::kZipStrayBytes,
                                    {Number("offset", std::min(place.start, expected))}));
    }
    expected = place.end;
  }
  if (expected != directoryOffset) {
    RefuseToUnpack(in.name(), Say(MessageId::kZipStrayBytes, {Number("offset", expected)}));
  }
}

// The bytes of an entry whose local header was checked, refused unless
// they are exactly what the directory says.
Bytes UnpackEntry(const ByteReader& in, const CentralEntry& entry, std::size_t dataStart) {
  const ByteView data = in.bytes().subspan(dataStart, entry.packedSize);
  Bytes bytes;
  if (entry.method == kStored) {
    bytes.assign(data.begin(), data.end());
  } else {
    switch (InflateBytes(data, entry.size, bytes)) {
      case InflateResult::kDone:
        break;
      case InflateResult::kPastSize:
        RefuseEntry(in.name(), MessageId::kZipInflatesPast, entry.name,
                    {Number("size", entry.size)});
      case InflateResult::kDamaged:
        RefuseEntry(in.name(), MessageId::kZipInflateDamaged, entry.name);
    }
  }
  if (Crc32(bytes) != entry.crc) RefuseEntry(in.name(), MessageId::kZipCrcMismatch, entry.name);
  return bytes;
}

}  // namespace

Bytes WriteZip(std::span<const ZipEntry> entries) {
  Bytes zip, directory;
  WindowsNameSet names;
  for (const ZipEntry& entry : entries) {
    if (const auto problem = NameProblem(entry.name)) RefuseName("zip", *problem, entry.name);
    names.Add(entry.name);
    const Bytes deflated = Deflate(entry.bytes);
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
    Bytes sharedFields;
    Append16(sharedFields, stored ? kVersionStored : kVersionDeflate);
    Append16(sharedFields, kFlagUtf8);
    Append16(sharedFields, stored ? kStored : kDeflated);
    Append16(sharedFields, kDosTime);
    Append16(sharedFields, kDosDate);
    Append32(sharedFields, crc);
    Append32(sharedFields, static_cast<std::uint32_t>(data.size()));
    Append32(sharedFields, static_cast<std::uint32_t>(entry.bytes.size()));
    Append16(sharedFields, static_cast<std::uint32_t>(entry.name.size()));
    Append16(sharedFields, 0);  // no extra field

    Append32(zip, kLocalHeader);
    zip.insert(zip.end(), sharedFields.begin(), sharedFields.end());
    zip.insert(zip.end(), entry.name.begin(), entry.name.end());
    zip.insert(zip.end(), data.begin(), data.end());

    Append32(directory, kCentralHeader);
    Append16(directory, stored ? kVersionStored : kVersionDeflate);  // made by
    directory.insert(directory.end(), sharedFields.begin(), sharedFields.end());
    Append16(directory, 0);  // no comment
    Append16(directory, 0);  // disk 0
    Append16(directory, 0);  // internal attributes
    Append32(directory, 0);  // external attributes
    Append32(directory, static_cast<std::uint32_t>(localOffset));
    directory.insert(directory.end(), entry.name.begin(), entry.name.end());
  }
  if (const auto index = names.FirstClash()) {
    RefuseToUnpackEntry("zip", MessageId::kZipDuplicateName, entries[*index].name);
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
  const EndRecord end = FindEndRecord(in);
  const std::vector<CentralEntry> central = ReadCentralDirectory(in, end, largestEntry);
  std::vector<EntryPlace> places;
  places.reserve(central.size());
  for (const CentralEntry& entry : central) {
    places.push_back(CheckLocalHeader(in, entry, end.directoryOffset));
  }
  CheckEntriesFillZip(in, places, end.directoryOffset);
  std::vector<ZipEntry> entries;
  entries.reserve(central.size());
  for (std::size_t index = 0; index < central.size(); ++index) {
    entries.push_back(
        {central[index].name, UnpackEntry(in, central[index], places[index].dataStart)});
  }
  return entries;
}

}  // namespace stamp
