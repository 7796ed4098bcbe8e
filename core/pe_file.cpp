/*
 * Parses an executable's headers once, on construction, and then looks up resources on demand. The
 * constructor checks that each section's raw data lies in the file, and OffsetOf relies on that
 * when it turns image addresses into file offsets. A lookup goes down from type to name to
 * language through ReadDirectory, which checks a directory and its names' texts, then keeps the
 * result in directories_; EntryOf, NameIs and NameOf count on that check having been made. The
 * ranges in structures_ grow with each lookup, so a caller that tests for overlaps must do its
 * lookups first. ComputePeChecksum stands apart and needs only the bytes.
 */
#include "pe_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace stamp {
namespace {

constexpr std::uint16_t kOptionalHeaderPe32 = 0x10B, kOptionalHeaderPe32Plus = 0x20B;
constexpr std::size_t kResourceDirectory = 2;
constexpr std::size_t kSectionHeaderSize = 40;
// Longer directories, more entries in all or longer names than any real
// file has are damage: so every walk of a tree ends soon, however its
// entries point at each other.
constexpr std::size_t kLargestDirectory = 4096, kLargestTree = 65536;
// A name's length is a 16-bit field, at most 65535 units, so a single name fits within this; only
// several together can exceed it.
constexpr std::size_t kLargestNameUnits = 65536;

}  // namespace

PeFile::PeFile(ByteView bytes, std::string_view name, std::optional<MessageId> fix)
    : in_(bytes, name, fix) {
  // All 64 bytes are needed because the PE header's position, read below, fills the last four,
  // 0x3C to 0x3F.
  if (!in_.Holds(0, 64) || in_.U16(0) != 0x5A4D) {
    Refuse(Say(MessageId::kNotExecutableNoMz));
  }
  RecordStructure(0, 64, {MessageId::kStructureDosHeader});
  const std::size_t pe = in_.U32(0x3C, {MessageId::kPartPeHeaderPosition});
  // 24 bytes are the 4 of the signature and the 20 of the file header, which the reads up to pe +
  // 20 rely on.
  in_.Require(pe, 24, {MessageId::kPartPeHeader});
  if (in_.U32(pe, {MessageId::kPartPeSignature}) != 0x4550) {
    Refuse(Say(MessageId::kNotExecutableNoPeSignature));
  }
  machine_ = in_.U16(pe + 4, {MessageId::kPartMachineType});
  const std::size_t sections = in_.U16(pe + 6, {MessageId::kPartSectionCount});
  const std::size_t optionalSize = in_.U16(pe + 20, {MessageId::kPartOptionalHeaderSize});
  const std::size_t optional = pe + 24;
  in_.Require(optional, optionalSize, {MessageId::kPartOptionalHeader});
  RecordStructure(pe, 24 + optionalSize, {MessageId::kStructurePeHeaders});
  // An optional header too short for its own magic counts as magic 0, and so gets the same refusal
  // as an unknown one.
  const std::uint32_t magic = optionalSize >= 2 ? in_.U16(optional) : 0;
  if (magic != kOptionalHeaderPe32 && magic != kOptionalHeaderPe32Plus) {
    Refuse(Say(MessageId::kNotExecutableNoOptionalHeader));
  }
  is32Bit_ = magic == kOptionalHeaderPe32;
  // The directory count comes 16 bytes later in PE32+, where the four stack and heap sizes take 8
  // bytes each instead of 4.
  const std::size_t directoriesAt = optional + (is32Bit_ ? 92 : 108);
  // At least 96 bytes for PE32 or 112 for PE32+, which also covers the checksum field, at 64 in
  // both.
  if (optionalSize < directoriesAt + 4 - optional) {
    Refuse(Say(MessageId::kNotExecutableOptionalHeaderCut));
  }
  checksumOffset_ = optional + 64;
  const std::size_t directories = in_.U32(directoriesAt, {MessageId::kPartDirectoryCount});
  directoriesAt_ = directoriesAt;
  directoryCount_ = directories;
  optionalEnd_ = optional + optionalSize;
  const std::size_t resourceEntry = directoriesAt + 4 + 8 * kResourceDirectory;
  // The file's count alone is not enough: the entry must also lie within the optional header.
  // Otherwise resourceRva_ stays 0, and the file counts as one without resources.
  if (directories > kResourceDirectory && resourceEntry + 8 <= optional + optionalSize) {
    resourceRva_ = in_.U32(resourceEntry, {MessageId::kPartResourceDirectoryEntry});
  }
  const std::size_t table = optional + optionalSize;
  in_.Require(table, sections * kSectionHeaderSize, {MessageId::kPartSectionTable});
  RecordStructure(table, sections * kSectionHeaderSize, {MessageId::kStructureSectionTable});
  for (std::size_t index = 0; index < sections; ++index) {
    const std::size_t entry = table + index * kSectionHeaderSize;
    Section section;
    const auto* text = reinterpret_cast<const char*>(in_.bytes().data() + entry);
    // A name of eight characters fills its field with no terminating zero, so the length is capped
    // at 8.
    section.name.assign(text, strnlen(text, 8));
    section.virtualSize = in_.U32(entry + 8);
    section.virtualAddress = in_.U32(entry + 12);
    section.rawSize = in_.U32(entry + 16);
    section.rawOffset = in_.U32(entry + 20);
    // OffsetOf does no check against the file's size of its own; this one makes the offsets it
    // returns lie in the file.
    in_.Require(section.rawOffset, section.rawSize, {MessageId::kPartSection, 0, section.name});
    sections_.push_back(section);
  }
}

