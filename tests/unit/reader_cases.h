// Command lines and the arguments that the reader must cut them into, shared
// by the unit tests and the fuzzer's seed corpus.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "stand_in.h"

// One row of the table: a raw command line, program name included, and what must be left of it
// after cutting. codePage stands last and has a default, so a row that omits it runs in the
// single-byte code page; a row whose result depends on two-byte characters has to pass the other
// one.
struct ReaderCase {
  const char* name;
  std::string commandLine;
  // The expected arguments in order, without the program name. Quotes with nothing between them
  // add no entry, so prog "" alpha expects alpha alone.
  std::vector<std::string> arguments;
  stand_in::CodePage codePage = stand_in::CodePage::kSingleByte;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }
};

// Builds the table anew on each call, so callers own their copy. Quotes toggle a section and are
// dropped: in """ alpha the first two open and close an empty section and the third opens one that
// runs to the end, which leaves " alpha". Backslashes are plain bytes and do not shield a quote.
// Literals are split after some hex escapes because a following b or c would otherwise be read as
// another hex digit.
inline std::vector<ReaderCase> ReaderCases() {
  // Rows with this code page check that a second byte is never taken for a separator or a quote.
  // The bytes 0x81 0x20 are one character here, so prog \x81 x gives one argument, while the
  // single-byte row with the same bytes gives two.
  const stand_in::CodePage dbcs = stand_in::CodePage::kShiftJis;
  return {
      {"NothingAfterTheProgramName", "prog", {}},
      {"EmptyCommandLine", "", {}},
      {"OnlySeparators", "prog \t \t ", {}},
      {"TabBetweenArguments", "prog alpha\tbeta", {"alpha", "beta"}},
      {"RunsOfSeparators", "prog   alpha \t  beta  ", {"alpha", "beta"}},
      {"QuotedWordsThenWord", "prog \"two words\" gamma", {"two words", "gamma"}},
      {"EmptyQuotesFirst", "prog \"\" alpha", {"alpha"}},
      {"EmptyQuotesLast", "prog alpha \"\"", {"alpha"}},
      {"EmptyQuotesBetween", "prog alpha \"\" beta", {"alpha", "beta"}},
      {"EmptyQuotesInARow", "prog \"\"\"\" \"\" alpha", {"alpha"}},
      {"SectionInsideToken", "prog ab\"c d\"e", {"abc de"}},
      {"UnclosedQuoteRunsToTheEnd", "prog \"alpha ", {"alpha "}},
      {"LoneQuoteLast", "prog alpha \"", {"alpha"}},
      {"ThreeQuotesOpenASection", "prog \"\"\" alpha", {" alpha"}},
      {"ThreeQuotesAtTheEnd", "prog alpha \"\"\"", {"alpha"}},
      {"DoubledQuoteInsideSection", "prog \"a\"\"b\"", {"ab"}},
      {"QuotedSingleSpace", "prog \" \"", {" "}},
      {"QuotedTab", "prog \"\t\"", {"\t"}},
      {"CarriageReturnAndLineFeedSeparate", "prog a\rb\nc", {"a", "b", "c"}},
      {"EveryControlByteSeparates",
       "prog a\x01"
       "b\x1f"
       "c\x02",
       {"a", "b", "c"}},
      {"DeleteByteIsATokenByte",
       "prog a\x7f"
       "b",
       {"a\x7f"
        "b"}},
      {"HighBytesAreTokenBytes", "prog \xe9t\xe9 \xff", {"\xe9t\xe9", "\xff"}},
      {"BackslashBeforeQuoteStays", "prog a\\\"b c\" d", {"a\\b c", "d"}},
      {"BackslashesBeforeClosingQuote", "prog \"x\\\\\" y", {"x\\\\", "y"}},
      {"TrailingBackslashes", "prog C:\\Games\\ x", {"C:\\Games\\", "x"}},
      {"QuotedProgramNameRunsOn", "\"C:\\Play\\run-css.exe\"alpha beta", {"beta"}},
      {"QuotedProgramNameWithSpace", "\"C:\\Play Time\\run.exe\" -x", {"-x"}},
      {"UnquotedProgramNameWithSpace", "C:\\Play Time\\run.exe alpha", {"Time\\run.exe", "alpha"}},
      {"LeadingEmptyQuotesBeforeProgramName", "\"\" prog alpha", {"alpha"}},
      {"LoneQuoteCommandLine", "\"", {}},
      {"ShellMetacharactersAreLiteral",
       "prog & | > ^ %PATH% !x!",
       {"&", "|", ">", "^", "%PATH%", "!x!"}},
      {"DoubleByteWordStaysWhole", "prog \x93\xfa\x96\x7b x", {"\x93\xfa\x96\x7b", "x"}, dbcs},
      {"SecondByteLikeSpaceIsNoSeparator", "prog \x81 x", {"\x81 x"}, dbcs},
      {"SameBytesSingleByteSeparate", "prog \x81 x", {"\x81", "x"}},
      {"SecondByteLikeQuoteOpensNoSection", "prog \x81\"x y", {"\x81\"x", "y"}, dbcs},
      {"SecondByteBackslashBeforeSection", "prog \x83\\\"a b\"", {"\x83\\a b"}, dbcs},
      {"DoubleByteInsideSection", "prog \"\x83\\ \x81\"\" z", {"\x83\\ \x81\"", "z"}, dbcs},
      {"LeadByteLast", "prog a\x81", {"a\x81"}, dbcs},
      {"LeadByteLastInSection", "prog \"\x81", {"\x81"}, dbcs},
      {"LeadByteAfterSeparatorLast", "prog a \x9f", {"a", "\x9f"}, dbcs},
      {"DoubleByteProgramName", "\x83\\\x83\\.exe \x83\\", {"\x83\\"}, dbcs},
  };
}
