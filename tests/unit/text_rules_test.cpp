// The small rules that names are read by: ASCII case, which must not follow
// the C locale, and the file name of a path, which Windows ends at '/' or
// '\\' alike.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "ascii_text.h"
#include "case_name.h"
#include "command_programs.h"
#include "path_names.h"
#include "settings_rules.h"

namespace {

// Runs a test in a Turkish locale, where std::tolower leaves 'I' as it is
// (it lowers to a dotless i there), and restores the C locale after it.
class TurkishLocale {
 public:
  TurkishLocale() : set_(std::setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr) {}
  ~TurkishLocale() { std::setlocale(LC_ALL, "C"); }
  bool set() const { return set_; }

 private:
  bool set_;
};

struct CaseCase {
  std::string name;
  std::string a, b;
  bool same;
};

class AsciiCaseTest : public testing::TestWithParam<CaseCase> {};

TEST_P(AsciiCaseTest, IsTheSameInATurkishLocale) {
  const TurkishLocale turkish;
  if (!turkish.set()) GTEST_SKIP() << "the tr_TR.UTF-8 locale is missing (./test.sh makes it)";
  const CaseCase& test = GetParam();
  EXPECT_EQ(stamp::SameIgnoringAsciiCase(test.a, test.b), test.same);
  EXPECT_EQ(stamp::SameIgnoringAsciiCase(test.b, test.a), test.same);
  EXPECT_EQ(stamp::AsciiLowered(test.a) == stamp::AsciiLowered(test.b), test.same);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AsciiCaseTest,
    testing::Values(CaseCase{"CapitalI", "MSIEXEC.EXE", "msiexec.exe", true},
                    CaseCase{"EveryLetter", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                             "abcdefghijklmnopqrstuvwxyz", true},
                    CaseCase{"NeighboursOfTheLetters", "@[`{", "`{@[", false},
                    // The Turkish dotted capital and dotless small i are not ASCII.
                    CaseCase{"DottedCapitalI", "\xC4\xB0", "i", false},
                    CaseCase{"DotlessSmallI", "\xC4\xB1", "I", false},
                    CaseCase{"AccentedCapital", "\xC3\x89", "\xC3\xA9", false},
                    CaseCase{"Longer", "README", "readme.txt", false}),
    CaseName<CaseCase>);

TEST(AsciiCaseTest, LowersOnlyAToZ) {
  EXPECT_EQ(stamp::AsciiLowered("README.TR.TXT \xC4\xB0\xC3\x89@[Z]"),
            "readme.tr.txt \xC4\xB0\xC3\x89@[z]");
}

TEST(AsciiCaseTest, NamesAreReadTheSameInATurkishLocale) {
  const TurkishLocale turkish;
  if (!turkish.set()) GTEST_SKIP() << "the tr_TR.UTF-8 locale is missing (./test.sh makes it)";
  EXPECT_TRUE(stamp::EndsWithExe("GAME.EXE"));
  EXPECT_EQ(stamp::CommandProgramOf("C:\\WINDOWS\\SYSTEM32\\MSIEXEC.EXE"),
            std::optional<std::string>("msiexec.exe"));
  EXPECT_EQ(stamp::InstallerWord("INSTALL.EXE"), std::optional<std::string>("install"));
}

struct PathCase {
  std::string name;
  std::string path, fileName;
};

class FileNameOfTest : public testing::TestWithParam<PathCase> {};

TEST_P(FileNameOfTest, IsWhatFollowsTheLastSeparator) {
  EXPECT_EQ(stamp::FileNameOf(GetParam().path), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileNameOfTest,
                         testing::Values(PathCase{"NoSeparator", "run-css.exe", "run-css.exe"},
                                         PathCase{"Slash", "packs/run-css.exe", "run-css.exe"},
                                         PathCase{"Backslash", "C:\\Games\\hl2.exe", "hl2.exe"},
                                         PathCase{"BackslashAfterSlash", "a/b\\c.exe", "c.exe"},
                                         PathCase{"SlashAfterBackslash", "a\\b/c.exe", "c.exe"},
                                         PathCase{"TrailingSlash", "folder/", ""},
                                         PathCase{"TrailingBackslash", "folder\\", ""},
                                         PathCase{"Empty", "", ""},
                                         // A drive's colon is no separator here.
                                         PathCase{"DriveAlone", "C:hl2.exe", "C:hl2.exe"}),
                         CaseName<PathCase>);

}  // namespace
