// The launcher's folder and the whole launch sequence, through the stand-in
// Windows calls.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "failing_malloc.h"
#include "launch_sequence.h"
#include "stand_in.h"

// The option string and the program of the build under test. The program is
// not the default hl2.exe, so that a launcher that ignored its slot would fail.
extern const char LaunchOptions[] = "-game cstrike -appid 240";
extern const char LaunchProgram[] = "left4dead2.exe";

namespace {

using stand_in::CodePage;

// One module path and the folder expected from it. The folder keeps its final backslash, and is
// empty when the path has no backslash that counts as a separator. Rows that leave out the code
// page run as single-byte.
struct FolderCase {
  const char* name;
  std::string modulePath;
  std::string folder;
  CodePage codePage = CodePage::kSingleByte;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }
};

class LauncherFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(LauncherFolderTest, IsThePathUpToItsLastBackslash) {
  const FolderCase& c = GetParam();
  // The command line names a different folder from the module path, so a folder taken from the
  // wrong source would not match.
  stand_in::Reset("elsewhere\\prog.exe", c.modulePath, c.codePage);
  const Text folder = GetLauncherFolder();
  // Stops here on null, since building a std::string from a null pointer is undefined.
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(std::string(folder.get()), c.folder);
  EXPECT_EQ(stand_in::Recorded().commandLineReads, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LauncherFolderTest,
    testing::ValuesIn(std::vector<FolderCase>{
        {"DriveFolder", "C:\\Play\\run-css.exe", "C:\\Play\\"},
        {"DriveRoot", "C:\\run-css.exe", "C:\\"},
        {"NestedFolders", "D:\\Games\\Counter Strike\\bin\\run-css.exe",
         "D:\\Games\\Counter Strike\\bin\\"},
        {"NetworkShare", "\\\\server\\share\\run-css.exe", "\\\\server\\share\\"},
        {"NoBackslash", "run-css.exe", ""},
        {"EmptyPath", "", ""},
        {"OnlyForwardSlashes", "C:/Play/run-css.exe", ""},
        {"ForwardSlashAfterLastBackslash", "C:\\Play/Sub/run-css.exe", "C:\\"},
        {"PathEndingInBackslash", "C:\\Play\\", "C:\\Play\\"},
        {"SecondByteBackslashInFileName", "C:\\Play\\\x83\\run.exe", "C:\\Play\\",
         CodePage::kShiftJis},
        {"SecondByteBackslashInFolderName", "C:\\\x83\\\\run.exe", "C:\\\x83\\\\",
         CodePage::kShiftJis},
        {"SameBytesInSingleByteCodePage", "C:\\Play\\\x83\\run.exe", "C:\\Play\\\x83\\"},
        {"LeadByteLast", "C:\\Play\\run\x83", "C:\\Play\\", CodePage::kShiftJis},
    }),
    CaseName<FolderCase>);

std::vector<std::string> Calls(std::initializer_list<const char*> names) {
  return {names.begin(), names.end()};
}

// Runs the launcher until its ExitProcess; gives the code it ended with.
unsigned int RunToExit() {
  try {
    RunLauncher();
  } catch (const stand_in::ProcessExited& exited) {
    return exited.exitCode;
  }
  // ADD_FAILURE records the failure and carries on, which a function that returns a value needs.
  // The code returned after it is not 0, so callers that expect 0 fail as well.
  ADD_FAILURE() << "RunLauncher returned";
  return ~0u;
}

// The parameters are the whole text the shell should get: the built-in options, then each argument
// after one space, without its quotes. So "+map de_dust" in quotes arrives as +map de_dust.
struct LaunchCase {
  const char* name;
  std::string modulePath;
  std::string commandLine;
  std::string folder;
  std::string parameters;
  CodePage codePage = CodePage::kSingleByte;
  // Failure messages name the case instead of dumping its bytes.
  friend void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }
};

class RunLauncherTest : public testing::TestWithParam<LaunchCase> {};

TEST_P(RunLauncherTest, SetsTheFolderAsksTheShellOnceAndExitsWithZero) {
  const LaunchCase& c = GetParam();
  stand_in::Reset(c.commandLine, c.modulePath, c.codePage);

  EXPECT_EQ(RunToExit(), 0u);

  const stand_in::Record& record = stand_in::Recorded();
  // Compares the entire sequence, so an extra, missing or reordered call fails. The folder has to
  // be set before the request, because the program is given as a bare file name.
  EXPECT_EQ(record.calls, Calls({"GetModuleFileNameA", "SetCurrentDirectoryA", "GetCommandLineA",
                                 "ShellExecuteA", "ExitProcess"}));
  ASSERT_EQ(record.currentFolders.size(), 1u);
  EXPECT_EQ(record.currentFolders[0], c.folder);
  ASSERT_EQ(record.shellRequests.size(), 1u);
  const stand_in::ShellRequest& request = record.shellRequests[0];
  EXPECT_EQ(request.owner, nullptr);
  EXPECT_EQ(request.verb, "open");
  EXPECT_EQ(request.file, "left4dead2.exe");
  EXPECT_EQ(request.parameters, c.parameters);
  // No folder goes with the request, so the shell falls back on the current folder set just
  // before.
  EXPECT_EQ(request.folder, std::nullopt);
  EXPECT_EQ(request.show, 1) << "SW_SHOWNORMAL";
  EXPECT_EQ(record.exitCode, 0u);
}

