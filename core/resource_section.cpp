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

// One resource of the tree, its data where it lies: in the file, or in the
// new icon group and PNG that the caller keeps.
struct Resource {
  ResourceName type, name, language;
  std::uint32_t codePage;
  ByteView data;
};

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool Same(const ResourceName& a, const ResourceName& b) { return a.id == b.id && a.text == b.text; }

constexpr std::uint32_t kNamedKey = 0x80000000u, kSubdirectory = 0x80000000u;

// A run of resources, in the tree's order, that share a type or, within
// one, a name.
struct Run {
  std::size_t begin, end;
};

// Where the linker puts each part of the tree, from its start: the root
// directory; for each type its directory of names, each followed by its
// names' directories of languages; the names' texts; the data entries; then
// the data.
struct TreePlan {
  std::vector<Run> types;
  std::vector<std::vector<Run>> names;  // of each type
  std::vector<std::size_t> nameDirectories;
  std::vector<std::vector<std::size_t>> languageDirectories;
  // Each entry's key, a number or its text's offset, and the texts to write.
  std::vector<std::uint32_t> typeKeys;
  std::vector<std::vector<std::uint32_t>> nameKeys;
  std::vector<std::uint32_t> languageKeys;
  std::vector<std::pair<std::size_t, const std::u16string*>> texts;
  std::size_t dataEntries = 0;
  std::vector<std::size_t> dataOffsets;
  std::size_t size = 0;
};

std::vector<Run> RunsOf(const std::vector<Resource>& resources, Run within,
                        const ResourceName Resource::*key) {
  std::vector<Run> runs;
  for (std::size_t index = within.begin; index < within.end; ++index) {
    if (runs.empty() || !Same(resources[runs.back().begin].*key, resources[index].*key)) {
      runs.push_back({index, index + 1});
    } else {
      runs.back().end = index + 1;
    }
  }
  return runs;
}

// The directories, in the order they are written; gives where they end.
std::size_t PlanDirectories(TreePlan& plan) {
  std::size_t at = 16 + 8 * plan.types.size();
  plan.languageDirectories.resize(plan.types.size());
  for (std::size_t type = 0; type < plan.types.size(); ++type) {
    plan.nameDirectories.push_back(at);
    at += 16 + 8 * plan.names[type].size();
    for (const Run& name : plan.names[type]) {
      plan.languageDirectories[type].push_back(at);
      at += 16 + 8 * (name.end - name.begin);
    }
  }
  return at;
}

// The keys of the entries, and the texts of the named ones from at on, in
// the order that the directories give them; gives where the texts end.
std::size_t PlanNames(TreePlan& plan, const std::vector<Resource>& resources, std::size_t at) {
  auto keyOf = [&](const ResourceName& name) -> std::uint32_t {
    if (name.id) return *name.id;
    plan.texts.push_back({at, &name.text});
    const auto key = kNamedKey | static_cast<std::uint32_t>(at);
    at += 2 + 2 * name.text.size();
    return key;
  };
  plan.nameKeys.resize(plan.types.size());
  plan.languageKeys.resize(resources.size());
  for (std::size_t type = 0; type < plan.types.size(); ++type) {
    plan.typeKeys.push_back(keyOf(resources[plan.types[type].begin].type));
    for (const Run& name : plan.names[type]) {
      plan.nameKeys[type].push_back(keyOf(resources[name.begin].name));
      for (std::size_t index = name.begin; index < name.end; ++index) {
        plan.languageKeys[index] = keyOf(resources[index].language);
      }
    }
  }
  return at;
}

// The data entries from at on, then each resource's data, aligned.
void PlanData(TreePlan& plan, const std::vector<Resource>& resources, std::size_t at) {
  plan.dataEntries = AlignUp(at, kDataAlignment);
  at = plan.dataEntries + 16 * resources.size();
  for (const Resource& resource : resources) {
    at = AlignUp(at, kDataAlignment);
    plan.dataOffsets.push_back(at);
    at += resource.data.size();
  }
  plan.size = AlignUp(at, kDataAlignment);
}

TreePlan PlanTree(const std::vector<Resource>& resources) {
  TreePlan plan;
  plan.types = RunsOf(resources, {0, resources.size()}, &Resource::type);
  for (const Run& type : plan.types) plan.names.push_back(RunsOf(resources, type, &Resource::name));
  PlanData(plan, resources, PlanNames(plan, resources, PlanDirectories(plan)));
  return plan;
}

// The tree is written into a file's bytes from the offset base on.
struct TreeBytes {
  Bytes& file;
  std::size_t base;
  void Put16(std::size_t at, std::uint32_t value) { stamp::Put16(file, base + at, value); }
  void Put32(std::size_t at, std::uint32_t value) { stamp::Put32(file, base + at, value); }
};

