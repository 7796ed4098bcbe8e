/*
 * Finds the slots for options, version texts and icons in a launcher's PE file and reads them or
 * overwrites them in place, without moving a byte of the rest. ImageReader walks from the headers
 * to the sections and the resource tree, refuses a file that departs from the expected shape, and
 * returns a Layout of file offsets. ReadLauncher and StampLauncher both start from that Layout, so
 * they agree on where things lie. StampLauncher checks the new texts first, works on a copy, and
 * computes the checksum last, because it covers the bytes written before it.
 */
#include "launcher_image.h"

#include <algorithm>
#include <cstring>

namespace stamp {
namespace {

constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kOptionalHeaderPe32 = 0x10B;
constexpr std::size_t kResourceDirectory = 2;
constexpr std::uint32_t kIconType = 3, kIconGroupType = 14, kVersionType = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;
constexpr std::size_t kIconImages = 8;
constexpr std::size_t kBitmapHeaderSize = 40;

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Little-endian reads and writes that refuse to go past the end.
class Reader {
 public:
  // fix is what the user can do about a file that is cut short.
  Reader(ByteView bytes, std::string_view name, std::string_view fix)
      : bytes_(bytes), name_(name), fix_(fix) {}

  // The offset is compared first so that the subtraction cannot wrap, which the sum offset +
  // length could. In a file of 10 bytes, offset 8 holds 2 bytes but not 3.
  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  void Require(std::size_t offset, std::size_t length, std::string_view what) const {
    if (!Holds(offset, length)) {
      Refuse(std::string(what) + " lies past the end of the file, which is truncated or damaged; " +
             std::string(fix_));
    }
  }
  std::uint32_t U8(std::size_t offset, std::string_view what) const {
    Require(offset, 1, what);
    return bytes_[offset];
  }
  std::uint32_t U16(std::size_t offset, std::string_view what) const {
    Require(offset, 2, what);
    return bytes_[offset] | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8;
  }
  std::uint32_t U32(std::size_t offset, std::string_view what) const {
    Require(offset, 4, what);
    return U16(offset, what) | U16(offset + 2, what) << 16;
  }
  [[noreturn]] void Refuse(const std::string& problem) const {
    throw Refusal(std::string(name_) + ": " + problem);
  }
  ByteView bytes() const { return bytes_; }

