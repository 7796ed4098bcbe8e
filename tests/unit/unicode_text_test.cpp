// Texts between UTF-16, as Windows' wide command line and the page's fields
// hold them, and UTF-8, as the core checks them: a lone surrogate survives
// the conversion as one that the check refuses, and every other text comes
// back unit for unit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "unicode_text.h"

namespace {

struct WideCase {
  std::string name;
  std::u16string wide;
  std::string utf8;        // what Utf8Of gives
  stamp::TextFault fault;  // what the check finds in it
  char32_t character;      // the surrogate or control it names
};

class WideTextTest : public testing::TestWithParam<WideCase> {};

TEST_P(WideTextTest, IsCheckedAsItWasGiven) {
  const WideCase& wide = GetParam();
  const std::string utf8 = stamp::Utf8Of(wide.wide);
  EXPECT_EQ(utf8, wide.utf8);
  const stamp::TextCheck check = stamp::CheckUtf8(utf8, true);
  EXPECT_EQ(check.fault, wide.fault);
  EXPECT_EQ(check.character, wide.character);
  if (wide.fault == stamp::TextFault::kNone) {
    EXPECT_EQ(stamp::Utf16Of(utf8), std::optional<std::u16string>(wide.wide));
    EXPECT_EQ(check.utf16Length, wide.wide.size());
  } else {
    // Only a text without fault is ever written into a slot.
    EXPECT_EQ(stamp::Utf16Of(utf8) == std::nullopt, wide.fault != stamp::TextFault::kControl);
  }
}

using stamp::TextFault;

INSTANTIATE_TEST_SUITE_P(
    Texts, WideTextTest,
    testing::Values(
        WideCase{"Empty", u"", "", TextFault::kNone, 0},
        WideCase{"Cyrillic", u"Запуск", "Запуск", TextFault::kNone, 0},
        WideCase{"LastOfTheBmp", u"\uFFFD\uFFFF", "\uFFFD\xEF\xBF\xBF", TextFault::kNone, 0},
        WideCase{"EmojiPair", u"A\U0001F3AE", "A\U0001F3AE", TextFault::kNone, 0},
        WideCase{"LastCodePoint", u"\U0010FFFF", "\U0010FFFF", TextFault::kNone, 0},
        WideCase{"HighAlone",
                 u"a\xD83D"
                 "b",
                 "a\xED\xA0\xBD"
                 "b",
                 TextFault::kLoneSurrogate, 0xD83D},
        WideCase{"HighAtTheEnd", u"a\xD83D", "a\xED\xA0\xBD", TextFault::kLoneSurrogate, 0xD83D},
        WideCase{"LowAlone", u"\xDC00z", "\xED\xB0\x80z", TextFault::kLoneSurrogate, 0xDC00},
        // Of two highs, the second pairs with the low that follows.
        WideCase{"TwoHighsThenALow", u"\xD83D\xD83C\xDFAE", "\xED\xA0\xBD\U0001F3AE",
                 TextFault::kLoneSurrogate, 0xD83D},
        WideCase{"PairTheWrongWayRound", u"\xDFAE\xD83C", "\xED\xBE\xAE\xED\xA0\xBC",
                 TextFault::kLoneSurrogate, 0xDFAE},
        WideCase{"Tab", u"a\tb", "a\tb", TextFault::kControl, 0x09},
        WideCase{"Delete", u"a\x7F", "a\x7F", TextFault::kControl, 0x7F},
        WideCase{"NextLine", u"a\x85", "a\xC2\x85", TextFault::kControl, 0x85},
        WideCase{"NoBreakSpaceIsNoControl",
                 u"a\xA0"
                 "b",
                 "a\xC2\xA0"
                 "b",
                 TextFault::kNone, 0}),
    CaseName<WideCase>);

struct StepCase {
  std::string name;
  std::string text;
  stamp::TextFault fault;
  char32_t character;
  std::size_t length;
};

class StepUtf8Test : public testing::TestWithParam<StepCase> {};

TEST_P(StepUtf8Test, TakesOneCharacterOrOneByte) {
  const StepCase& test = GetParam();
  const stamp::Utf8Step step = stamp::StepUtf8(test.text);
  EXPECT_EQ(step.fault, test.fault);
  if (test.fault != TextFault::kNotUtf8) {
    EXPECT_EQ(step.character, test.character);
  }
  EXPECT_EQ(step.length, test.length);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StepUtf8Test,
    testing::Values(
        StepCase{"Ascii", "Az", TextFault::kNone, U'A', 1},
        StepCase{"TwoBytes", "\xC3\xA9z", TextFault::kNone, U'\u00E9', 2},
        StepCase{"ThreeBytes", "\xE2\x82\xAC", TextFault::kNone, U'\u20AC', 3},
        StepCase{"FourBytes", "\xF0\x9F\x8E\xAE", TextFault::kNone, U'\U0001F3AE', 4},
        StepCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", TextFault::kNone, U'\U0010FFFF', 4},
        StepCase{"Surrogate", "\xED\xA0\x80", TextFault::kLoneSurrogate, 0xD800, 3},
        StepCase{"LastSurrogate", "\xED\xBF\xBF", TextFault::kLoneSurrogate, 0xDFFF, 3},
        StepCase{"BeforeTheSurrogates", "\xED\x9F\xBF", TextFault::kNone, U'\uD7FF', 3},
        StepCase{"OverlongTwoBytes", "\xC1\xBF", TextFault::kNotUtf8, 0, 1},
        StepCase{"OverlongThreeBytes", "\xE0\x9F\xBF", TextFault::kNotUtf8, 0, 1},
        StepCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", TextFault::kNotUtf8, 0, 1},
        StepCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", TextFault::kNotUtf8, 0, 1},
        StepCase{"CutShort", "\xE2\x82", TextFault::kNotUtf8, 0, 1},
        StepCase{"CutByAnotherLead", "\xE2\xC3\xA9", TextFault::kNotUtf8, 0, 1},
        StepCase{"LoneContinuation", "\x80z", TextFault::kNotUtf8, 0, 1}),
    CaseName<StepCase>);

struct BytesCase {
  std::string name;
  std::string bytes;
};

class NotUtf8Test : public testing::TestWithParam<BytesCase> {};

TEST_P(NotUtf8Test, IsRefusedAndShownAsReplacement) {
  const std::string& bytes = GetParam().bytes;
  EXPECT_EQ(stamp::CheckUtf8(bytes, false).fault, TextFault::kNotUtf8);
  EXPECT_EQ(stamp::Utf16Of(bytes), std::nullopt);
  // Shown in a message, each byte that begins no character is one U+FFFD.
  const std::string shown = stamp::Printable(bytes);
  EXPECT_EQ(stamp::CheckUtf8(shown, true).fault, TextFault::kNone) << shown;
  EXPECT_NE(shown.find("\uFFFD"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Bytes, NotUtf8Test,
                         testing::Values(BytesCase{"Latin1", "caf\xE9"},
                                         BytesCase{"CutShort", "a\xC3"},
                                         BytesCase{"LoneContinuation", "\x80"},
                                         BytesCase{"OverlongSlash", "\xC0\xAF"},
                                         BytesCase{"OverlongThreeBytes", "\xE0\x80\xAF"},
                                         BytesCase{"OverlongFourBytes", "\xF0\x80\x80\xAF"},
                                         BytesCase{"AboveTheLastCodePoint", "\xF4\x90\x80\x80"},
                                         BytesCase{"NoSuchLeadByte", "\xF8\x88\x80\x80\x80"},
                                         BytesCase{"FourBytesCutShort", "\xF0\x9F\x8E"}),
                         CaseName<BytesCase>);

}  // namespace
