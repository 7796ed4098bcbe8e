/*
 * Works out where in a finished launcher's bytes each replaceable part lies, and refuses bytes
 * that do not fit. ReadLauncherLayout opens the image as a PeFile and passes one LauncherLayout
 * through the readers of the settings, version and icon slots, then checks the offsets they filled
 * in against each other. Nothing here changes a byte of the image. SlotText reads a slot's text
 * back at an offset the layout gives.
 */
#include "launcher_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "pe_file.h"

namespace stamp {
namespace {

constexpr MessageId kLauncherFix = MessageId::kFixLauncher;

// Being noreturn, it lets callers use a pointer or optional right after the check that calls it.
[[noreturn]] void NotALauncher(const PeFile& file, MessageId why) {
  file.reader().Refuse(Say(MessageId::kNotALauncher, {Nested("why", Say(why))}));
}

// A slot holds a text of at least one byte, then zeros to its end.
bool HoldsSlotText(ByteView slot) {
  // With no zero at all, end is slot.end(); with a zero in the first byte it is slot.begin(); both
  // are refused. So the longest text is one byte shorter than its slot. Bytes 61 62 00 00 pass, 61
  // 62 00 63 fail.
  const auto end = std::find(slot.begin(), slot.end(), 0);
  return end != slot.end() && end != slot.begin() &&
         std::all_of(end, slot.end(), [](std::uint8_t b) { return b == 0; });
}

void ReadSettingSlots(PeFile& file, LauncherLayout& layout) {
  const Section* section = file.FindSection(kOptionsSection);
  if (section == nullptr) NotALauncher(file, MessageId::kNotALauncherNoOptionSlot);
  const std::size_t room = kOptionsRoom + kProgramRoom;
  // The option slot is measured alone first, so that a section with room for it but not for both
  // gets the message about the program slot. Raw size counts bytes in the file, virtual size bytes
  // in memory; the slots must fit both.
  if (section->rawSize < kOptionsRoom || section->virtualSize < kOptionsRoom) {
    NotALauncher(file, MessageId::kNotALauncherOptionSlotSmall);
  }
  if (section->rawSize < room || section->virtualSize < room) {
    NotALauncher(file, MessageId::kNotALauncherNoProgramSlot);
  }
  const ByteView bytes = file.reader().bytes();
  layout.optionsOffset = section->rawOffset;
  layout.programOffset = section->rawOffset + kOptionsRoom;
  // Needs the size checks above, since subspan does not check its range.
  if (!HoldsSlotText(bytes.subspan(layout.optionsOffset, kOptionsRoom))) {
    NotALauncher(file, MessageId::kNotALauncherOptionSlotShape);
  }
  if (!HoldsSlotText(bytes.subspan(layout.programOffset, kProgramRoom))) {
    NotALauncher(file, MessageId::kNotALauncherProgramSlotShape);
  }
}

void ReadIconSlots(PeFile& file, LauncherLayout& layout) {
  const auto group =
      file.FindResource(kIconGroupType, {std::nullopt, u"MAINICON"}, {MessageId::kStructureIcon});
  if (!group) NotALauncher(file, MessageId::kNotALauncherNoIcon);
  const std::vector<IconGroupEntry> entries = ReadIconGroup(file, *group);
  const std::vector<IconSlotFormat>& formats = LauncherIconFormats();
  // Eight formats allow eight or nine entries. This also keeps entries[index] in range in the loop
  // below.
  if (entries.size() != formats.size() && entries.size() != formats.size() + 1) {
    file.Refuse(Say(MessageId::kIconGroupShape));
  }
  for (std::size_t index = 0; index < formats.size(); ++index) {
    const IconGroupEntry& entry = entries[index];
    const IconSlotFormat& format = formats[index];
    const Part what{MessageId::kStructureIconImage, index + 1};
    const auto image = file.FindResource(kIconType, {entry.id, {}}, what);
    if (!image) {
      file.reader().Refuse(
          Say(MessageId::kNotALauncher, {Nested("why", Say(MessageId::kNotALauncherIconImageMissing,
                                                           {Nested("part", Named(what))}))}));
    }
    // The image's size must match both the group entry's claim and the format's own size, so right
    // dimensions with another length are still refused.
    if (entry.width != format.side || entry.height != format.side || entry.bits != format.bits ||
        image->size != entry.bytes || image->size != format.bytes) {
      file.Refuse(Say(MessageId::kIconGroupShape));
    }
    layout.icons.push_back({image->offset, {format.side, format.bits, image->size}});
  }
  if (entries.size() == formats.size()) return;
  const IconGroupEntry& large = entries.back();
  const Part what{MessageId::kStructureIconImage, entries.size()};
  const auto image = file.FindResource(kIconType, {large.id, {}}, what);
  if (!image) {
    file.reader().Refuse(
        Say(MessageId::kNotALauncher, {Nested("why", Say(MessageId::kNotALauncherIconImageMissing,
                                                         {Nested("part", Named(what))}))}));
  }
  // The byte count is held only to the entry's claim, as a PNG of this size has no fixed length.
  if (large.width != kLargeIconSide || large.height != kLargeIconSide || large.bits != 32 ||
      image->size != large.bytes ||
      !IsPngImage(file.reader().bytes().subspan(image->offset, image->size))) {
    file.Refuse(Say(MessageId::kIconGroupShape));
  }
  layout.largeIcon = IconSlot{image->offset, {kLargeIconSide, 32, image->size}};
}

// Every slot apart from every other and from every structure walked.
void CheckSlotsApart(const PeFile& file, const LauncherLayout& layout) {
  // String widths are doubled because they count UTF-16 units of two bytes: a width of 64 covers
  // 128 bytes.
  std::vector<FileRange> slots = {
      {{layout.optionsOffset, kOptionsRoom}, {MessageId::kStructureOptionSlot}},
      {{layout.programOffset, kProgramRoom}, {MessageId::kStructureProgramSlot}},
      {{layout.version.fixedFileVersionOffset, 8}, {MessageId::kStructureFixedFileVersion}},
      {{layout.version.companyName.offset, 2 * layout.version.companyName.width},
       {MessageId::kStructureString, 0, "CompanyName"}},
      {{layout.version.fileDescription.offset, 2 * layout.version.fileDescription.width},
       {MessageId::kStructureString, 0, "FileDescription"}},
      {{layout.version.fileVersion.offset, 2 * layout.version.fileVersion.width},
       {MessageId::kStructureString, 0, "FileVersion"}},
      {{layout.version.legalCopyright.offset, 2 * layout.version.legalCopyright.width},
       {MessageId::kStructureString, 0, "LegalCopyright"}},
  };
  for (std::size_t index = 0; index < layout.icons.size(); ++index) {
    slots.push_back({{layout.icons[index].offset, layout.icons[index].format.bytes},
                     {MessageId::kStructureIconImage, index + 1}});
  }
  if (layout.largeIcon) {
    slots.push_back({{layout.largeIcon->offset, layout.largeIcon->format.bytes},
                     {MessageId::kStructureIconImage, layout.icons.size() + 1}});
  }
  auto refuse = [&](const FileRange& slot, const FileRange& other) {
    file.Refuse(Say(MessageId::kSlotsOverlap,
                    {Nested("slot", Named(slot.what)), Nested("other", Named(other.what))}));
  };
  const FileRange checksum{{layout.checksumOffset, 4}, {MessageId::kStructureChecksum}};
  for (std::size_t index = 0; index < slots.size(); ++index) {
    if (slots[index].Overlaps(checksum)) refuse(slots[index], checksum);
    for (const FileRange& structure : file.structures()) {
      if (slots[index].Overlaps(structure)) refuse(slots[index], structure);
    }
    // Stopping below index compares each pair once and keeps a slot from being found to overlap
    // itself.
    for (std::size_t other = 0; other < index; ++other) {
      if (slots[index].Overlaps(slots[other])) refuse(slots[index], slots[other]);
    }
  }
}

}  // namespace

const std::vector<IconSlotFormat>& LauncherIconFormats() {
  // Built on the first call and kept, so the returned reference stays valid. ReadIconSlots matches
  // entries by index: 0 is 48 pixels at 32 bits, 4 is 48 pixels at 8 bits. Reordering the loops
  // would change which icon groups are accepted.
  static const std::vector<IconSlotFormat> formats = [] {
    std::vector<IconSlotFormat> made;
    for (const std::uint32_t bits : {32u, 8u}) {
      for (const std::uint32_t side : {48u, 32u, 24u, 16u}) {
        made.push_back({side, bits, IconBitmapSize(side, bits)});
      }
    }
    return made;
  }();
  return formats;
}

LauncherLayout ReadLauncherLayout(ByteView image, std::string_view name) {
  PeFile file(image, name, kLauncherFix);
  if (file.machine() != kMachineI386) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(file.machine()));
    file.reader().Refuse(Say(MessageId::kAnotherMachine, {Text("type", hex)}));
  }
  if (!file.is32Bit()) NotALauncher(file, MessageId::kNotALauncherNot32Bit);
  if (!file.hasResources()) NotALauncher(file, MessageId::kNotALauncherNoResources);
  LauncherLayout layout{};
  layout.checksumOffset = file.checksumOffset();
  ReadSettingSlots(file, layout);
  layout.version = ReadVersionSlots(file);
  ReadIconSlots(file, layout);
  // Comes last because it compares offsets that the readers before it fill in.
  CheckSlotsApart(file, layout);
  return layout;
}

std::string_view SlotText(ByteView image, std::size_t offset, std::size_t room) {
  // strnlen stops at room, so a slot without a zero gives room bytes. The view points into image
  // and must not outlive it; offset plus room must lie within it.
  const auto* text = reinterpret_cast<const char*>(image.data() + offset);
  return {text, strnlen(text, room)};
}

}  // namespace stamp