 private:
  ByteView bytes_;
  std::string_view name_;
  std::string_view fix_;
};

constexpr std::string_view kLauncherFix = "build or download the launcher again";
constexpr std::string_view kIconFix =
    "resources/make-icon.sh makes an icon with the eight fitting images";

// Low byte first, with no range check: the offsets come from a Layout whose slots ImageReader has
// found inside the file.
void Put16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  Put16(bytes, offset, value & 0xFFFF);
  Put16(bytes, offset + 2, value >> 16);
}

// One rule for every text setting: printable ASCII without the double quote
// and the backslash, which the resource script and the C++ string of the
// build would read otherwise.
void CheckText(std::string_view name, std::string_view text, std::size_t width) {
  for (const char c : text) {
    // Bytes above 0x7F are refused whether char is signed or not: signed they are negative and
    // fall below the space, unsigned they lie above the tilde.
    if (c < ' ' || c > '~' || c == '"' || c == '\\') {
      throw Refusal(std::string(name) + " " + Quoted(text) +
                    " may hold only printable ASCII characters other than the double quote "
                    "and the backslash");
    }
  }
  if (text.size() > width) {
    throw Refusal(std::string(name) + " " + Quoted(text) + " is " + std::to_string(text.size()) +
                  " characters long; its slot holds " + std::to_string(width));
  }
}

void CheckOptions(std::string_view name, std::string_view options) {
  // FindOptionsSlot refuses a slot that starts with a zero byte, so empty options would make a
  // launcher that can no longer be read here. The test also gives front() and back() below a
  // character to look at.
  if (options.empty()) {
    throw Refusal(std::string(name) + " is empty; give the options that hl2.exe is to get");
  }
  // One byte of the slot is kept for the terminating zero.
  CheckText(name, options, kOptionsRoom - 1);
  if (options.front() == ' ' || options.back() == ' ') {
    throw Refusal(std::string(name) + " " + Quoted(options) +
                  " begins or ends with a space; leave the spaces out");
  }
}

void CheckDescription(std::string_view name, std::string_view description) {
  CheckText(name, description, kFileDescriptionWidth);
}

void CheckMaker(std::string_view name, std::string_view maker) {
  CheckText(name, maker, std::min(kCompanyNameWidth, kLegalCopyrightWidth));
}

// Where a section lies in memory (virtual) and in the file (raw). OffsetOf uses the two to turn an
// address into a file offset.
struct Section {
  std::string name;
  std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// The width counts characters, two bytes each, and leaves out the zero that follows them.
struct TextSlot {
  std::size_t offset;  // of the first UTF-16 character
  std::size_t width;
};

// Width and height are the single bytes of the icon directory, in which 256 appears as 0, so
// comparisons with a bitmap's real size must mask that size with 0xFF.
struct IconSlot {
  std::size_t offset, size;
  std::uint32_t width, height, bits;
};

// Where every slot of a launcher lies in its file.
struct Layout {
  std::size_t checksumOffset;
  std::size_t optionsOffset;
  std::size_t fixedFileVersionOffset;
  TextSlot companyName, fileDescription, fileVersion, legalCopyright;
  std::vector<IconSlot> icons;
};

class ImageReader {
 public:
  ImageReader(ByteView image, std::string_view name) : in_(image, name, kLauncherFix) {}

  Layout Read() {
    // Must come first: the other steps use the sections, the checksum's place and the resource
    // address that it records.
    ReadHeaders();
    Layout layout{};
    layout.checksumOffset = checksumOffset_;
    layout.optionsOffset = FindOptionsSlot();
    ReadVersionBlock(layout);
    ReadIconGroup(layout);
    return layout;
  }

 private:
  [[noreturn]] void NotALauncher(const std::string& why) const {
    in_.Refuse("is not a launcher made by run-launchers (" + why +
               "); give a run-launchers executable such as run-css.exe");
  }

  void ReadHeaders() {
    // Holds comes first so that a file shorter than two bytes is called no executable rather than
    // a truncated one.
    if (!in_.Holds(0, 2) || in_.U16(0, "") != 0x5A4D) {
      in_.Refuse("is not a Windows executable (no MZ header); give a launcher such as run-css.exe");
    }
    const std::size_t pe = in_.U32(0x3C, "the PE header's position");
    // The 24 bytes are the 4 of the signature and the 20 of the file header; the optional header
    // starts right behind them.
    in_.Require(pe, 24, "the PE header");
    if (in_.U32(pe, "the PE signature") != 0x4550) {
      in_.Refuse(
          "is not a Windows executable (no PE signature); give a launcher such as "
          "run-css.exe");
    }
    const std::uint32_t machine = in_.U16(pe + 4, "the machine type");
    if (machine != kMachineI386) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(machine));
      in_.Refuse(std::string("is a program for another machine (type ") + hex +
                 "); stamp-launcher works on 32-bit x86 launchers such as run-css.exe");
    }
    const std::size_t sections = in_.U16(pe + 6, "the section count");
    const std::size_t optionalSize = in_.U16(pe + 20, "the optional header's size");
    const std::size_t optional = pe + 24;
    in_.Require(optional, optionalSize, "the optional header");
    // The fields of a PE32 optional header before its data directories take 96 bytes, so this test
    // covers the fixed positions read below.
    if (optionalSize < 96 || in_.U16(optional, "") != kOptionalHeaderPe32) {
      NotALauncher("not a 32-bit PE image");
    }
    checksumOffset_ = optional + 64;
    const std::size_t directories = in_.U32(optional + 92, "the directory count");
    // Both the stated count and the header's size must reach the third directory, index 2: 96 + 8
    // * 3 = 120 bytes.
    if (directories <= kResourceDirectory || optionalSize < 96 + 8 * (kResourceDirectory + 1)) {
      NotALauncher("no resource directory");
    }
    resourceRva_ = in_.U32(optional + 96 + 8 * kResourceDirectory, "the resource directory");
    // The section table follows the optional header, whose size is taken from the file and not
    // assumed.
    const std::size_t table = optional + optionalSize;
    in_.Require(table, sections * 40, "the section table");
    for (std::size_t index = 0; index < sections; ++index) {
      const std::size_t entry = table + index * 40;
      Section section;
      const auto* name = reinterpret_cast<const char*>(in_.bytes().data() + entry);
      // A name that fills all 8 bytes has no terminating zero, so the length is bounded.
      section.name.assign(name, strnlen(name, 8));
      section.virtualSize = in_.U32(entry + 8, "");
      section.virtualAddress = in_.U32(entry + 12, "");
      section.rawSize = in_.U32(entry + 16, "");
      section.rawOffset = in_.U32(entry + 20, "");
      // Checked once here, so later steps may take any part of a section's raw data without asking
      // again.
      in_.Require(section.rawOffset, section.rawSize, "section " + section.name);
      sections_.push_back(section);
    }
  }

