/*
 * Finds where a launcher's texts and file version lie in its version resource, and reads or writes
 * them in place. ReadVersionSlots comes first: it walks the resource's tree through ReadNode and
 * refuses a block without the expected string table. The offsets it gives are what the functions
 * after it take, and those check no shape themselves. A write fills its slot's whole fixed width,
 * so no length or offset in the block changes.
 */
#include "version_block.h"

#include <optional>
#include <vector>

#include "unicode_text.h"

namespace stamp {
namespace {

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;

// The children's offsets count from the block's start, but valueOffset already includes the
// block's own place, so the reader takes it as it is.
struct Node {
  std::u16string key;
  std::size_t valueOffset, valueLength, type;
  std::vector<std::size_t> children;  // offsets from the block's start
};

[[noreturn]] void RefuseShape(PeFile& file) { file.Refuse(Say(MessageId::kVersionBlockShape)); }

// One node of the version block at offset (from the block's start); its
// header and key are recorded as a structure.
Node ReadNode(PeFile& file, std::size_t block, std::size_t blockSize, std::size_t offset) {
  const ByteReader& in = file.reader();
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (offset > blockSize || blockSize - offset < 6) RefuseShape(file);
  const std::size_t length = in.U16(block + offset, {MessageId::kPartVersionBlock});
  const std::size_t valueLength = in.U16(block + offset + 2, {MessageId::kPartVersionBlock});
  Node node{{}, 0, valueLength, in.U16(block + offset + 4, {MessageId::kPartVersionBlock}), {}};
  if (length < 6 || length > blockSize - offset) RefuseShape(file);
  const std::size_t end = offset + length;
  std::size_t position = offset + 6;
  for (;;) {
    if (position + 2 > end) RefuseShape(file);
    const auto c = static_cast<char16_t>(in.U16(block + position, {MessageId::kPartVersionBlock}));
    position += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  file.RecordStructure(block + offset, position - offset, {MessageId::kStructureVersionBlock});
  // Values and children begin on multiples of four from the block's start: the root's header and
  // 15-character key with its zero take 6 + 32 = 38 bytes, so its value begins at 40.
  position = (position + 3) & ~std::size_t{3};
  // A node of type 1 holds text and counts its value in UTF-16 units; other types count bytes.
  const std::size_t valueBytes = node.type == 1 ? 2 * valueLength : valueLength;
  if (position > end || valueBytes > end - position) RefuseShape(file);
  node.valueOffset = block + position;
  position = (position + valueBytes + 3) & ~std::size_t{3};
  while (position < end) {
    node.children.push_back(position);
    if (end - position < 6) RefuseShape(file);
    const std::size_t childLength = in.U16(block + position, {MessageId::kPartVersionBlock});
    // A length of zero would leave position where it is and the loop without end.
    if (childLength < 6) RefuseShape(file);
    position = (position + childLength + 3) & ~std::size_t{3};
  }
  return node;
}

}  // namespace

VersionSlots ReadVersionSlots(PeFile& file) {
  const auto found = file.FindResource(kVersionType, {1, {}}, {MessageId::kStructureVersionBlock});
  if (!found) file.Refuse(Say(MessageId::kNoVersionBlock));
  const auto [block, size] = *found;
  const ByteReader& in = file.reader();
  const Node root = ReadNode(file, block, size, 0);
  if (root.key != u"VS_VERSION_INFO" || root.valueLength != kFixedFileInfoSize || root.type != 0 ||
      in.U32(root.valueOffset) != kFixedFileInfoSignature) {
    RefuseShape(file);
  }
  file.RecordStructure(root.valueOffset, 4, {MessageId::kStructureVersionBlock});
  VersionSlots slots{};
  slots.fixedFileVersionOffset = root.valueOffset + 8;
  std::optional<Node> strings;
  // Every child is read, so its header and key are checked and recorded even when it is not
  // StringFileInfo; of several with that key the last is kept.
  for (const std::size_t child : root.children) {
    Node node = ReadNode(file, block, size, child);
    if (node.key == u"StringFileInfo") strings = std::move(node);
  }
  if (!strings || strings->children.size() != 1) RefuseShape(file);
  const Node table = ReadNode(file, block, size, strings->children[0]);
  // The three arrays run in parallel, and the entries must come in this order. Comments must be
  // present but gets no slot, so its width is not compared.
  const std::u16string_view keys[] = {u"Comments", u"CompanyName", u"FileDescription",
                                      u"FileVersion", u"LegalCopyright"};
  const std::size_t widths[] = {0, kCompanyNameWidth, kFileDescriptionWidth, kFileVersionWidth,
                                kLegalCopyrightWidth};
  TextSlot* textSlots[] = {nullptr, &slots.companyName, &slots.fileDescription, &slots.fileVersion,
                           &slots.legalCopyright};
  if (table.children.size() != std::size(keys)) RefuseShape(file);
  for (std::size_t index = 0; index < std::size(keys); ++index) {
    const Node entry = ReadNode(file, block, size, table.children[index]);
    // The test for zero length must come before the last unit is read, as valueLength - 1 would
    // wrap.
    if (entry.key != keys[index] || entry.type != 1 || entry.valueLength == 0 ||
        in.U16(entry.valueOffset + 2 * (entry.valueLength - 1)) != 0) {
      RefuseShape(file);
    }
    // The zero that ends each value is part of the block's shape.
    file.RecordStructure(entry.valueOffset + 2 * (entry.valueLength - 1), 2,
                         {MessageId::kStructureVersionBlock});
    if (textSlots[index] != nullptr) {
      if (entry.valueLength != widths[index] + 1) RefuseShape(file);
      *textSlots[index] = {entry.valueOffset, widths[index]};
    }
  }
  return slots;
}

// The text keeps the spaces that pad it; the zero after the slot is not read.
std::string ReadTextSlot(ByteView image, const TextSlot& slot, bool replaceLone) {
  std::u16string units;
  for (std::size_t c = 0; c < slot.width; ++c) {
    units.push_back(
        static_cast<char16_t>(image[slot.offset + 2 * c] | image[slot.offset + 2 * c + 1] << 8));
  }
  return Utf8Of(units, replaceLone);
}

void WriteTextSlot(Bytes& image, const TextSlot& slot, std::string_view text) {
  // The rules have made sure that the text is UTF-8 and fits the slot.
  const std::u16string units = Utf16Of(text).value_or(std::u16string());
  // Spaces after the text overwrite what a longer earlier one left: three units in a slot of five
  // are followed by two spaces. The ending zero lies past the width and stays.
  for (std::size_t c = 0; c < slot.width; ++c) {
    Put16(image, slot.offset + 2 * c, c < units.size() ? units[c] : u' ');
  }
}

FileVersion ReadFixedFileVersion(ByteView image, std::size_t offset) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(image[at]) | static_cast<std::uint32_t>(image[at + 1]) << 8 |
           static_cast<std::uint32_t>(image[at + 2]) << 16 |
           static_cast<std::uint32_t>(image[at + 3]) << 24;
  };
  const std::uint32_t high = word(offset), low = word(offset + 4);
  return {{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
           static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)}};
}

// Packs the parts as ReadFixedFileVersion unpacks them, the first of each pair in the upper half,
// and touches only these eight bytes.
void WriteFixedFileVersion(Bytes& image, std::size_t offset, const FileVersion& version) {
  const auto& parts = version.parts;
  Put32(image, offset, static_cast<std::uint32_t>(parts[0]) << 16 | parts[1]);
  Put32(image, offset + 4, static_cast<std::uint32_t>(parts[2]) << 16 | parts[3]);
}

}  // namespace stamp
