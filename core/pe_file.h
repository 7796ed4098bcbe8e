// A Windows executable's headers, sections and resource tree, read with
// bounds checks. Every structure that the reader walks is recorded as a
// range of the file, so that a caller can tell whether something it is about
// to rewrite overlaps one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"

namespace stamp {

inline constexpr std::uint16_t kMachineI386 = 0x14C;
inline constexpr std::uint32_t kIconType = 3, kIconGroupType = 14, kVersionType = 16;

// A part of a file, named for messages ("icon group").
struct FileRange : ByteRange {
  Part what;
};

struct Section {
  std::string name;
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Where a resource's data lies in the file.
using ResourceData = ByteRange;

// A resource's name: a number, or a text.
struct ResourceName {
  std::optional<std::uint32_t> id;
  std::u16string text;
};

// One resource of a tree: its type, name and language, and its data.
struct ResourceItem {
  ResourceName type, name, language;
  std::uint32_t codePage;
  ResourceData data;
};

class PeFile {
 public:
  // Reads the headers and the section table of a 32- or 64-bit image, or
  // refuses with the fix for a file that is no Windows executable.
  PeFile(ByteView bytes, std::string_view name, std::optional<MessageId> fix);

  std::uint32_t machine() const { return machine_; }
  bool is32Bit() const { return is32Bit_; }
  std::size_t checksumOffset() const { return checksumOffset_; }
  const std::vector<Section>& sections() const { return sections_; }
  const Section* FindSection(std::string_view name) const;
  const ByteReader& reader() const { return in_; }
  bool hasResources() const { return resourceRva_ != 0; }
  // Where the index-th entry of the data directory (its address and size)
  // lies in the file, or nullopt when the optional header has no such entry.
  std::optional<std::size_t> DirectoryEntryOffset(std::size_t index) const;

  // The file offset of length bytes at the relative virtual address rva,
  // which must lie within one section's data in the file; nullopt if not.
  std::optional<std::size_t> OffsetOf(std::uint32_t rva, std::size_t length) const;

  // The names of a resource type's entries, in the order of the directory
  // (named entries first, then numbered ones, as Windows sorts them).
  std::vector<ResourceName> ResourceNames(std::uint32_t type);
  // The data of a resource of that type and name in its first language, or
  // nullopt when there is none. Refuses a tree that leads outside the file.
  std::optional<ResourceData> FindResource(std::uint32_t type, const ResourceName& name,
                                           const Part& what);

  // Every resource of the tree, in the directories' order: type by type,
  // name by name, language by language. Refuses a tree that leads outside
  // the file or is not three levels deep.
  std::vector<ResourceItem> AllResources();
  // The section that begins at the resource tree, or null.
  const Section* ResourceSection() const;
  std::uint32_t resourceRva() const { return resourceRva_; }

  // The structures walked so far: headers, section table, resource
  // directories, entries, names and data entries, and what callers add.
  const std::vector<FileRange>& structures() const { return structures_; }
  void RecordStructure(std::size_t offset, std::size_t size, Part what);

  [[noreturn]] void Refuse(Message problem) const { in_.RefuseWithFix(std::move(problem)); }

 private:
  // A resource directory entry as the file holds it: the name's number or
  // (high bit set) the offset of its text, and the target, a directory
  // (high bit set) or a data entry, both from the resource base.
  struct Entry {
    std::uint32_t key, target;
    bool isNamed() const { return (key & 0x80000000u) != 0; }
    bool isDirectory() const { return (target & 0x80000000u) != 0; }
    std::uint32_t offset() const { return target & 0x7FFFFFFFu; }
  };
  // Where a directory's entries lie in the file, and how many there are.
  struct Directory {
    std::size_t entries, count;
  };
  std::size_t ResourceBase();
  // Refuses data at rva that OffsetOf cannot place, naming the section it
  // begins in, if any.
  [[noreturn]] void RefuseOutsideSections(std::uint32_t rva, const Part& what) const;
  // Reads and checks a directory at an offset from the resource base once;
  // later calls give what the first found.
  Directory ReadDirectory(std::size_t directory);
  Entry EntryOf(const Directory& directory, std::size_t index) const;
  // Whether an entry's name is name, compared unit by unit and only as far
  // as it agrees, so that a long name costs nothing to pass over.
  bool NameIs(const Entry& entry, const ResourceName& name) const;
  // An entry's name, its text counted against unitsLeft: however the
  // entries share names, the names built stay within it.
  ResourceName NameOf(const Entry& entry, std::size_t& unitsLeft) const;
  std::optional<Entry> FindEntry(std::size_t directory, const ResourceName* name);
  // The data entry at an offset from the resource base: where its data lies,
  // and its code page.
  std::pair<ResourceData, std::uint32_t> ReadDataEntry(std::uint32_t offset, const Part& what);

  ByteReader in_;
  std::uint32_t machine_ = 0;
  bool is32Bit_ = false;
  std::size_t checksumOffset_ = 0;
  std::uint32_t resourceRva_ = 0;
  std::size_t directoriesAt_ = 0, directoryCount_ = 0, optionalEnd_ = 0;
  std::optional<std::size_t> resourceBase_;
  std::map<std::size_t, Directory> directories_;
  std::size_t directoryEntriesRead_ = 0;
  std::vector<Section> sections_;
  std::vector<FileRange> structures_;
};

// The PE checksum of an image whose checksum field is at checksumOffset.
std::uint32_t ComputePeChecksum(ByteView image, std::size_t checksumOffset);

}  // namespace stamp