  // The file offset of length bytes at the relative virtual address rva,
  // which must lie in one section's data in the file.
  std::size_t OffsetOf(std::uint32_t rva, std::size_t length, std::string_view what) const {
    for (const Section& section : sections_) {
      // The raw size decides, since only those bytes exist in the file. With a section at address
      // 0x3000, raw offset 0x600 and raw size 0x200, the address 0x3010 gives file offset 0x610.
      // The first comparison keeps the subtraction from wrapping.
      if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
        const std::size_t within = rva - section.virtualAddress;
        if (length > section.rawSize - within) {
          break;
        }
        return section.rawOffset + within;
      }
    }
    NotALauncher(std::string(what) + " lies outside the file's sections");
  }

  std::size_t FindOptionsSlot() const {
    for (const Section& section : sections_) {
      if (section.name == kOptionsSection) {
        if (section.rawSize < kOptionsRoom || section.virtualSize < kOptionsRoom) {
          NotALauncher("its option slot is too small");
        }
        const auto slot = in_.bytes().subspan(section.rawOffset, kOptionsRoom);
        const auto end = std::find(slot.begin(), slot.end(), 0);
        // The slot must hold text, then zeros up to its end: "-a" followed by 254 zeros passes,
        // while an empty slot, one without a zero, or one with bytes after the first zero is
        // refused.
        if (end == slot.end() || end == slot.begin() ||
            std::any_of(end, slot.end(), [](std::uint8_t b) { return b != 0; })) {
          NotALauncher("its option slot holds no text of the expected shape");
        }
        return section.rawOffset;
      }
    }
    NotALauncher("it has no option slot");
  }

  // Resource directories: offsets are from the start of the resource data.
  std::size_t ResourceBase() const {
    if (resourceRva_ == 0) {
      NotALauncher("it has no resources");
    }
    return OffsetOf(resourceRva_, 16, "the resource directory");
  }

  // The entry of a directory whose id or name matches; returns the offset,
  // from the resource base, of what it points to, and whether that is a
  // further directory.
  std::optional<std::pair<std::uint32_t, bool>> FindEntry(std::size_t directory,
                                                          std::optional<std::uint32_t> id,
                                                          std::u16string_view name) const {
    const std::size_t base = ResourceBase();
    const std::size_t at = base + directory;
    // Named entries and entries with an id lie one after the other in a single table, so one loop
    // covers both counts.
    const std::size_t named = in_.U16(at + 12, "a resource directory");
    const std::size_t counted = in_.U16(at + 14, "a resource directory");
    for (std::size_t index = 0; index < named + counted; ++index) {
      const std::size_t entry = at + 16 + 8 * index;
      const std::uint32_t key = in_.U32(entry, "a resource entry");
      const std::uint32_t target = in_.U32(entry + 4, "a resource entry");
      bool matches = false;
      // The high bit marks a key that is a name; the other bits are the offset, from the resource
      // base, of a 16-bit length and that many UTF-16 characters.
      if (key & 0x80000000u) {
        const std::size_t text = base + (key & 0x7FFFFFFFu);
        const std::size_t length = in_.U16(text, "a resource name");
        if (!id && length == name.size()) {
          matches = true;
          for (std::size_t c = 0; c < length; ++c) {
            matches = matches && in_.U16(text + 2 + 2 * c, "a resource name") == name[c];
          }
        }
      } else {
        matches = id && key == *id;
      }
      // With neither id nor name given, the first entry matches, which is how FindResource takes
      // the first language.
      if (matches || (!id && name.empty())) {
        // The high bit of the target says that it leads to a further directory and not to a data
        // entry; it is split off so that the caller gets a plain offset.
        return std::make_pair(target & 0x7FFFFFFFu, (target & 0x80000000u) != 0);
      }
    }
    return std::nullopt;
  }

  // The data of a resource type/name/first language, as a file range.
  std::pair<std::size_t, std::size_t> FindResource(std::uint32_t type,
                                                   std::optional<std::uint32_t> id,
                                                   std::u16string_view name,
                                                   std::string_view what) const {
    // The tree has three levels: type, then id or name, then language. The first two lookups must
    // lead to a directory and the third to data; each offset found is the starting point of the
    // next lookup.
    auto typeEntry = FindEntry(0, type, {});
    if (!typeEntry || !typeEntry->second) {
      NotALauncher("it has no " + std::string(what));
    }
    auto nameEntry = FindEntry(typeEntry->first, id, name);
    if (!nameEntry || !nameEntry->second) {
      NotALauncher("it has no " + std::string(what));
    }
    // The first language, whichever it is.
    auto languageEntry = FindEntry(nameEntry->first, std::nullopt, {});
    if (!languageEntry || languageEntry->second) {
      NotALauncher("its " + std::string(what) + " has no data");
    }
    const std::size_t entry = ResourceBase() + languageEntry->first;
    const std::uint32_t rva = in_.U32(entry, "a resource data entry");
    const std::uint32_t size = in_.U32(entry + 4, "a resource data entry");
    // Unlike the offsets within the tree, a data entry holds an address in the loaded image, so it
    // is translated by OffsetOf, which also checks that the whole size lies in one section.
    return {OffsetOf(rva, size, what), size};
  }

  // valueOffset is a position in the file, while the children are offsets from the start of the
  // version block, as ReadNode expects them. valueLength counts characters when type is 1 and
  // bytes otherwise.
  struct Node {
    std::u16string key;
    std::size_t valueOffset, valueLength, type;
    std::vector<std::size_t> children;  // offsets
  };

  // One node of the version block at offset (from the block's start).
  Node ReadNode(std::size_t block, std::size_t blockSize, std::size_t offset) const {
    auto fail = [&] { NotALauncher("its version block is not of the expected shape"); };
    if (offset + 6 > blockSize) fail();
    const std::size_t length = in_.U16(block + offset, "");
    const std::size_t valueLength = in_.U16(block + offset + 2, "");
    Node node{{}, 0, valueLength, in_.U16(block + offset + 4, ""), {}};
    // A node holds at least its three 16-bit fields and may not reach beyond the block; the steps
    // below then measure against its end.
    if (length < 6 || length > blockSize - offset) fail();
    const std::size_t end = offset + length;
    std::size_t position = offset + 6;
    for (;;) {
      // Bounds the search for the key's terminating zero by the node's own end.
      if (position + 2 > end) fail();
      const auto c = static_cast<char16_t>(in_.U16(block + position, ""));
      position += 2;
      if (c == 0) break;
      node.key.push_back(c);
    }
    // Rounds up to the next multiple of 4 from the block's start. The root's key VS_VERSION_INFO
    // takes 32 bytes with its zero, so position 6 + 32 = 38 becomes 40.
    position = (position + 3) & ~std::size_t{3};
    const std::size_t valueBytes = node.type == 1 ? 2 * valueLength : valueLength;
    // Rounding can carry the position past the end, so that is tested before the subtraction,
    // which would wrap.
    if (position > end || valueBytes > end - position) fail();
    node.valueOffset = block + position;
    position = (position + valueBytes + 3) & ~std::size_t{3};
    while (position < end) {
      node.children.push_back(position);
      const std::size_t childLength = in_.U16(block + position, "");
      // Besides being malformed, a child of length zero would leave the position where it is and
      // the loop without an end.
      if (childLength < 6) fail();
      position = (position + childLength + 3) & ~std::size_t{3};
    }
    return node;
  }

  void ReadVersionBlock(Layout& layout) const {
    const auto [block, size] = FindResource(kVersionType, 1, {}, "version block");
    auto fail = [&] { NotALauncher("its version block is not of the expected shape"); };
    const Node root = ReadNode(block, size, 0);
    if (root.key != u"VS_VERSION_INFO" || root.valueLength != kFixedFileInfoSize ||
        root.type != 0 || in_.U32(root.valueOffset, "") != kFixedFileInfoSignature) {
      fail();
    }
    // The file version follows the signature and the structure's own version, 4 bytes each, and
    // takes 8 bytes.
    layout.fixedFileVersionOffset = root.valueOffset + 8;
    std::optional<Node> strings;
    for (const std::size_t child : root.children) {
      Node node = ReadNode(block, size, child);
      if (node.key == u"StringFileInfo") strings = std::move(node);
    }
    // Exactly one string table is accepted, since a stamp writes to one table and a second would
    // keep the old texts.
    if (!strings || strings->children.size() != 1) fail();
    const Node table = ReadNode(block, size, strings->children[0]);
    // The three arrays run in parallel and the entries must come in this order. Comments has to be
    // present but has no slot, so its length is free and it is never overwritten.
    const std::u16string_view keys[] = {u"Comments", u"CompanyName", u"FileDescription",
                                        u"FileVersion", u"LegalCopyright"};
    const std::size_t widths[] = {0, kCompanyNameWidth, kFileDescriptionWidth, kFileVersionWidth,
                                  kLegalCopyrightWidth};
    TextSlot* slots[] = {nullptr, &layout.companyName, &layout.fileDescription, &layout.fileVersion,
                         &layout.legalCopyright};
    if (table.children.size() != std::size(keys)) fail();
    for (std::size_t index = 0; index < std::size(keys); ++index) {
      const Node entry = ReadNode(block, size, table.children[index]);
      // A zero length is ruled out before 1 is subtracted from it, and the last character must be
      // the terminating zero.
      if (entry.key != keys[index] || entry.type != 1 || entry.valueLength == 0 ||
          in_.U16(entry.valueOffset + 2 * (entry.valueLength - 1), "") != 0) {
        fail();
      }
      if (slots[index] != nullptr) {
        // The slot's length is fixed: its width in characters plus the zero, which WriteTextSlot
        // leaves untouched.
        if (entry.valueLength != widths[index] + 1) fail();
        *slots[index] = {entry.valueOffset, widths[index]};
      }
    }
  }

  void ReadIconGroup(Layout& layout) const {
    const auto [group, size] = FindResource(kIconGroupType, std::nullopt, u"MAINICON", "icon");
    auto fail = [&] { NotALauncher("its icon group is not of the expected shape"); };
    if (size < 6 || in_.U16(group + 2, "") != 1) fail();
    const std::size_t count = in_.U16(group + 4, "");
    // Six bytes of header and eight entries of 14 bytes make 118 bytes at least.
    if (count != kIconImages || size < 6 + 14 * count) fail();
    for (std::size_t index = 0; index < count; ++index) {
      const std::size_t entry = group + 6 + 14 * index;
      IconSlot slot{};
      slot.width = in_.U8(entry, "");
      slot.height = in_.U8(entry + 1, "");
      slot.bits = in_.U16(entry + 6, "");
      const std::uint32_t bytes = in_.U32(entry + 8, "");
      // Where an entry of an .ico file has an offset, a group entry has the id of the icon
      // resource that holds the image.
      const std::uint32_t id = in_.U16(entry + 12, "");
      const auto [offset, imageSize] = FindResource(kIconType, id, {}, "icon image");
      // The size is stored both in the group and in the resource's data entry; the two must agree
      // before the range is used as a slot.
      if (imageSize != bytes) fail();
      slot.offset = offset;
      slot.size = imageSize;
      layout.icons.push_back(slot);
    }
  }

  Reader in_;
  std::vector<Section> sections_;
  std::size_t checksumOffset_ = 0;
  std::uint32_t resourceRva_ = 0;
};