// Compares names exactly, case included, and gives the first of several sections with one name.
// The pointer leads into sections_, so it must not outlive this object.
const Section* PeFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

std::optional<std::size_t> PeFile::DirectoryEntryOffset(std::size_t index) const {
  const std::size_t entry = directoriesAt_ + 4 + 8 * index;
  // directoryCount_ is what the file claims, so the header's end is checked too. In a PE32 header
  // of 224 bytes, entry 15 takes bytes 216 to 223 and is found; entry 16 would end at 232 and is
  // not, even if the count says 20.
  if (index >= directoryCount_ || entry + 8 > optionalEnd_) return std::nullopt;
  return entry;
}

// Measures against the raw size, not the virtual one, since only raw bytes have a place in the
// file. With a section at address 0x1000, raw offset 0x400 and raw size 0x200, rva 0x1010 gives
// 0x410 for up to 0x1F0 bytes, and nullopt for more. The first section that holds rva decides.
std::optional<std::size_t> PeFile::OffsetOf(std::uint32_t rva, std::size_t length) const {
  for (const Section& section : sections_) {
    if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
      const std::size_t within = rva - section.virtualAddress;
      if (length > section.rawSize - within) return std::nullopt;
      return section.rawOffset + within;
    }
  }
  return std::nullopt;
}

void PeFile::RefuseOutsideSections(std::uint32_t rva, const Part& what) const {
  for (const Section& section : sections_) {
    // The same test as in OffsetOf, without the length: a match means that the data starts in this
    // section but runs past its end. Keep the two alike, or the message will name the wrong cause.
    if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
      Refuse(Say(MessageId::kBeginsInSection,
                 {Nested("part", Named(what)), Text("section", section.name)}));
    }
  }
  Refuse(Say(MessageId::kOutsideSections, {Nested("part", Named(what))}));
}

void PeFile::RecordStructure(std::size_t offset, std::size_t size, Part what) {
  structures_.push_back({{offset, size}, std::move(what)});
}

std::size_t PeFile::ResourceBase() {
  if (resourceBase_) return *resourceBase_;
  // 16 bytes are the root directory's header; its entries are checked when ReadDirectory reads it.
  const auto base = OffsetOf(resourceRva_, 16);
  if (!base) RefuseOutsideSections(resourceRva_, {MessageId::kStructureResourceDirectory});
  resourceBase_ = *base;
  return *base;
}

PeFile::Directory PeFile::ReadDirectory(std::size_t directory) {
  if (const auto known = directories_.find(directory); known != directories_.end()) {
    return known->second;
  }
  const std::size_t base = ResourceBase();
  const std::size_t at = base + directory;
  in_.Require(at, 16, {MessageId::kPartResourceDirectory});
  const std::size_t count = in_.U16(at + 12) + in_.U16(at + 14);
  // Adds up over all directories read through this object, each counted once, because a known one
  // has returned above.
  directoryEntriesRead_ += count;
  if (count > kLargestDirectory || directoryEntriesRead_ > kLargestTree) {
    Refuse(Say(MessageId::kResourceDirectoryDamaged));
  }
  // This check covers the reads in EntryOf, so it must come before the loop below.
  in_.Require(at + 16, 8 * count, {MessageId::kPartResourceDirectory});
  RecordStructure(at, 16 + 8 * count, {MessageId::kStructureResourceDirectory});
  const Directory read{at + 16, count};
  // Each name's text must lie in the file; only its length is read here.
  for (std::size_t index = 0; index < count; ++index) {
    const Entry entry = EntryOf(read, index);
    if (!entry.isNamed()) continue;
    // The low 31 bits lead from the resource base to a 16-bit length, followed by that many UTF-16
    // units of 2 bytes.
    const std::size_t text = base + (entry.key & 0x7FFFFFFFu);
    const std::size_t length = in_.U16(text, {MessageId::kPartResourceName});
    in_.Require(text + 2, 2 * length, {MessageId::kPartResourceName});
    RecordStructure(text, 2 + 2 * length, {MessageId::kStructureResourceName});
  }
  directories_.emplace(directory, read);
  return read;
}

