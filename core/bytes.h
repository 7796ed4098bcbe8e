// Byte buffers, reads that refuse to go past the end, and the one-line
// refusal that every reader and check throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"

namespace stamp {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A run of a file's bytes: size bytes from offset.
struct ByteRange {
  std::size_t offset = 0, size = 0;
  std::size_t end() const { return offset + size; }
  bool Holds(std::size_t at) const { return at >= offset && at - offset < size; }
  bool Overlaps(const ByteRange& other) const {
    return offset < other.end() && other.offset < end();
  }
};

// Why an input was refused: one line that names the problem and the fix,
// as a message to be shown in the user's language; what() gives it in
// English.
class Refusal : public std::runtime_error {
 public:
  explicit Refusal(Message message);
  const Message& message() const { return *message_; }

 private:
  std::shared_ptr<const Message> message_;
};

[[noreturn]] void Refuse(Message message);

// A part of a file as messages name it ("the section table", "icon image
// 3"): a catalogue entry, and the number or name that it holds.
struct Part {
  MessageId id = MessageId::kPartData;
  std::uint64_t number = 0;
  std::string name = {};
};

Message Named(const Part& part);

// Little-endian reads of a file's bytes that refuse, naming the file, to go
// past its end.
class ByteReader {
 public:
  // fix is what the user can do about a file that is cut short or damaged.
  ByteReader(ByteView bytes, std::string_view name, std::optional<MessageId> fix)
      : bytes_(bytes), name_(name), fix_(fix) {}

  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // Reads that a Holds check has made safe need not say what they read.
  void Require(std::size_t offset, std::size_t length, const Part& what = {}) const;
  std::uint32_t U8(std::size_t offset, const Part& what = {}) const;
  std::uint32_t U16(std::size_t offset, const Part& what = {}) const;
  std::uint32_t U32(std::size_t offset, const Part& what = {}) const;
  std::uint32_t U32BigEndian(std::size_t offset, const Part& what = {}) const;
  // The bytes of a range that Require has checked.
  ByteView View(std::size_t offset, std::size_t length, const Part& what = {}) const;

  // Refuses with "NAME: problem".
  [[noreturn]] void Refuse(Message problem) const;
  // Refuses with the problem followed by "; " and the fix.
  [[noreturn]] void RefuseWithFix(Message problem) const;

  ByteView bytes() const { return bytes_; }
  std::string_view name() const { return name_; }
  std::optional<MessageId> fix() const { return fix_; }

 private:
  ByteView bytes_;
  std::string_view name_;
  std::optional<MessageId> fix_;
};

void Put16(Bytes& bytes, std::size_t offset, std::uint32_t value);
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// The CRC-32 of zip entries and PNG chunks: reflected, polynomial 0xEDB88320.
std::uint32_t Crc32(ByteView bytes);

}  // namespace stamp