std::string ReadTextSlot(ByteView image, const TextSlot& slot) {
  std::string text;
  for (std::size_t c = 0; c < slot.width; ++c) {
    // Takes the low byte of each character and keeps the padding: "abc" in a slot of width 5 comes
    // back with two spaces behind it.
    text.push_back(static_cast<char>(image[slot.offset + 2 * c]));
  }
  return text;
}

// Writes text padded with spaces to the slot's width, as the build pads it.
void WriteTextSlot(Bytes& image, const TextSlot& slot, std::string_view text) {
  // The whole width is written each time, so a shorter text leaves nothing of a longer one behind
  // it.
  for (std::size_t c = 0; c < slot.width; ++c) {
    Put16(image, slot.offset + 2 * c, c < text.size() ? static_cast<std::uint8_t>(text[c]) : ' ');
  }
}

// Width and height are the bitmap's real ones, not the directory's bytes. The bytes are a view
// into the icon file, which must outlive this.
struct IconFileImage {
  std::uint32_t width, height, bits;
  ByteView bytes;
};

std::vector<IconFileImage> ReadIconFile(ByteView file, std::string_view name) {
  const Reader in(file, name, kIconFix);
  const std::string fix = "; " + std::string(kIconFix);
  if (!in.Holds(0, 6) || in.U16(0, "") != 0 || in.U16(2, "") != 1) {
    in.Refuse("is not an .ico file" + fix);
  }
  const std::size_t count = in.U16(4, "");
  if (count != kIconImages) {
    in.Refuse("holds " + std::to_string(count) + " images, not the eight of the launcher's icon" +
              fix);
  }
  std::vector<IconFileImage> images;
  for (std::size_t index = 0; index < count; ++index) {
    // Entries take 16 bytes here and not the 14 of a launcher's icon group, because the last field
    // is a 4-byte file offset.
    const std::size_t entry = 6 + 16 * index;
    const std::size_t size = in.U32(entry + 8, "the icon directory");
    const std::size_t offset = in.U32(entry + 12, "the icon directory");
    in.Require(offset, size, "image " + std::to_string(index + 1));
    const std::string image = "image " + std::to_string(index + 1);
    // The size is tested first, so that the header fields read here and below lie within the
    // image.
    if (size < kBitmapHeaderSize || in.U32(offset, "") != kBitmapHeaderSize ||
        in.U32(offset + 16, "") != 0) {
      in.Refuse(image + " is not an uncompressed bitmap" + fix);
    }
    const std::uint32_t width = in.U32(offset + 4, "");
    // An icon's bitmap states twice its height, as the rows of the mask follow those of the
    // picture: 64 means 32.
    const std::uint32_t height = in.U32(offset + 8, "") / 2;
    const std::uint32_t bits = in.U16(offset + 14, "");
    // The directory has one byte for each side, so a width of 256 must appear there as 0.
    if (in.U8(entry, "") != (width & 0xFF) || in.U8(entry + 1, "") != (height & 0xFF) ||
        in.U16(entry + 6, "") != bits) {
      in.Refuse(image + "'s directory entry does not match its bitmap" + fix);
    }
    images.push_back({width, height, bits, file.subspan(offset, size)});
  }
  return images;
}