// Trailing blanks and tabs add no argument, so the options end without a space. In
// DoubleByteFileName the program name is the single character 83 5C, and the argument's four bytes
// must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Starts, RunLauncherTest,
    testing::ValuesIn(std::vector<LaunchCase>{
        {"NoArguments", "C:\\Play\\run-css.exe", "run-css", "C:\\Play\\",
         "-game cstrike -appid 240"},
        {"OnlySeparatorsAfterName", "C:\\Play\\run-css.exe", "run-css \t ", "C:\\Play\\",
         "-game cstrike -appid 240"},
        {"TwoArguments", "C:\\Play\\run-css.exe", "run-css alpha beta", "C:\\Play\\",
         "-game cstrike -appid 240 alpha beta"},
        {"QuotedTwoWords", "C:\\Play\\run-css.exe", "run-css \"+map de_dust\"", "C:\\Play\\",
         "-game cstrike -appid 240 +map de_dust"},
        {"ManyArguments", "C:\\Play\\run-css.exe", "run-css -w 800 -h 600 +exec x.cfg",
         "C:\\Play\\", "-game cstrike -appid 240 -w 800 -h 600 +exec x.cfg"},
        {"StartedByRelativeName", "C:\\Play\\run-css.exe", "..\\Play\\run-css x", "C:\\Play\\",
         "-game cstrike -appid 240 x"},
        {"QuotedProgramNameWithSpaces", "C:\\My Games\\run-css.exe",
         "\"C:\\My Games\\run-css.exe\" -novid", "C:\\My Games\\",
         "-game cstrike -appid 240 -novid"},
        {"ForwardSlashPath", "C:/Play/run-css.exe", "run-css x", "", "-game cstrike -appid 240 x"},
        {"DoubleByteFileName", "C:\\Play\\\x83\\.exe", "\x83\\ \x93\xfa\x96\x7b", "C:\\Play\\",
         "-game cstrike -appid 240 \x93\xfa\x96\x7b", CodePage::kShiftJis},
    }),
    CaseName<LaunchCase>);

TEST(RunLauncherFailureTest, FailedFolderChangeStillMakesTheRequest) {
  stand_in::Reset("run-css alpha", "C:\\Gone\\run-css.exe");
  stand_in::FailFolderChange();

  EXPECT_EQ(RunToExit(), 0u);

  const stand_in::Record& record = stand_in::Recorded();
  ASSERT_EQ(record.shellRequests.size(), 1u);
  EXPECT_EQ(record.shellRequests[0].parameters, "-game cstrike -appid 240 alpha");
  EXPECT_EQ(record.calls.back(), "ExitProcess");
}

TEST(RunLauncherFailureTest, EmptyFolderIsStillSetAsTheEmptyText) {
  stand_in::Reset("run-css", "run-css.exe");

  EXPECT_EQ(RunToExit(), 0u);

  const stand_in::Record& record = stand_in::Recorded();
  ASSERT_EQ(record.currentFolders.size(), 1u);
  EXPECT_EQ(record.currentFolders[0], std::optional<std::string>(""))
      << "the change is made with the empty text, not with no text";
  EXPECT_EQ(record.shellRequests.size(), 1u);
}

// Nothing may carry over between runs in one process. The request is copied out each time because
// the next Reset starts a fresh record.
TEST(RunLauncherFailureTest, SecondRunBehavesLikeTheFirst) {
  std::vector<stand_in::ShellRequest> requests;
  for (int run = 0; run < 2; ++run) {
    stand_in::Reset("run-css a \"b c\"", "C:\\Play\\run-css.exe");
    EXPECT_EQ(RunToExit(), 0u);
    ASSERT_EQ(stand_in::Recorded().shellRequests.size(), 1u);
    requests.push_back(stand_in::Recorded().shellRequests[0]);
  }
  EXPECT_EQ(requests[0].parameters, requests[1].parameters);
  EXPECT_EQ(requests[0].parameters, "-game cstrike -appid 240 a b c");
}

TEST(RunLauncherFailureTest, WithoutMemoryForATextNoRequestIsMadeAndTheExitCodeIsZero) {
  stand_in::Reset("run-css alpha beta", "C:\\Play\\run-css.exe");
  // A grant far above what the launcher needs makes this a counting run; the count survives Disarm
  // and sets the loop's bound.
  failing_malloc::FailAfter(1000);
  EXPECT_EQ(RunToExit(), 0u);
  failing_malloc::Disarm();
  const int allocations = failing_malloc::Calls();
  // With a count of zero the loop below would not run and the test would pass without checking
  // anything.
  ASSERT_GT(allocations, 0) << "the launcher's allocations pass through the wrapper";

  // Makes each allocation in turn the first to fail: a count of 3 would give runs with 0, 1 and 2
  // granted.
  for (int granted = 0; granted < allocations; ++granted) {
    SCOPED_TRACE("allocations granted: " + std::to_string(granted));
    stand_in::Reset("run-css alpha beta", "C:\\Play\\run-css.exe");
    // Armed after Reset and disarmed before the expectations, so that the failures fall on the
    // launcher's run and not on the test's own work.
    failing_malloc::FailAfter(granted);
    const unsigned int exitCode = RunToExit();
    failing_malloc::Disarm();
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(stand_in::Recorded().shellRequests.empty())
        << "a request without all of its texts would be the wrong one";
    EXPECT_EQ(stand_in::Recorded().calls.back(), "ExitProcess");
  }
}

}  // namespace