// A directory's header and entries: the named ones come first, as the
// sorting put them.
void PutDirectory(TreeBytes tree, std::size_t offset, const std::vector<std::uint32_t>& keys,
                  const std::vector<std::uint32_t>& targets) {
  const auto named = static_cast<std::uint32_t>(std::count_if(
      keys.begin(), keys.end(), [](std::uint32_t key) { return (key & kNamedKey) != 0; }));
  tree.Put16(offset + 12, named);
  tree.Put16(offset + 14, static_cast<std::uint32_t>(keys.size()) - named);
  for (std::size_t index = 0; index < keys.size(); ++index) {
    tree.Put32(offset + 16 + 8 * index, keys[index]);
    tree.Put32(offset + 20 + 8 * index, targets[index]);
  }
}

void WriteDirectories(TreeBytes tree, const TreePlan& plan) {
  std::vector<std::uint32_t> typeTargets;
  for (const std::size_t directory : plan.nameDirectories) {
    typeTargets.push_back(kSubdirectory | static_cast<std::uint32_t>(directory));
  }
  PutDirectory(tree, 0, plan.typeKeys, typeTargets);
  for (std::size_t type = 0; type < plan.types.size(); ++type) {
    std::vector<std::uint32_t> nameTargets;
    for (std::size_t name = 0; name < plan.names[type].size(); ++name) {
      const std::size_t languages = plan.languageDirectories[type][name];
      nameTargets.push_back(kSubdirectory | static_cast<std::uint32_t>(languages));
      const Run& run = plan.names[type][name];
      std::vector<std::uint32_t> keys, targets;
      for (std::size_t index = run.begin; index < run.end; ++index) {
        keys.push_back(plan.languageKeys[index]);
        targets.push_back(static_cast<std::uint32_t>(plan.dataEntries + 16 * index));
      }
      PutDirectory(tree, languages, keys, targets);
    }
    PutDirectory(tree, plan.nameDirectories[type], plan.nameKeys[type], nameTargets);
  }
}

void WriteNames(TreeBytes tree, const TreePlan& plan) {
  for (const auto& [offset, text] : plan.texts) {
    tree.Put16(offset, static_cast<std::uint32_t>(text->size()));
    for (std::size_t index = 0; index < text->size(); ++index) {
      tree.Put16(offset + 2 + 2 * index, (*text)[index]);
    }
  }
}

void WriteData(TreeBytes tree, const TreePlan& plan, const std::vector<Resource>& resources,
               std::uint32_t rva) {
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const std::size_t entry = plan.dataEntries + 16 * index;
    tree.Put32(entry, rva + static_cast<std::uint32_t>(plan.dataOffsets[index]));
    tree.Put32(entry + 4, static_cast<std::uint32_t>(resources[index].data.size()));
    tree.Put32(entry + 8, resources[index].codePage);
    std::copy(resources[index].data.begin(), resources[index].data.end(),
              tree.file.begin() + static_cast<std::ptrdiff_t>(tree.base + plan.dataOffsets[index]));
  }
}

// The resource tree as the linker lays it out, for a section at rva, written
// over zeros. The resources come in the directories' order.
void LayOutTree(TreeBytes tree, const TreePlan& plan, const std::vector<Resource>& resources,
                std::uint32_t rva) {
  WriteDirectories(tree, plan);
  WriteNames(tree, plan);
  WriteData(tree, plan, resources, rva);
}

[[noreturn]] void NotLaidOutAsBuilt(std::string_view name) {
  Refuse(Say(MessageId::kFileProblemFix,
             {Text("file", name), Nested("problem", Say(MessageId::kSlotsMisplaced)),
              Nested("fix", Say(MessageId::kFixLauncher))}));
}

