// The options that a launcher gets when its program becomes a Steam game's
// program without options being given: Steam's own, with the old options'
// ways to start kept and the words that named the game dropped.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "steam_games.h"

namespace {

// A change of program with the options expected for it. An empty optional means that no options
// are proposed, which differs from proposing an empty text.
struct SteamOptionsCase {
  std::string name;
  // Three neighbouring strings of one type: swapping them in a row still compiles, so keep to the
  // order new program, old program, old options.
  std::string newProgram, oldProgram, oldOptions;
  std::optional<std::string> options;
};

class SteamOptionsTest : public testing::TestWithParam<SteamOptionsCase> {};

TEST_P(SteamOptionsTest, GivesSteamsOptionsKeepingTheWaysToStart) {
  const SteamOptionsCase& c = GetParam();
  EXPECT_EQ(stamp::SteamOptionsFor(c.newProgram, c.oldProgram, c.oldOptions), c.options);
}

// In KeepsTheWayToStart, -game and -appid go together with their values, the new game's options
// come first, and -windowed -noborder follow in their old order. In the valueless row -novid
// begins with a dash, so it is not taken as the value of -appid and stays. Spaces inside quotes
// survive, while a run of them between words shrinks to one. The rows without a result cover the
// same program in another case, a program that is not known, and one given with a folder.
INSTANTIATE_TEST_SUITE_P(
    Programs, SteamOptionsTest,
    testing::Values(SteamOptionsCase{"FromRunCss", "cstrike_win64.exe", "hl2.exe",
                                     "-game cstrike -appid 240", "-steam -game cstrike"},
                    SteamOptionsCase{"ThirtyTwoBitInAnyCase", "CStrike.EXE", "hl2.exe",
                                     "-game cstrike -appid 240", "-steam -game cstrike"},
                    SteamOptionsCase{"KeepsTheWayToStart", "cstrike_win64.exe", "hl2.exe",
                                     "-game cstrike -appid 240 -windowed -noborder",
                                     "-steam -game cstrike -windowed -noborder"},
                    SteamOptionsCase{"OtherGameNamedAnew", "tf_win64.exe", "cstrike_win64.exe",
                                     "-steam -game cstrike -fullscreen +map de_dust2",
                                     "-steam -game tf -fullscreen +map de_dust2"},
                    SteamOptionsCase{"QuotedWordKeptWhole", "tf.exe", "hl2.exe",
                                     "-game tf +name \"Big  Bob\"  -novid",
                                     "-steam -game tf +name \"Big  Bob\" -novid"},
                    SteamOptionsCase{"AValuelessGameDropsAloneNotTheNextFlag", "tf.exe", "hl2.exe",
                                     "-appid -novid -game", "-steam -game tf -novid"},
                    SteamOptionsCase{"NoOptions", "tf_win64.exe", "hl2.exe", "", "-steam -game tf"},
                    SteamOptionsCase{"SameProgramKeepsItsOptions", "TF_WIN64.exe", "tf_win64.exe",
                                     "-game tf", std::nullopt},
                    SteamOptionsCase{"UnknownProgram", "left4dead2.exe", "hl2.exe", "-game cstrike",
                                     std::nullopt},
                    SteamOptionsCase{"InAFolderIsNotSteams", "bin\\cstrike_win64.exe", "hl2.exe",
                                     "", std::nullopt}),
    CaseName<SteamOptionsCase>);

// Checks each entry of the table itself, so a game added later is covered without a new row here.
TEST(SteamGamesTest, EveryOptionsBeginWithSteam) {
  for (const stamp::SteamGame& game : stamp::SteamGames()) {
    // Seven characters take in the space after -steam, so the flag must be a whole word with more
    // options behind it.
    EXPECT_EQ(std::string(game.options).substr(0, 7), "-steam ") << game.program;
    // Compares addresses: the lookup must return the table's own entry and not a copy, and both
    // program names must lead to it. Two games sharing a program name would fail here, since one
    // lookup cannot give both entries.
    EXPECT_EQ(stamp::SteamGameOf(game.program), &game);
    EXPECT_EQ(stamp::SteamGameOf(game.program32), &game);
  }
}

}  // namespace
