/*
 * Reads and writes little-endian numbers in byte buffers, with one big-endian read beside them.
 * Each read goes through Require first, so a bad offset ends in a Refusal that names the file
 * instead of a read out of range. Put16 and Put32 make no such check: the caller must have made
 * room.
 */
#include "bytes.h"

namespace stamp {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void ByteReader::Require(std::size_t offset, std::size_t length, std::string_view what) const {
  if (!Holds(offset, length)) {
    RefuseWithFix(std::string(what) +
                  " lies past the end of the file, which is truncated or damaged");
  }
}

std::uint32_t ByteReader::U8(std::size_t offset, std::string_view what) const {
  Require(offset, 1, what);
  return bytes_[offset];
}

std::uint32_t ByteReader::U16(std::size_t offset, std::string_view what) const {
  Require(offset, 2, what);
  return bytes_[offset] | static_cast<std::uint32_t>(bytes_[offset + 1]) << 8;
}

std::uint32_t ByteReader::U32(std::size_t offset, std::string_view what) const {
  Require(offset, 4, what);
  // Bytes 78 56 34 12 give 0x5678 from the first half and 0x1234 from the second, together
  // 0x12345678.
  return U16(offset, what) | U16(offset + 2, what) << 16;
}

std::uint32_t ByteReader::U32BigEndian(std::size_t offset, std::string_view what) const {
  Require(offset, 4, what);
  // Each byte is widened before the shift, since a plain byte becomes a signed int and 0x80
  // shifted by 24 would not fit.
  return static_cast<std::uint32_t>(bytes_[offset]) << 24 |
         static_cast<std::uint32_t>(bytes_[offset + 1]) << 16 |
         static_cast<std::uint32_t>(bytes_[offset + 2]) << 8 | bytes_[offset + 3];
}

ByteView ByteReader::View(std::size_t offset, std::size_t length, std::string_view what) const {
  Require(offset, length, what);
  return bytes_.subspan(offset, length);
}

void ByteReader::Refuse(const std::string& problem) const {
  throw Refusal(std::string(name_) + ": " + problem);
}

void ByteReader::RefuseWithFix(const std::string& problem) const {
  // An empty fix leaves the problem as it is, without a dangling "; ".
  Refuse(fix_.empty() ? problem : problem + "; " + std::string(fix_));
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