PeFile::Entry PeFile::EntryOf(const Directory& directory, std::size_t index) const {
  const std::size_t at = directory.entries + 8 * index;
  return {in_.U32(at), in_.U32(at + 4)};
}

bool PeFile::NameIs(const Entry& entry, const ResourceName& name) const {
  if (name.id) return !entry.isNamed() && entry.key == *name.id;
  if (!entry.isNamed()) return false;
  // The directory's reading has checked that the text lies in the file.
  const std::size_t text = *resourceBase_ + (entry.key & 0x7FFFFFFFu);
  if (in_.U16(text) != name.text.size()) return false;
  for (std::size_t unit = 0; unit < name.text.size(); ++unit) {
    if (in_.U16(text + 2 + 2 * unit) != name.text[unit]) return false;
  }
  return true;
}

ResourceName PeFile::NameOf(const Entry& entry, std::size_t& unitsLeft) const {
  if (!entry.isNamed()) return {entry.key, {}};
  const std::size_t text = *resourceBase_ + (entry.key & 0x7FFFFFFFu);
  const std::size_t length = in_.U16(text);
  // Checked before anything is reserved, as many entries may point at one long text. With 65536
  // units left, a name of 60000 passes and leaves 5536; a second entry that shares it is refused.
  if (length > unitsLeft) Refuse(Say(MessageId::kResourceDirectoryDamaged));
  unitsLeft -= length;
  ResourceName name;
  name.text.reserve(length);
  for (std::size_t unit = 0; unit < length; ++unit) {
    name.text.push_back(static_cast<char16_t>(in_.U16(text + 2 + 2 * unit)));
  }
  return name;
}

// The entry whose name matches, or the first entry when name is null.
std::optional<PeFile::Entry> PeFile::FindEntry(std::size_t directory, const ResourceName* name) {
  // Goes through the entries one by one, so it does not depend on their being sorted; of
  // duplicates, the first wins.
  const Directory read = ReadDirectory(directory);
  for (std::size_t index = 0; index < read.count; ++index) {
    const Entry entry = EntryOf(read, index);
    if (name == nullptr || NameIs(entry, *name)) return entry;
  }
  return std::nullopt;
}

std::pair<ResourceData, std::uint32_t> PeFile::ReadDataEntry(std::uint32_t offset,
                                                             const Part& what) {
  const std::size_t entry = ResourceBase() + offset;
  in_.Require(entry, 16, {MessageId::kPartResourceDataEntry});
  RecordStructure(entry, 16, {MessageId::kStructureResourceDataEntry});
  const std::uint32_t rva = in_.U32(entry), size = in_.U32(entry + 4);
  // The entry itself is found from the resource base, but the address it holds is relative to the
  // image, so it needs OffsetOf. Even data of size 0 must begin within a section's raw data.
  const auto at = OffsetOf(rva, size);
  if (!at) RefuseOutsideSections(rva, what);
  return {ResourceData{*at, size}, in_.U32(entry + 8)};
}

std::vector<ResourceName> PeFile::ResourceNames(std::uint32_t type) {
  std::vector<ResourceName> names;
  if (!hasResources()) return names;
  const ResourceName typeName{type, {}};
  const auto typeEntry = FindEntry(0, &typeName);
  if (!typeEntry || !typeEntry->isDirectory()) return names;
  const Directory directory = ReadDirectory(typeEntry->offset());
  std::size_t unitsLeft = kLargestNameUnits;
  for (std::size_t index = 0; index < directory.count; ++index) {
    const Entry entry = EntryOf(directory, index);
    // An entry that leads straight to data, with no language level, is passed over here, while
    // AllResources refuses it.
    if (entry.isDirectory()) names.push_back(NameOf(entry, unitsLeft));
  }
  return names;
}

