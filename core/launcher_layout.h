// Where the slots of a finished launcher lie: the option and program slots,
// the version block's strings and file version, and the icon's images.
// Only a layout whose slots are apart from each other and from every
// structure of the file is given, so that rewriting the slots cannot damage
// what a later reading walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "picture.h"
#include "version_block.h"

namespace stamp {

// The section that holds the option slot and, after it, the program slot.
inline constexpr std::string_view kOptionsSection = ".options";

struct IconSlot {
  std::size_t offset;
  IconSlotFormat format;
  bool operator==(const IconSlot& other) const {
    return offset == other.offset && format.side == other.format.side &&
           format.bits == other.format.bits && format.bytes == other.format.bytes;
  }
};

struct LauncherLayout {
  std::size_t checksumOffset;
  std::size_t optionsOffset;
  std::size_t programOffset;
  VersionSlots version;
  std::vector<IconSlot> icons;
  // The icon group's ninth image, 256 pixels a side and PNG-compressed, when
  // the launcher was made from a picture that large. Its size varies, so it
  // is no slot: stamping lays the resource section out anew for it.
  std::optional<IconSlot> largeIcon;
  bool operator==(const LauncherLayout&) const = default;
};

// The formats of the launcher's icon, in the order of its icon group: 48, 32,
// 24 and 16 pixels at 32 bits, then at 8 bits. A 256-pixel PNG image may
// follow them.
const std::vector<IconSlotFormat>& LauncherIconFormats();

// Reads the layout of a launcher; refuses, naming it by name, bytes that are
// not a 32-bit launcher of this project or whose slots overlap.
LauncherLayout ReadLauncherLayout(ByteView image, std::string_view name);

// The zero-terminated text of a slot of room bytes.
std::string_view SlotText(ByteView image, std::size_t offset, std::size_t room);

}  // namespace stamp