// The file with the resource section's contents replaced by the tree of the
// resources: the sections after it (only the relocations, which nothing but
// their directory entry names) move along, and the section table, the data
// directory, the image's and the initialized data's sizes follow.
Bytes WithResourceSection(ByteView image, std::string_view name, const PeFile& file,
                          const std::vector<Resource>& tree) {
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

  // The tree is written in place, so that the file's largest part, the
  // 256-pixel image, is copied once.
  const TreePlan plan = PlanTree(tree);
  const std::size_t rawSize = AlignUp(plan.size, fileAlignment);
  Bytes laid(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(resources->rawOffset));
  laid.resize(laid.size() + rawSize, 0);
  LayOutTree({laid, resources->rawOffset}, plan, tree, resources->virtualAddress);
  const std::size_t table = optional + in.U16(peHeader + 20);
  Put32(laid, table + resourceIndex * kSectionHeaderSize + 8,
        static_cast<std::uint32_t>(plan.size));
  Put32(laid, table + resourceIndex * kSectionHeaderSize + 16, static_cast<std::uint32_t>(rawSize));
  Put32(laid, *resourceEntry + 4, static_cast<std::uint32_t>(plan.size));
  std::size_t imageEnd = resources->virtualAddress + AlignUp(plan.size, sectionAlignment);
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

// The file's resources, their data where it lies. The data of a tree laid
// out as the build lays it out lies apart in its section, so more of it in
// all than the section holds is refused before anything is copied.
std::vector<Resource> ResourcesOf(PeFile& file, const Section& section, std::string_view name) {
  std::vector<Resource> resources;
  std::size_t total = 0;
  for (const ResourceItem& item : file.AllResources()) {
    total += item.data.size;
    if (total > section.rawSize) NotLaidOutAsBuilt(name);
    resources.push_back({item.type, item.name, item.language, item.codePage,
                         file.reader().bytes().subspan(item.data.offset, item.data.size)});
  }
  return resources;
}

// The icon group's entries without its 256-pixel ones, and the numbers of
// the icons that those named.
struct SmallerEntries {
  Bytes entries;
  std::size_t count = 0;
  std::vector<std::uint32_t> dropped;
};

SmallerEntries WithoutLargeEntries(ByteView group, std::string_view name) {
  if (group.size() < 6) NotLaidOutAsBuilt(name);
  const std::size_t count = std::size_t{group[4]} | std::size_t{group[5]} << 8;
  if (group.size() < 6 + kIconGroupEntrySize * count) NotLaidOutAsBuilt(name);
  SmallerEntries smaller;
  for (std::size_t index = 0; index < count; ++index) {
    const ByteView entry = group.subspan(6 + kIconGroupEntrySize * index, kIconGroupEntrySize);
    if (entry[0] == 0 && entry[1] == 0) {
      smaller.dropped.push_back(std::uint32_t{entry[12]} | std::uint32_t{entry[13]} << 8);
    } else {
      smaller.entries.insert(smaller.entries.end(), entry.begin(), entry.end());
      ++smaller.count;
    }
  }
  return smaller;
}

// Where the icon group MAINICON is among the resources.
std::size_t MainIconGroup(const std::vector<Resource>& resources, std::string_view name) {
  const ResourceName groupType{kIconGroupType, {}}, groupName{std::nullopt, u"MAINICON"};
  const auto group = std::find_if(resources.begin(), resources.end(), [&](const Resource& r) {
    return Same(r.type, groupType) && Same(r.name, groupName);
  });
  if (group == resources.end()) NotLaidOutAsBuilt(name);
  return static_cast<std::size_t>(group - resources.begin());
}

// A group entry for a 256-pixel PNG of size bytes, icon number id.
Bytes LargeEntry(std::size_t size, std::uint32_t id) {
  Bytes entry(kIconGroupEntrySize, 0);
  Put16(entry, 4, 1);   // planes
  Put16(entry, 6, 32);  // bits
  Put32(entry, 8, static_cast<std::uint32_t>(size));
  Put16(entry, 12, id);
  return entry;
}

}  // namespace

Bytes WithLargeIconImage(ByteView image, std::string_view name, std::optional<ByteView> png) {
  PeFile file(image, name, MessageId::kFixLauncher);
  const Section* section = file.ResourceSection();
  if (section == nullptr) NotLaidOutAsBuilt(name);
  const std::vector<Resource> resources = ResourcesOf(file, *section, name);
  const ResourceName iconType{kIconType, {}};
  const std::size_t groupIndex = MainIconGroup(resources, name);
  const Resource& group = resources[groupIndex];
  SmallerEntries smaller = WithoutLargeEntries(group.data, name);

  // The resources without the icons of the dropped entries.
  std::vector<Resource> laid;
  std::optional<std::size_t> afterIcons, groupLaid;
  std::uint32_t lastIcon = 0;
  for (std::size_t index = 0; index < resources.size(); ++index) {
    const Resource& resource = resources[index];
    const bool icon = Same(resource.type, iconType);
    if (icon && resource.name.id &&
        std::find(smaller.dropped.begin(), smaller.dropped.end(), *resource.name.id) !=
            smaller.dropped.end()) {
      continue;
    }
    if (index == groupIndex) groupLaid = laid.size();
    laid.push_back(resource);
    if (icon) {
      afterIcons = laid.size();
      if (resource.name.id) lastIcon = std::max(lastIcon, *resource.name.id);
    }
  }
  // The new PNG, the next number after the icons', in the group's language.
  const std::uint32_t largeId = lastIcon + 1;
  if (png) {
    if (lastIcon >= 0xFFFF) NotLaidOutAsBuilt(name);
    const Bytes entry = LargeEntry(png->size(), largeId);
    smaller.entries.insert(smaller.entries.end(), entry.begin(), entry.end());
    ++smaller.count;
  }
  Bytes groupData(group.data.begin(), group.data.begin() + 6);
  Put16(groupData, 4, static_cast<std::uint32_t>(smaller.count));
  groupData.insert(groupData.end(), smaller.entries.begin(), smaller.entries.end());
  laid[*groupLaid].data = groupData;
  if (png) {
    // After the other icons, whose numbers are all smaller: the order of
    // the directory.
    const std::size_t at = afterIcons.value_or(laid.size());
    laid.insert(laid.begin() + static_cast<std::ptrdiff_t>(at),
                {iconType, {largeId, {}}, group.language, group.codePage, *png});
  }
  return WithResourceSection(image, name, file, laid);
}

}  // namespace stamp
