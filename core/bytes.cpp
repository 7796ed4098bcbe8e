/*
 * Reads numbers and ranges from a file's bytes, writes little-endian numbers into a buffer, and
 * computes a CRC-32. Each read passes through Require first, so one past the end throws a Refusal
 * that names the file and the part instead of touching memory. The writes check nothing: the
 * buffer must already reach past the last byte written.
 */
#include "bytes.h"

#include <array>

namespace stamp {

// The base is built before message_, so Format reads the message before it is moved from. Copies
// of the exception share one message.
Refusal::Refusal(Message message)
    : std::runtime_error(Format(message, Language::kEnglish)),
      message_(std::make_shared<const Message>(std::move(message))) {}

void Refuse(Message message) { throw Refusal(std::move(message)); }

Message Named(const Part& part) {
  return Say(part.id, {Number("number", part.number), Text("name", part.name)});
}

void ByteReader::Require(std::size_t offset, std::size_t length, const Part& what) const {
  if (!Holds(offset, length)) {
    RefuseWithFix(Say(MessageId::kPastTheEnd, {Nested("part", Named(what))}));
  }
}

std::uint32_t ByteReader::U8(std::size_t offset, const Part& what) const {
  Require(offset, 1, what);
  return bytes_[offset];
}

std::uint32_t ByteReader::U16(std::size_t offset, const Part& what) const {
  Require(offset, 2, what);
  return bytes_[offset] | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8;
}

// Checking all four bytes first keeps offset + 2 from wrapping; 78 56 34 12 reads as 0x12345678.
std::uint32_t ByteReader::U32(std::size_t offset, const Part& what) const {
  Require(offset, 4, what);
  return U16(offset, what) | U16(offset + 2, what) << 16;
}

std::uint32_t ByteReader::U32BigEndian(std::size_t offset, const Part& what) const {
  Require(offset, 4, what);
  return static_cast<std::uint32_t>(bytes_[offset]) << 24 |
         static_cast<std::uint32_t>(bytes_[offset + 1]) << 16 |
         static_cast<std::uint32_t>(bytes_[offset + 2]) << 8 | bytes_[offset + 3];
}

// The view borrows the reader's bytes, so it must not outlive their buffer.
ByteView ByteReader::View(std::size_t offset, std::size_t length, const Part& what) const {
  Require(offset, length, what);
  return bytes_.subspan(offset, length);
}

void ByteReader::Refuse(Message problem) const {
  // Without stamp:: this would call the member itself, without end.
  stamp::Refuse(Say(MessageId::kFileProblem, {Text("file", name_), Nested("problem", problem)}));
}

void ByteReader::RefuseWithFix(Message problem) const {
  // Refuse throws, so fix_ holds a value below.
  if (!fix_) Refuse(std::move(problem));
  stamp::Refuse(Say(MessageId::kFileProblemFix,
                    {Text("file", name_), Nested("problem", problem), Nested("fix", Say(*fix_))}));
}

void Put16(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  Put16(bytes, offset, value & 0xFFFF);
  Put16(bytes, offset + 2, value >> 16);
}

std::uint32_t Crc32(ByteView bytes) {
  // Built once, at the first call: each entry is what eight single-bit steps make of that byte.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t index = 0; index < 256; ++index) {
      std::uint32_t value = index;
      for (int bit = 0; bit < 8; ++bit) value = value & 1 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      made[index] = value;
    }
    return made;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  // Empty input gives 0, as the two inversions cancel.
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace stamp
