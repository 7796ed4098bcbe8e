// Which programs the warning of a launcher that runs commands names: a
// program's file name as Windows resolves it, in any case, with trailing
// dots and spaces dropped and .exe taken for a name without an extension.
#include "command_programs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"

namespace {

struct ProgramCase {
  std::string name;
  std::string program;
  std::optional<std::string> known;  // what CommandProgramOf names, if anything
};

class CommandProgramTest : public testing::TestWithParam<ProgramCase> {};

TEST_P(CommandProgramTest, IsNamedAsWindowsResolvesIt) {
  EXPECT_EQ(stamp::CommandProgramOf(GetParam().program), GetParam().known);
  EXPECT_EQ(stamp::CommandProgramWarning(GetParam().program).has_value(),
            GetParam().known.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandProgramTest,
    testing::Values(ProgramCase{"exact", "cmd.exe", "cmd.exe"},
                    ProgramCase{"upper_case", "CMD.EXE", "cmd.exe"},
                    ProgramCase{"mixed_case_in_a_folder", "tools\\PowerShell.Exe",
                                "powershell.exe"},
                    ProgramCase{"after_a_slash", "bin/wscript.exe", "wscript.exe"},
                    ProgramCase{"without_an_extension", "cmd", "cmd.exe"},
                    ProgramCase{"a_trailing_dot", "cmd.exe.", "cmd.exe"},
                    ProgramCase{"trailing_dots_and_spaces", "Cmd.Exe. . ", "cmd.exe"},
                    ProgramCase{"a_dot_without_an_extension", "mshta.", "mshta.exe"},
                    ProgramCase{"a_full_path", "C:\\Windows\\System32\\cmd.exe.", "cmd.exe"},
                    ProgramCase{"a_game", "hl2.exe", std::nullopt},
                    ProgramCase{"another_extension", "cmd.com", std::nullopt},
                    ProgramCase{"a_longer_name", "cmd2.exe", std::nullopt},
                    ProgramCase{"the_name_as_a_folder", "cmd.exe\\game.exe", std::nullopt},
                    ProgramCase{"dots_alone", "...", std::nullopt}),
    CaseName<ProgramCase>);

}  // namespace