void WriteIcons(Bytes& image, const Layout& layout, ByteView icon, std::string_view name) {
  const std::vector<IconFileImage> images = ReadIconFile(icon, name);
  const std::string fix = "; " + std::string(kIconFix);
  // Marks images already placed, so that two slots of the same format would take two different
  // images.
  std::vector<bool> used(images.size());
  for (const IconSlot& slot : layout.icons) {
    const std::string format = std::to_string(slot.width) + "x" + std::to_string(slot.height) +
                               " at " + std::to_string(slot.bits) + " bits per pixel";
    bool found = false;
    // Images are matched by size and colour depth and not by position, so their order in the .ico
    // file does not matter.
    for (std::size_t index = 0; index < images.size() && !found; ++index) {
      const IconFileImage& candidate = images[index];
      if (used[index] || (candidate.width & 0xFF) != slot.width ||
          (candidate.height & 0xFF) != slot.height || candidate.bits != slot.bits) {
        continue;
      }
      // The image is overwritten in place and nothing behind it can move, so its byte count must
      // be exactly the slot's.
      if (candidate.bytes.size() != slot.size) {
        throw Refusal(std::string(name) + ": the " + format + " image has " +
                      std::to_string(candidate.bytes.size()) + " bytes, the launcher's has " +
                      std::to_string(slot.size) + fix);
      }
      std::copy(candidate.bytes.begin(), candidate.bytes.end(),
                image.begin() + static_cast<std::ptrdiff_t>(slot.offset));
      used[index] = true;
      found = true;
    }
    if (!found) {
      throw Refusal(std::string(name) + " has no " + format + " image" + fix);
    }
  }
}

}  // namespace

