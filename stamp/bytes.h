// Byte buffers, reads that refuse to go past the end, and the one-line
// refusal that every reader and check throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stamp {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Why an input was refused: one line that names the problem and the fix.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text);

// Little-endian reads of a file's bytes that refuse, naming the file, to go
// past its end.
class ByteReader {
 public:
  // fix is what the user can do about a file that is cut short or damaged.
  ByteReader(ByteView bytes, std::string_view name, std::string_view fix)
      : bytes_(bytes), name_(name), fix_(fix) {}

  bool Holds(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  void Require(std::size_t offset, std::size_t length, std::string_view what) const;
  std::uint32_t U8(std::size_t offset, std::string_view what) const;
  std::uint32_t U16(std::size_t offset, std::string_view what) const;
  std::uint32_t U32(std::size_t offset, std::string_view what) const;
  std::uint32_t U32BigEndian(std::size_t offset, std::string_view what) const;
  // The bytes of a range that Require has checked.
  ByteView View(std::size_t offset, std::size_t length, std::string_view what) const;

  [[noreturn]] void Refuse(const std::string& problem) const;
  // Refuses with the problem followed by "; " and the fix.
  [[noreturn]] void RefuseWithFix(const std::string& problem) const;

  ByteView bytes() const { return bytes_; }
  std::string_view name() const { return name_; }
  std::string_view fix() const { return fix_; }

 private:
  ByteView bytes_;
  std::string_view name_;
  std::string_view fix_;
};

void Put16(Bytes& bytes, std::size_t offset, std::uint32_t value);
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value);

}  // namespace stamp
