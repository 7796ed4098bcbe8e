// Texts between UTF-16, as Windows' wide command line and the page's fields
// hold them, and UTF-8, as the core checks them: a lone surrogate survives
// the conversion as one that the check refuses, and every other text comes
// back unit for unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "case_name.h"
#include "unicode_text.h"

namespace {

// A row gives one text in UTF-16 and what is expected at each stage: its UTF-8 form, the fault
// that the check reports and the character it names. Rows without a fault expect 0 as the
// character, since the test compares that field for them too.
struct WideCase {
  std::string name;
  std::u16string wide;
  std::string utf8;        // what Utf8Of gives
  stamp::TextFault fault;  // what the check finds in it
  // Where a text has two lone surrogates, this is the first one: the row with 0xDFAE before 0xD83C
  // expects 0xDFAE.
  char32_t character;      // the surrogate or control it names
};

class WideTextTest : public testing::TestWithParam<WideCase> {};

// Takes a text through Utf8Of, then CheckUtf8, then back through Utf16Of. Nothing is refused at
// the first step: a lone surrogate is written as three bytes, so that the check can still find it
// and name it.
TEST_P(WideTextTest, IsCheckedAsItWasGiven) {
  const WideCase& wide = GetParam();
  const std::string utf8 = stamp::Utf8Of(wide.wide);
  EXPECT_EQ(utf8, wide.utf8);
  // The check reads the bytes that Utf8Of gave, not the row's own utf8, so the later expectations
  // follow the real path of a text. With true as the second argument, controls and invisible
  // characters are expected as faults too.
  const stamp::TextCheck check = stamp::CheckUtf8(utf8, true);
  EXPECT_EQ(check.fault, wide.fault);
  EXPECT_EQ(check.character, wide.character);
  if (wide.fault == stamp::TextFault::kNone) {
    // Comparing with a filled optional makes a refusal fail here as well as a wrong text.
    EXPECT_EQ(stamp::Utf16Of(utf8), std::optional<std::u16string>(wide.wide));
    // The length counts UTF-16 units, not characters or bytes: "A" and the emoji pair are two
    // characters, three units and five bytes of UTF-8.
    EXPECT_EQ(check.utf16Length, wide.wide.size());
  } else {
    // Only a text without fault is ever written into a slot.
    const bool convertible =
        wide.fault == stamp::TextFault::kControl || wide.fault == stamp::TextFault::kInvisible;
    // Both sides are bools, so this holds in both directions: a control or an invisible character
    // must still convert, and a lone surrogate must give nothing. For HighAlone, convertible is
    // false and the result must be nullopt.
    EXPECT_EQ(stamp::Utf16Of(utf8) == std::nullopt, !convertible);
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
        WideCase{"RightToLeftOverride", u"run\u202Eexe", "run\u202Eexe", TextFault::kInvisible,
                 0x202E},
        WideCase{"LeftToRightMark", u"a\u200E", "a\u200E", TextFault::kInvisible, 0x200E},
        WideCase{"ArabicLetterMark", u"\u061C", "\u061C", TextFault::kInvisible, 0x061C},
        WideCase{"PopDirectionalIsolate", u"\u2069", "\u2069", TextFault::kInvisible, 0x2069},
        WideCase{"SoftHyphen", u"Counter\u00ADStrike", "Counter\u00ADStrike", TextFault::kInvisible,
                 0xAD},
        WideCase{"ByteOrderMark", u"\uFEFFRun", "\uFEFFRun", TextFault::kInvisible, 0xFEFF},
        WideCase{"LineSeparator", u"a\u2028b", "a\u2028b", TextFault::kInvisible, 0x2028},
        WideCase{"TagLetter", u"a\U000E0041", "a\U000E0041", TextFault::kInvisible, 0xE0041},
        // The joiners that emoji sequences and several scripts need.
        WideCase{"FamilyEmojiWithJoiners", u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                 "\U0001F468\u200D\U0001F469\u200D\U0001F467", TextFault::kNone, 0},
        WideCase{"PersianNonJoiner", u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
                 "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", TextFault::kNone, 0},
        WideCase{"NoBreakSpaceIsNoControl",
                 u"a\xA0"
                 "b",
                 "a\xC2\xA0"
                 "b",
                 TextFault::kNone, 0}),
    CaseName<WideCase>);

// A row gives a text and what a single step must take from its front; what follows the first
// character, such as the z after two bytes, must not change the result.
struct StepCase {
  std::string name;
  std::string text;
  stamp::TextFault fault;
  char32_t character;
  std::size_t length;
};

class StepUtf8Test : public testing::TestWithParam<StepCase> {};

// Checks one call of StepUtf8, which reads from the front of the text and tells the fault, the
// character and how many bytes it took.
TEST_P(StepUtf8Test, TakesOneCharacterOrOneByte) {
  const StepCase& test = GetParam();
  const stamp::Utf8Step step = stamp::StepUtf8(test.text);
  EXPECT_EQ(step.fault, test.fault);
  // Bytes that are not UTF-8 stand for no character, so the character of such a step is left
  // unchecked. A lone surrogate does have a value, and that is compared.
  if (test.fault != TextFault::kNotUtf8) {
    EXPECT_EQ(step.character, test.character);
  }
  // The length matters after a fault too, since a caller moves on by it. For E2 C3 A9 it must be
  // 1: the next step then begins at C3 and still finds the whole character C3 A9. A surrogate
  // takes its three bytes at once.
  EXPECT_EQ(step.length, test.length);
}

// Most rows sit on either side of a limit. C1 BF would give 0x7F, which fits in one byte; E0 9F BF
// would give 0x7FF, which fits in two; F0 8F BF BF would give 0xFFFF, which fits in three. F4 8F
// BF BF is the last code point, 0x10FFFF, and F4 90 80 80 would be 0x110000. ED 9F BF is 0xD7FF,
// just below the surrogates, which run from ED A0 80 to ED BF BF.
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

// Each row's bytes have at least one place where no UTF-8 character can be read; the rest may be
// plain text, as in "caf" before E9.
struct BytesCase {
  std::string name;
  std::string bytes;
};

class NotUtf8Test : public testing::TestWithParam<BytesCase> {};

// The same bytes go to three functions that must agree: the check names the fault, the conversion
// gives nothing, and Printable still makes a text that can be shown.
TEST_P(NotUtf8Test, IsRefusedAndShownAsEscapedBytes) {
  const std::string& bytes = GetParam().bytes;
  // The second argument is false here, unlike in the other tests: malformed bytes must be found
  // with either value.
  EXPECT_EQ(stamp::CheckUtf8(bytes, false).fault, TextFault::kNotUtf8);
  EXPECT_EQ(stamp::Utf16Of(bytes), std::nullopt);
  // Shown in a message, each byte that begins no character is \x{HH}.
  const std::string shown = stamp::Printable(bytes);
  // The shown text is checked with true, so the escapes must leave neither a stray byte nor a
  // control or invisible character behind.
  EXPECT_EQ(stamp::CheckUtf8(shown, true).fault, TextFault::kNone) << shown;
  EXPECT_NE(shown.find("\\x{"), std::string::npos) << shown;
}

// C0 AF, E0 80 AF and F0 80 80 AF all carry the bits of 0x2F, the slash, in more bytes than it
// needs. F8 would begin a five-byte form, which UTF-8 does not have, and F0 9F 8E lacks the fourth
// byte of an emoji.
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

// Reads a shown text back by the rule that Printable documents: a run of
// backslashes before "u{" or "x{" is half as many, its last one beginning an
// escape when the run is odd; \u{X...} is a code point, \x{HH} a byte, and
// every other character, other backslashes too, itself. Gives nothing for a
// text that does not read back.
std::optional<std::string> ReadBack(std::string_view shown) {
  std::string text;
  while (!shown.empty()) {
    if (shown.front() == '\\') {
      // When nothing but backslashes is left, the search gives npos; min turns that into the size,
      // so that the substr below stays in range and gives an empty view.
      const std::size_t run = std::min(shown.find_first_not_of('\\'), shown.size());
      const std::string_view next = shown.substr(run);
      // Without u{ or x{ after it, the run is literal and is kept whole: in bin\x64\game.exe the x
      // is followed by 6, not by a brace.
      if (!next.starts_with("u{") && !next.starts_with("x{")) {
        text.append(run, '\\');
        shown.remove_prefix(run);
        continue;
      }
      // Each pair stands for one backslash. A run of three gives one backslash and begins an
      // escape; a run of four gives two and begins none.
      text.append(run / 2, '\\');
      shown.remove_prefix(run);
      // For an even run, shown now starts at the u or x, and the next rounds copy it as ordinary
      // text.
      if (run % 2 == 0) continue;
      const std::size_t close = next.find('}');
      if (close == std::string_view::npos) return std::nullopt;
      // Takes the hex digits between the brace at index 1 and the closing one: for u{202E} close
      // is 6, so four digits are read.
      const auto value = static_cast<std::uint32_t>(
          std::stoul(std::string(next.substr(2, close - 2)), nullptr, 16));
      if (next[0] == 'x') {
        text += static_cast<char>(value);
      } else if (value < 0x80) {
        text += static_cast<char>(value);
      } else if (value < 0x800) {
        // Shifts bind tighter than & and |, so no more brackets are needed. 0x85 gives C0 | 2 and
        // 80 | 5, that is C2 85.
        text += static_cast<char>(0xC0 | value >> 6);
        text += static_cast<char>(0x80 | (value & 0x3F));
      } else if (value < 0x10000) {
        text += static_cast<char>(0xE0 | value >> 12);
        text += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
      } else {
        // For 0xE0065 the four parts are 3, 0x20, 1 and 0x25, which gives F3 A0 81 A5.
        text += static_cast<char>(0xF0 | value >> 18);
        text += static_cast<char>(0x80 | (value >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
      }
      // close was counted in next, which begins where shown begins now that the run is removed, so
      // this drops the escape up to and including its brace.
      shown.remove_prefix(close + 1);
    } else {
      // Copies one byte at a time; the bytes of a longer character follow in later rounds, and
      // none of them can equal a backslash.
      text += shown.front();
      shown.remove_prefix(1);
    }
  }
  return text;
}

struct ShownCase {
  std::string name;
  std::string text;
  std::string shown;
};

class PrintableTest : public testing::TestWithParam<ShownCase> {};

// Compares the shown text with the row, then turns it back with ReadBack, which shares no code
// with Printable. If two texts were shown alike, at least one of them could not come back.
TEST_P(PrintableTest, ShowsWhatHidesAsEscapesAndReadsBack) {
  const ShownCase& c = GetParam();
  const std::string shown = stamp::Printable(c.text);
  EXPECT_EQ(shown, c.shown);
  // One line of UTF-8 with nothing hidden in it, and one text alone reads
  // back from it.
  EXPECT_EQ(stamp::CheckUtf8(shown, true).fault, TextFault::kNone) << shown;
  EXPECT_EQ(ReadBack(shown), std::optional<std::string>(c.text)) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTest,
    testing::Values(
        // What stamping could have written is shown as it is, so that --show's
        // values given back make the same launcher.
        ShownCase{"PlainOptions", "-game cstrike -appid 240", "-game cstrike -appid 240"},
        ShownCase{"ProgramPath", "bin\\x64\\game.exe", "bin\\x64\\game.exe"},
        ShownCase{"UnicodeDescription", "Запуск 🎮 ゲーム", "Запуск 🎮 ゲーム"},
        ShownCase{"EmojiWithJoiner", "\U0001F468\u200D\U0001F469", "\U0001F468\u200D\U0001F469"},
        ShownCase{"BackslashAtTheEnd", "C:\\", "C:\\"}, ShownCase{"Empty", "", ""},
        // What hides, moves or ends a line.
        ShownCase{"ConcealingEscape", "-novid \x1b[8m+exec evil.cfg",
                  "-novid \\u{001B}[8m+exec evil.cfg"},
        ShownCase{"NewLineForgingALine", "a.exe\nb.exe: a genuine launcher",
                  "a.exe\\u{000A}b.exe: a genuine launcher"},
        ShownCase{"CarriageReturn", "evil\r", "evil\\u{000D}"},
        ShownCase{"Delete", "a\x7f", "a\\u{007F}"},
        ShownCase{"NextLineControl", "a\xC2\x85", "a\\u{0085}"},
        ShownCase{"RightToLeftOverride", "run\u202Eexe.zip", "run\\u{202E}exe.zip"},
        ShownCase{"IsolatesAndMarks", "\u2066a\u2069\u200E\u200F\u061C",
                  "\\u{2066}a\\u{2069}\\u{200E}\\u{200F}\\u{061C}"},
        ShownCase{"ZeroWidthSpace", "a\u200Bb", "a\\u{200B}b"},
        ShownCase{"ParagraphSeparator", "a\u2029b", "a\\u{2029}b"},
        ShownCase{"TagCharacters", "ok\U000E0065\U000E0076", "ok\\u{E0065}\\u{E0076}"},
        ShownCase{"LoneSurrogate", "a\xED\xA0\xBD", "a\\u{D83D}"},
        ShownCase{"BytesThatAreNotUtf8", "caf\xE9\xFF", "caf\\x{E9}\\x{FF}"},
        ShownCase{"NetworkPath", "\\\\203.0.113.9\\share\\x.exe", "\\\\203.0.113.9\\share\\x.exe"},
        // Backslashes are doubled only where they would read as an escape.
        ShownCase{"BackslashBeforeEscapedCharacter", "a\\\x1b", "a\\\\\\u{001B}"},
        ShownCase{"BackslashBeforeBadByte", "\\\xFF", "\\\\\\x{FF}"},
        ShownCase{"TypedEscapeLookAlike", "\\u{202E}", "\\\\u{202E}"},
        ShownCase{"TypedByteLookAlike", "\\x{41}", "\\\\x{41}"},
        ShownCase{"TwoBackslashesBeforeTypedEscape", "a\\\\u{41}", "a\\\\\\\\u{41}"},
        ShownCase{"TwoBackslashesBeforeEscapedCharacter", "\\\\\x1b", "\\\\\\\\\\u{001B}"}),
    CaseName<ShownCase>);

}  // namespace
