// The core's deflate encoder, for PNG images and zip entries: what it writes
// inflates back to its input through stb's decoder, in each of its modes,
// across block ends, at the window's edge and for the longest matches.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bytes.h"
#include "case_name.h"
#include "deflate.h"
#include "third_party_codecs.h"

namespace {

using stamp::Bytes;

// Bytes that deflate cannot make smaller: a linear congruential sequence's
// high bytes.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

Bytes Twice(const Bytes& once) {
  Bytes twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  return twice;
}

struct DeflateCase {
  std::string name;
  Bytes data;
  // The most that the deflated data may take, as a share of the input in
  // thousandths, besides 8 bytes of block headers: what the case's matches
  // must save.
  std::size_t mostPerThousand;
};

class DeflateTest : public testing::TestWithParam<DeflateCase> {};

TEST_P(DeflateTest, InflatesBackInEitherMode) {
  const DeflateCase& test = GetParam();
  for (const auto matches : {stamp::DeflateMatches::kFind, stamp::DeflateMatches::kNone}) {
    SCOPED_TRACE(matches == stamp::DeflateMatches::kFind ? "matches" : "literals alone");
    const Bytes deflated = stamp::Deflate(test.data, matches);
    Bytes inflated;
    ASSERT_EQ(stamp::InflateBytes(deflated, test.data.size(), inflated),
              stamp::InflateResult::kDone);
    EXPECT_EQ(inflated, test.data);
    if (matches == stamp::DeflateMatches::kFind) {
      EXPECT_LE(deflated.size() * 1000, test.mostPerThousand * test.data.size() + 8000)
          << deflated.size() << " bytes";
    }
  }
}

Bytes Text() {
  std::string text;
  for (int line = 0; line < 4000; ++line) {
    text += "run-css.exe starts hl2.exe -game cstrike " + std::to_string(line % 97) + "\r\n";
  }
  return Bytes(text.begin(), text.end());
}

Bytes EveryByte() {
  Bytes bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DeflateTest,
    testing::Values(DeflateCase{"Empty", {}, 1000}, DeflateCase{"OneByte", {0x41}, 1000},
                    // Runs of one byte: matches at distance 1 that overlap
                    // what they copy, 258 bytes long, across many blocks.
                    DeflateCase{"LongRun", Bytes(300000, 0x20), 5},
                    // More symbols than one block holds.
                    DeflateCase{"TextOfManyBlocks", Text(), 100},
                    DeflateCase{"EveryByteValue", EveryByte(), 300},
                    // Noise, then the same noise: every match is 32,768 back,
                    // the farthest that deflate reaches.
                    DeflateCase{"RepeatAtTheWindowsEdge", Twice(Noise(32768, 1)), 520},
                    // One byte farther, no match reaches back: it stays noise.
                    DeflateCase{"RepeatBeyondTheWindow", Twice(Noise(32769, 2)), 1020}),
    CaseName<DeflateCase>);

}  // namespace
