#include "resource_section.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "launcher_layout.h"
#include "pe_file.h"
#include "picture.h"

namespace stamp {
namespace {

constexpr std::size_t kBaseRelocationDirectory = 5, kResourceDirectory = 2;
constexpr std::size_t kSectionHeaderSize = 40, kIconGroupEntrySize = 14;
// Where the linker puts the tree's data: each resource 8-byte aligned.
constexpr std::size_t kDataAlignment = 8;

struct Resource {
  ResourceName type, name, language;
  std::uint32_t codePage;
  Bytes data;
};

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool Same(const ResourceName& a, const ResourceName& b) { return a.id == b.id && a.text == b.text; }

// The resource tree as the linker lays it out: the root directory; for each
// type its directory of names, each followed by its names' directories of
// languages; the names' texts; the data entries; then the data. The
// resources come in the directories' order.
Bytes LayOutTree(const std::vector<Resource>& resources, std::uint32_t rva) {
  // The runs of resources that share a type, and within it a name.
  struct Run {
    std::size_t begin, end;
  };
  auto runsOf = [&](std::size_t begin, std::size_t end, auto sameKey) {
    std::vector<Run> runs;
    for (std::size_t index = begin; index < end; ++index) {
      if (runs.empty() || !sameKey(resources[runs.back().begin], resources[index])) {
        runs.push_back({index, index + 1});
      } else {
        runs.back().end = index + 1;
      }
    }
    return runs;
  };
  auto sameType = [](const Resource& a, const Resource& b) { return Same(a.type, b.type); };
  auto sameName = [](const Resource& a, const Resource& b) { return Same(a.name, b.name); };
  const std::vector<Run> types = runsOf(0, resources.size(), sameType);
  std::vector<std::vector<Run>> names;
  for (const Run& type : types) names.push_back(runsOf(type.begin, type.end, sameName));

  // Offsets of the directories, in the order they are written.
  std::size_t at = 16 + 8 * types.size();
  std::vector<std::size_t> nameDirectories;
  std::vector<std::vector<std::size_t>> languageDirectories(types.size());
  for (std::size_t type = 0; type < types.size(); ++type) {
    nameDirectories.push_back(at);
    at += 16 + 8 * names[type].size();
    for (const Run& name : names[type]) {
      languageDirectories[type].push_back(at);
      at += 16 + 8 * (name.end - name.begin);
    }
  }
  // The texts of named entries, in the order the directories give them; the
  // key of each entry, a number or its text's offset.
  std::vector<std::pair<std::size_t, const std::u16string*>> texts;
  auto keyOf = [&](const ResourceName& name) -> std::uint32_t {
    if (name.id) return *name.id;
    texts.push_back({at, &name.text});
    const auto key = 0x80000000u | static_cast<std::uint32_t>(at);
    at += 2 + 2 * name.text.size();
    return key;
  };
  std::vector<std::uint32_t> typeKeys;
  std::vector<std::vector<std::uint32_t>> nameKeys(types.size());
  std::vector<std::uint32_t> languageKeys(resources.size());
  for (std::size_t type = 0; type < types.size(); ++type) {
    typeKeys.push_back(keyOf(resources[types[type].begin].type));
    for (const Run& name : names[type]) {
      nameKeys[type].push_back(keyOf(resources[name.begin].name));
      for (std::size_t index = name.begin; index < name.end; ++index) {
        languageKeys[index] = keyOf(resources[index].language);
      }
    }
  }
  at = AlignUp(at, kDataAlignment);
  const std::size_t dataEntries = at;
  at += 16 * resources.size();
  std::vector<std::size_t> dataOffsets;
  for (const Resource& resource : resources) {
    at = AlignUp(at, kDataAlignment);
    dataOffsets.push_back(at);
    at += resource.data.size();
  }
  Bytes tree(AlignUp(at, kDataAlignment), 0);

  // A directory's header and entries: the named ones come first, as the
  // sorting put them.
  auto putDirectory = [&](std::size_t offset, const std::vector<std::uint32_t>& keys,
                          const std::vector<std::uint32_t>& targets) {
    std::size_t named = 0;
    for (const std::uint32_t key : keys)
      if ((key & 0x80000000u) != 0) ++named;
    Put16(tree, offset + 12, static_cast<std::uint32_t>(named));
    Put16(tree, offset + 14, static_cast<std::uint32_t>(keys.size() - named));
    for (std::size_t index = 0; index < keys.size(); ++index) {
      Put32(tree, offset + 16 + 8 * index, keys[index]);
      Put32(tree, offset + 20 + 8 * index, targets[index]);
    }
  };
  constexpr std::uint32_t kSubdirectory = 0x80000000u;
  std::vector<std::uint32_t> typeTargets;
  for (const std::size_t directory : nameDirectories) {
    typeTargets.push_back(kSubdirectory | static_cast<std::uint32_t>(directory));
  }
  putDirectory(0, typeKeys, typeTargets);
  for (std::size_t type = 0; type < types.size(); ++type) {
    std::vector<std::uint32_t> nameTargets;
    for (std::size_t name = 0; name < names[type].size(); ++name) {
      nameTargets.push_back(kSubdirectory |
                            static_cast<std::uint32_t>(languageDirectories[type][name]));
      const Run& run = names[type][name];
      std::vector<std::uint32_t> keys, targets;
      for (std::size_t index = run.begin; index < run.end; ++index) {
        keys.push_back(languageKeys[index]);
        targets.push_back(static_cast<std::uint32_t>(dataEntries + 16 * index));
      }
      putDirectory(languageDirectories[type][name], keys, targets);
    }
    putDirectory(nameDirectories[type], nameKeys[type], nameTargets);
  }
  for (const auto& [offset, text] : texts) {
    Put16(tree, offset, static_cast<std::uint32_t>(text->size()));
    for (std::size_t index = 0; index < text->size(); ++index) {
      Put16(tree, offset + 2 + 2 * index, (*text)[index]);
    }
  }
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const std::size_t entry = dataEntries + 16 * index;
    Put32(tree, entry, rva + static_cast<std::uint32_t>(dataOffsets[index]));
    Put32(tree, entry + 4, static_cast<std::uint32_t>(resources[index].data.size()));
    Put32(tree, entry + 8, resources[index].codePage);
    std::copy(resources[index].data.begin(), resources[index].data.end(),
              tree.begin() + static_cast<std::ptrdiff_t>(dataOffsets[index]));
  }
  return tree;
}

[[noreturn]] void NotLaidOutAsBuilt(std::string_view name) {
  Refuse(Say(MessageId::kFileProblemFix,
             {Text("file", name), Nested("problem", Say(MessageId::kSlotsMisplaced)),
              Nested("fix", Say(MessageId::kFixLauncher))}));
}

// The file with the resource section's contents replaced by tree: the
// sections after it (only the relocations, which nothing but their
// directory entry names) move along, and the section table, the data
// directory, the image's and the initialized data's sizes follow.
Bytes WithResourceSection(ByteView image, std::string_view name, const PeFile& file, Bytes tree) {
  const Section* resources = file.ResourceSection();
  if (resources == nullptr) NotLaidOutAsBuilt(name);
  const ByteReader& in = file.reader();
  const std::size_t peHeader = in.U32(0x3C), optional = peHeader + 24;
  const std::uint32_t sectionAlignment = in.U32(optional + 32),
                      fileAlignment = in.U32(optional + 36);
  if (sectionAlignment == 0 || fileAlignment == 0 || sectionAlignment % fileAlignment != 0 ||
      sectionAlignment > (1u << 16) || fileAlignment > (1u << 16)) {
    NotLaidOutAsBuilt(name);
  }
  const std::vector<Section>& sections = file.sections();
  const auto resourceIndex = static_cast<std::size_t>(resources - sections.data());
  const auto relocationEntry = file.DirectoryEntryOffset(kBaseRelocationDirectory);
  const auto resourceEntry = file.DirectoryEntryOffset(kResourceDirectory);
  if (!resourceEntry) NotLaidOutAsBuilt(name);
  // The sections after the resources: at most the relocations', which its
  // directory entry names from its start.
  std::size_t end = resources->rawOffset + resources->rawSize;
  for (std::size_t index = resourceIndex + 1; index < sections.size(); ++index) {
    const Section& later = sections[index];
    if (index != resourceIndex + 1 || !relocationEntry ||
        in.U32(*relocationEntry) != later.virtualAddress || later.rawOffset != end) {
      NotLaidOutAsBuilt(name);
    }
    end = later.rawOffset + later.rawSize;
  }
  if (end != image.size() || resourceIndex + 2 < sections.size()) NotLaidOutAsBuilt(name);

  const std::size_t rawSize = AlignUp(tree.size(), fileAlignment);
  Bytes laid(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(resources->rawOffset));
  laid.insert(laid.end(), tree.begin(), tree.end());
  laid.resize(laid.size() + rawSize - tree.size(), 0);
  const std::size_t table = optional + in.U16(peHeader + 20);
  Put32(laid, table + resourceIndex * kSectionHeaderSize + 8,
        static_cast<std::uint32_t>(tree.size()));
  Put32(laid, table + resourceIndex * kSectionHeaderSize + 16, static_cast<std::uint32_t>(rawSize));
  Put32(laid, *resourceEntry + 4, static_cast<std::uint32_t>(tree.size()));
  std::size_t imageEnd = resources->virtualAddress + AlignUp(tree.size(), sectionAlignment);
  if (resourceIndex + 1 < sections.size()) {
    const Section& relocations = sections[resourceIndex + 1];
    const auto moved = static_cast<std::uint32_t>(imageEnd);
    const std::size_t header = table + (resourceIndex + 1) * kSectionHeaderSize;
    Put32(laid, header + 12, moved);
    Put32(laid, header + 20, static_cast<std::uint32_t>(laid.size()));
    Put32(laid, *relocationEntry, moved);
    const auto data = image.subspan(relocations.rawOffset, relocations.rawSize);
    laid.insert(laid.end(), data.begin(), data.end());
    imageEnd += AlignUp(relocations.virtualSize, sectionAlignment);
  }
  Put32(laid, optional + 56, static_cast<std::uint32_t>(imageEnd));
  const std::uint32_t initialized = in.U32(optional + 8);
  Put32(laid, optional + 8, static_cast<std::uint32_t>(initialized - resources->rawSize + rawSize));
  return laid;
}

}  // namespace

