// The command-line reader's rules, in the single-byte and the double-byte
// code page, through the stand-in Windows calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "command_line.h"
#include "launch_sequence.h"
#include "reader_cases.h"
#include "stand_in.h"

namespace {

// Puts a space before each argument, the first included, so {"a", "b"} becomes " a b" and an empty
// list becomes "". Quotes are not put back, so "two words" is joined as two bare words.
std::string Joined(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += ' ' + argument;
  }
  return joined;
}

// Shows bytes outside printable ASCII as hex escapes, so that control bytes and halves of two-byte
// characters can be read in failure messages.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // A plain char may be signed, and a byte such as 0xE9 would then be negative and index before
    // the start of kDigits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      constexpr char kDigits[] = "0123456789abcdef";
      shown += "\\x";
      // The high half comes first: 0xE9 gives 14 and then 9, shown as \xe9.
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

class ReaderTest : public testing::TestWithParam<ReaderCase> {};

// Runs one row through counting, fetching by index and joining, so the three must agree on where
// arguments begin and end. Reset has to come first, because it installs the command line and code
// page that they work from.
TEST_P(ReaderTest, CutsTheCommandLineIntoArguments) {
  const ReaderCase& c = GetParam();
  stand_in::Reset(c.commandLine, "C:\\Play\\run-css.exe", c.codePage);
  SCOPED_TRACE("command line: " + Printable(c.commandLine));

  const int count = CountArguments();
  std::vector<std::string> arguments;
  // Arguments are numbered from 1, since index 0 stands for the module path.
  for (int index = 1; index <= count; ++index) {
    const Text argument = GetArgument(index);
    ASSERT_NE(argument, nullptr);
    arguments.emplace_back(argument.get());
  }
  EXPECT_EQ(arguments, c.arguments);
  for (const std::string& argument : arguments) {
    EXPECT_FALSE(argument.empty()) << "a counted argument is never empty";
  }

  // One past the last argument must give an empty text, not null. As no counted argument is empty,
  // a caller can take the empty text as the end.
  const Text pastTheEnd = GetArgument(count + 1);
  ASSERT_NE(pastTheEnd, nullptr);
  EXPECT_STREQ(pastTheEnd.get(), "");

  const Text joined = JoinForwardedArguments();
  ASSERT_NE(joined, nullptr);
  // The expected text is built from the table and not from the fetched arguments, so an error in
  // GetArgument cannot hide one in the joining.
  EXPECT_EQ(Printable(joined.get()), Printable(Joined(c.arguments)));
}

INSTANTIATE_TEST_SUITE_P(Rules, ReaderTest, testing::ValuesIn(ReaderCases()), CaseName<ReaderCase>);

// Offsets in the line: the token starts at 2 after two spaces, its quoted space is at 6, and the
// tab that ends it is at 10. The second call must skip the tab and the empty quotes to reach next;
// the third starts on the terminating zero and must stay there.
TEST(ReadNextTokenTest, LeavesPositionOnTheByteThatEndsTheToken) {
  stand_in::Reset("", "C:\\run.exe");
  const char* line = "  ab\"c d\"e\t\"\" next";
  const char* position = line;
  Text token = ReadNextToken(position);
  ASSERT_NE(token, nullptr);
  EXPECT_STREQ(token.get(), "abc de");
  EXPECT_EQ(position - line, 10) << "the tab after the token";

  token = ReadNextToken(position);
  ASSERT_NE(token, nullptr);
  EXPECT_STREQ(token.get(), "next");
  EXPECT_EQ(*position, '\0');

  token = ReadNextToken(position);
  ASSERT_NE(token, nullptr);
  EXPECT_STREQ(token.get(), "");
  EXPECT_EQ(*position, '\0');
}

// The command line also begins with a program name, so the read count of zero is what proves that
// the path did not come from there.
TEST(GetArgumentTest, IndexZeroIsTheModulePathAndNeverReadsTheCommandLine) {
  stand_in::Reset("run-css alpha", "C:\\Games\\Play\\run-css.exe");
  const Text own = GetArgument(0);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own.get(), "C:\\Games\\Play\\run-css.exe");
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 0);
}

TEST(GetArgumentTest, ModulePathThatFillsTheRoomIsCutAt261Characters) {
  const std::string longPath = "C:\\" + std::string(300, 'd') + "\\run-css.exe";
  stand_in::Reset("run-css", longPath);
  const Text own = GetArgument(0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(std::string(own.get()), longPath.substr(0, 261));
}

TEST(GetArgumentTest, NegativeIndexGivesTheEmptyText) {
  stand_in::Reset("prog alpha beta", "C:\\run.exe");
  for (const int index : {-1, -2, -1000}) {
    const Text argument = GetArgument(index);
    ASSERT_NE(argument, nullptr);
    EXPECT_STREQ(argument.get(), "") << "index " << index;
  }
}

TEST(GetArgumentTest, FarPastTheEndGivesTheEmptyText) {
  stand_in::Reset("prog alpha", "C:\\run.exe");
  const Text argument = GetArgument(1000);
  ASSERT_NE(argument, nullptr);
  EXPECT_STREQ(argument.get(), "");
}

// Each call must raise the read count by exactly one. Replacing the command line frees the old
// buffer, so a pointer or count kept from an earlier call would be stale.
TEST(CommandLineTest, EveryQuestionReadsTheCommandLineAfresh) {
  stand_in::Reset("prog alpha", "C:\\run.exe");
  EXPECT_EQ(CountArguments(), 1);
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 1);

  // Reset would set the read count back to zero; this call keeps it running.
  stand_in::SetCommandLine("prog one two three");
  EXPECT_EQ(CountArguments(), 3);
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 2);
  EXPECT_STREQ(GetArgument(2).get(), "two");
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 3);
  EXPECT_STREQ(JoinForwardedArguments().get(), " one two three");
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 4);

  stand_in::SetCommandLine("prog");
  EXPECT_EQ(CountArguments(), 0);
  EXPECT_STREQ(GetArgument(1).get(), "");
  EXPECT_STREQ(JoinForwardedArguments().get(), "");
}

}  // namespace