FileVersion ParseFileVersion(std::string_view text) {
  FileVersion version{};
  std::size_t part = 0;
  std::size_t position = 0;
  auto refuse = [&] {
    throw Refusal("the version " + Quoted(text) +
                  " is not four numbers from 0 to 65535 with dots between, such as 1.0.0.2");
  };
  for (; part < 4; ++part) {
    std::uint32_t value = 0;
    const std::size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(text[position] - '0');
      // Tested after each digit, so the value stays below 655360 and cannot overflow however many
      // digits there are.
      if (value > 0xFFFF) refuse();
      ++position;
    }
    // No digit was read, as in the second part of "1..0.2".
    if (position == start) refuse();
    version.parts[part] = static_cast<std::uint16_t>(value);
    if (part < 3) {
      if (position >= text.size() || text[position] != '.') refuse();
      ++position;
    }
  }
  // Refuses anything after the fourth number, such as a fifth part.
  if (position != text.size()) refuse();
  if (FormatFileVersion(version).size() > kFileVersionWidth) {
    throw Refusal("the version " + Quoted(text) + " is longer than the " +
                  std::to_string(kFileVersionWidth) +
                  " characters of its slot; use smaller numbers");
  }
  return version;
}

std::string FormatFileVersion(const FileVersion& version) {
  std::string text;
  for (std::size_t part = 0; part < 4; ++part) {
    if (part > 0) text.push_back('.');
    text += std::to_string(version.parts[part]);
  }
  return text;
}