namespace {

const ResourceName kGroupTypeName{kIconGroupType, {}}, kIconTypeName{kIconType, {}};
const ResourceName kMainIconName{std::nullopt, u"MAINICON"};

// Every resource of the file, in the directories' order, with its bytes.
std::vector<Resource> ResourcesOf(PeFile& file, ByteView image) {
  std::vector<Resource> resources;
  for (const ResourceItem& item : file.AllResources()) {
    const auto data = image.subspan(item.data.offset, item.data.size);
    resources.push_back(
        {item.type, item.name, item.language, item.codePage, Bytes(data.begin(), data.end())});
  }
  return resources;
}

// The launcher's icon group, MAINICON.
Resource& MainIconGroup(std::vector<Resource>& resources, std::string_view name) {
  const auto group = std::find_if(resources.begin(), resources.end(), [](const Resource& r) {
    return Same(r.type, kGroupTypeName) && Same(r.name, kMainIconName);
  });
  if (group == resources.end() || group->data.size() < 6) NotLaidOutAsBuilt(name);
  return *group;
}

// Takes the group's 256-pixel entry out, and the icon that it names.
void DropLargeEntry(std::vector<Resource>& resources, std::string_view name) {
  Bytes& group = MainIconGroup(resources, name).data;
  const std::size_t count = std::size_t{group[4]} | std::size_t{group[5]} << 8;
  if (group.size() < 6 + kIconGroupEntrySize * count) NotLaidOutAsBuilt(name);
  Bytes kept(group.begin(), group.begin() + 6);
  std::vector<std::uint32_t> dropped;
  for (std::size_t index = 0; index < count; ++index) {
    const auto entry = group.begin() + static_cast<std::ptrdiff_t>(6 + kIconGroupEntrySize * index);
    // Width and height 0 stand for 256.
    if (entry[0] == 0 && entry[1] == 0) {
      dropped.push_back(std::uint32_t{entry[12]} | std::uint32_t{entry[13]} << 8);
    } else {
      kept.insert(kept.end(), entry, entry + kIconGroupEntrySize);
    }
  }
  Put16(kept, 4, static_cast<std::uint32_t>((kept.size() - 6) / kIconGroupEntrySize));
  group = std::move(kept);
  std::erase_if(resources, [&](const Resource& r) {
    return Same(r.type, kIconTypeName) && r.name.id &&
           std::find(dropped.begin(), dropped.end(), *r.name.id) != dropped.end();
  });
}

// Adds png as the group's last entry, 256 x 256 in 32 bits, and as an icon
// numbered after the others, in the group's language, after the other icons
// (whose numbers are all smaller: the order of the directory).
void AddLargeEntry(std::vector<Resource>& resources, std::string_view name, const Bytes& png) {
  std::uint32_t id = 0;
  auto after = resources.end();
  for (auto at = resources.begin(); at != resources.end(); ++at) {
    if (!Same(at->type, kIconTypeName)) continue;
    if (at->name.id) id = std::max(id, *at->name.id);
    after = at + 1;
  }
  if (id >= 0xFFFF) NotLaidOutAsBuilt(name);
  ++id;
  Resource& group = MainIconGroup(resources, name);
  Bytes entry(kIconGroupEntrySize, 0);
  Put16(entry, 4, 1);   // planes
  Put16(entry, 6, 32);  // bits
  Put32(entry, 8, static_cast<std::uint32_t>(png.size()));
  Put16(entry, 12, id);
  group.data.insert(group.data.end(), entry.begin(), entry.end());
  Put16(group.data, 4, static_cast<std::uint32_t>((group.data.size() - 6) / kIconGroupEntrySize));
  Resource icon{kIconTypeName, {id, {}}, group.language, group.codePage, png};
  resources.insert(after, std::move(icon));
}

}  // namespace

Bytes WithLargeIconImage(ByteView image, std::string_view name, const std::optional<Bytes>& png) {
  PeFile file(image, name, MessageId::kFixLauncher);
  const Section* section = file.ResourceSection();
  if (section == nullptr) NotLaidOutAsBuilt(name);
  std::vector<Resource> resources = ResourcesOf(file, image);
  DropLargeEntry(resources, name);
  if (png) AddLargeEntry(resources, name, *png);
  return WithResourceSection(image, name, file,
                             LayOutTree(std::move(resources), section->virtualAddress));
}

}  // namespace stamp
