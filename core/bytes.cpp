#include "bytes.h"

namespace stamp {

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

ByteView ByteReader::View(std::size_t offset, std::size_t length, const Part& what) const {
  Require(offset, length, what);
  return bytes_.subspan(offset, length);
}

void ByteReader::Refuse(Message problem) const {
  stamp::Refuse(Say(MessageId::kFileProblem, {Text("file", name_), Nested("problem", problem)}));
}

void ByteReader::RefuseWithFix(Message problem) const {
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

}  // namespace stamp