// Adds the file up as little-endian 16-bit words, folding carries back in, and then adds the
// file's length. Away from the checksum field, the bytes 01 02 03 give 0x0201 + 0x0003 = 0x0204,
// and with the length 3 the result is 0x0207.
std::uint32_t ComputePeChecksum(ByteView image, std::size_t checksumOffset) {
  std::uint64_t sum = 0;
  for (std::size_t offset = 0; offset < image.size(); offset += 2) {
    std::uint32_t word = image[offset];
    // In a file of odd length the last byte counts as a word with a high byte of zero.
    if (offset + 1 < image.size()) word |= static_cast<std::uint32_t>(image[offset + 1]) << 8;
    // The checksum field itself counts as zero.
    if (offset == checksumOffset || offset == checksumOffset + 2) word = 0;
    sum += word;
    // Brings the carry back into the low 16 bits: 0xFFFF + 2 = 0x10001 becomes 0x0002.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + image.size());
}

LauncherTexts ReadLauncher(ByteView image, std::string_view source) {
  const Layout layout = ImageReader(image, source).Read();
  LauncherTexts texts;
  const auto* options = reinterpret_cast<const char*>(image.data() + layout.optionsOffset);
  // FindOptionsSlot has made sure of a zero within the slot, so the text ends before the padding.
  texts.options.assign(options, strnlen(options, kOptionsRoom));
  texts.companyName = ReadTextSlot(image, layout.companyName);
  texts.fileDescription = ReadTextSlot(image, layout.fileDescription);
  texts.fileVersion = ReadTextSlot(image, layout.fileVersion);
  texts.legalCopyright = ReadTextSlot(image, layout.legalCopyright);
  const Reader in(image, source, kLauncherFix);
  const std::uint32_t high = in.U32(layout.fixedFileVersionOffset, "");
  const std::uint32_t low = in.U32(layout.fixedFileVersionOffset + 4, "");
  texts.fixedFileVersion = {
      {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
       static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)}};
  for (const IconSlot& slot : layout.icons) {
    const auto bytes = image.subspan(slot.offset, slot.size);
    texts.iconImages.emplace_back(bytes.begin(), bytes.end());
  }
  return texts;
}