std::optional<ResourceData> PeFile::FindResource(std::uint32_t type, const ResourceName& name,
                                                 const Part& what) {
  if (!hasResources()) return std::nullopt;
  const ResourceName typeName{type, {}};
  const auto typeEntry = FindEntry(0, &typeName);
  if (!typeEntry || !typeEntry->isDirectory()) return std::nullopt;
  const auto nameEntry = FindEntry(typeEntry->offset(), &name);
  if (!nameEntry || !nameEntry->isDirectory()) return std::nullopt;
  // The first language, whichever it is.
  const auto languageEntry = FindEntry(nameEntry->offset(), nullptr);
  // A missing type or name means only that there is no such resource, but a name that is there
  // without data under its first language is refused.
  if (!languageEntry || languageEntry->isDirectory()) {
    Refuse(Say(MessageId::kResourceNoData, {Nested("part", Named(what))}));
  }
  return ReadDataEntry(languageEntry->offset(), what).first;
}

std::vector<ResourceItem> PeFile::AllResources() {
  std::vector<ResourceItem> items;
  if (!hasResources()) return items;
  const Part what{MessageId::kStructureResourceDirectory};
  // A damaged tree may name its directories again and again; no real one
  // has more directories or resources than one directory may hold entries.
  std::size_t directories = 0;
  auto subdirectory = [&](const Entry& entry) {
    // Counts visits, not distinct directories: a directory already known returns from
    // ReadDirectory without adding to its total, so that limit would not stop a tree that repeats
    // itself. One type with three names makes four visits.
    if (!entry.isDirectory() || ++directories > kLargestDirectory) {
      Refuse(Say(MessageId::kResourceDirectoryDamaged));
    }
    return ReadDirectory(entry.offset());
  };
  std::size_t unitsLeft = kLargestNameUnits;
  const Directory root = ReadDirectory(0);
  for (std::size_t typeIndex = 0; typeIndex < root.count; ++typeIndex) {
    const Entry typeEntry = EntryOf(root, typeIndex);
    const Directory names = subdirectory(typeEntry);
    const ResourceName type = NameOf(typeEntry, unitsLeft);
    for (std::size_t nameIndex = 0; nameIndex < names.count; ++nameIndex) {
      const Entry nameEntry = EntryOf(names, nameIndex);
      const Directory languages = subdirectory(nameEntry);
      const ResourceName name = NameOf(nameEntry, unitsLeft);
      for (std::size_t languageIndex = 0; languageIndex < languages.count; ++languageIndex) {
        const Entry languageEntry = EntryOf(languages, languageIndex);
        // The third level must lead to data. The count is tested before the push, so the list
        // never exceeds kLargestDirectory items.
        if (languageEntry.isDirectory() || items.size() == kLargestDirectory) {
          Refuse(Say(MessageId::kResourceDirectoryDamaged));
        }
        const auto [data, codePage] = ReadDataEntry(languageEntry.offset(), what);
        items.push_back({type, name, NameOf(languageEntry, unitsLeft), codePage, data});
      }
    }
  }
  return items;
}

const Section* PeFile::ResourceSection() const {
  for (const Section& section : sections_) {
    // Without the test for resources, a section at address 0 would match the 0 that stands for no
    // tree. A tree that starts further inside a section gives null.
    if (hasResources() && section.virtualAddress == resourceRva_) return &section;
  }
  return nullptr;
}

std::uint32_t ComputePeChecksum(ByteView image, std::size_t checksumOffset) {
  std::uint64_t sum = 0;
  for (std::size_t offset = 0; offset < image.size(); offset += 2) {
    std::uint32_t word = image[offset];
    // Words are little-endian, and an odd last byte counts as a word with a high byte of zero.
    if (offset + 1 < image.size()) word |= static_cast<std::uint32_t>(image[offset + 1]) << 8;
    // The checksum field itself counts as zero.
    if (offset == checksumOffset || offset == checksumOffset + 2) word = 0;
    sum += word;
    // Adds the carry back in at the low end, so 0xFFFF plus 2 gives 0x10001 and then 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The size is added after the folding, so the result may need more than 16 bits. The bytes 01 02
  // 03, with the checksum field beyond them, give 0x0201 + 0x0003 + 3 = 0x0207.
  return static_cast<std::uint32_t>(sum + image.size());
}

}  // namespace stamp
