// The core's zip container: CRC-32, what the writer chooses for each entry,
// that what it writes reads back, and the names that it refuses to write.
// The reader's refusals of damaged and hostile zips are in
// tests/stamp/check_stamp.py's table, through the command.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "case_name.h"
#include "zip.h"

namespace {

using stamp::Bytes;
using stamp::ZipEntry;

constexpr std::size_t kLimit = std::size_t{1} << 20;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes that deflate cannot make smaller: a linear congruential sequence's
// high bytes.
Bytes Noise(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

std::size_t Read16(const Bytes& bytes, std::size_t at) {
  return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

// The compression method of the n-th local header of a zip that the writer
// made: headers follow one another, each with its name and data.
std::size_t MethodOf(const Bytes& zip, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t skipped = 0; skipped < index; ++skipped) {
    at += 30 + Read16(zip, at + 26) + (Read16(zip, at + 18) | Read16(zip, at + 20) << 16);
  }
  return Read16(zip, at + 8);
}

TEST(Crc32Test, GivesTheStandardCheckValue) {
  EXPECT_EQ(stamp::Crc32(BytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(stamp::Crc32({}), 0u);
}

TEST(ZipTest, WhatIsWrittenReadsBackAndEachEntryIsStoredOrDeflated) {
  std::string repeated;
  for (int line = 0; line < 3000; ++line)
    repeated += "run-css.exe starts hl2.exe -game cstrike\r\n";
  // (entry, the method it gets: 0 stored, 8 deflated)
  const std::vector<std::pair<ZipEntry, std::size_t>> written = {
      {{"empty.txt", {}}, 0},
      {{"noise.bin", Noise(70000)}, 0},
      {{"README.txt", BytesOf(repeated)}, 8},
      {{"Запуск CSS.exe", BytesOf("a launcher named in Cyrillic")}, 0},
      {{"folder/inside/README.ja.txt", BytesOf(repeated.substr(0, 500))}, 8},
  };
  std::vector<ZipEntry> entries;
  for (const auto& [entry, method] : written) entries.push_back(entry);
  const Bytes zip = stamp::WriteZip(entries);
  EXPECT_TRUE(stamp::LooksLikeZip(zip));
  EXPECT_LT(zip.size(), 70000u + 10000u) << "the repeated text is deflated";
  const std::vector<ZipEntry> read = stamp::ReadZip(zip, "pack.zip", kLimit);
  ASSERT_EQ(read.size(), entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    SCOPED_TRACE(entries[index].name);
    EXPECT_EQ(read[index].name, entries[index].name);
    EXPECT_EQ(read[index].bytes, entries[index].bytes);
    EXPECT_EQ(MethodOf(zip, index), written[index].second);
  }
}

TEST(ZipTest, FoldersEntriesAreLeftOutAndDataDescriptorsAreRead) {
  Bytes zip = stamp::WriteZip(std::vector<ZipEntry>{{"docs/", {}}, {"docs/a.txt", BytesOf("a")}});
  std::vector<ZipEntry> read = stamp::ReadZip(zip, "pack.zip", kLimit);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "docs/a.txt");

  // As a writer that streams writes it: the flag of a data descriptor, and
  // zeros for the CRC and sizes in the local header.
  zip = stamp::WriteZip(std::vector<ZipEntry>{{"a.txt", BytesOf("some text")}});
  const std::size_t central = zip.size() - 22 - (46 + 5);
  zip[6] |= 8;
  zip[central + 8] |= 8;
  for (std::size_t at = 14; at < 26; ++at) zip[at] = 0;
  read = stamp::ReadZip(zip, "pack.zip", kLimit);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].bytes, BytesOf("some text"));
}

struct NameCase {
  std::string name;
  std::vector<std::string> names;
};

class RefusedNamesTest : public testing::TestWithParam<NameCase> {};

TEST_P(RefusedNamesTest, AreNotWritten) {
  std::vector<ZipEntry> entries;
  for (const std::string& name : GetParam().names) entries.push_back({name, BytesOf("x")});
  EXPECT_THROW(stamp::WriteZip(entries), stamp::Refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Zip, RefusedNamesTest,
    testing::Values(NameCase{"empty", {""}}, NameCase{"parent", {"../run.exe"}},
                    NameCase{"parent_inside", {"a\\..\\run.exe"}},
                    NameCase{"leading_slash", {"/run.exe"}},
                    NameCase{"leading_backslash", {"\\run.exe"}}, NameCase{"drive", {"C:run.exe"}},
                    NameCase{"stream", {"run.exe:hidden"}}, NameCase{"not_utf8", {"run\xff.exe"}},
                    // An overlong '/' must not pass for a separator, nor
                    // half of a UTF-16 pair for a character.
                    NameCase{"overlong_slash", {"..\xC0\xAFrun.exe"}},
                    NameCase{"surrogate", {"run\xED\xA0\x80.exe"}},
                    NameCase{"same_in_another_case", {"Run.exe", "run.EXE"}}),
    CaseName<NameCase>);

}  // namespace