Bytes StampLauncher(ByteView image, std::string_view source, const Changes& changes,
                    std::string_view icon) {
  // The texts are checked before the image is looked at, so a bad setting is reported whatever the
  // launcher is.
  if (changes.options) CheckOptions("--options", *changes.options);
  if (changes.description) CheckDescription("--description", *changes.description);
  if (changes.maker) CheckMaker("--maker", *changes.maker);
  // The layout of the original also fits the copy, because each change below overwrites bytes and
  // none changes the file's length.
  const Layout layout = ImageReader(image, source).Read();
  Bytes stamped(image.begin(), image.end());
  if (changes.options) {
    // Clears the slot first: a shorter text would otherwise leave the end of the old one after its
    // zero, a shape that FindOptionsSlot refuses.
    std::fill_n(stamped.begin() + static_cast<std::ptrdiff_t>(layout.optionsOffset), kOptionsRoom,
                0);
    std::copy(changes.options->begin(), changes.options->end(),
              stamped.begin() + static_cast<std::ptrdiff_t>(layout.optionsOffset));
  }
  if (changes.description) WriteTextSlot(stamped, layout.fileDescription, *changes.description);
  if (changes.maker) {
    WriteTextSlot(stamped, layout.companyName, *changes.maker);
    WriteTextSlot(stamped, layout.legalCopyright, *changes.maker);
  }
  if (changes.version) {
    // The version is stored twice, as numbers in the fixed block and as text in a slot, and both
    // are set here so that they agree.
    const auto& parts = changes.version->parts;
    Put32(stamped, layout.fixedFileVersionOffset,
          static_cast<std::uint32_t>(parts[0]) << 16 | parts[1]);
    Put32(stamped, layout.fixedFileVersionOffset + 4,
          static_cast<std::uint32_t>(parts[2]) << 16 | parts[3]);
    WriteTextSlot(stamped, layout.fileVersion, FormatFileVersion(*changes.version));
  }
  if (changes.icon) WriteIcons(stamped, layout, *changes.icon, icon);
  // Has to stay the last change, since any byte written after it would make the sum wrong. The old
  // checksum does not matter, because its field counts as zero.
  Put32(stamped, layout.checksumOffset, ComputePeChecksum(stamped, layout.checksumOffset));
  return stamped;
}

}  // namespace stamp
