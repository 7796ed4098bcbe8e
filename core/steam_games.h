// The Steam games whose programs the project knows: what Steam itself starts
// them with, for the tool's --program, the page's "Choose the game's
// program" and its "Start from" list, which all read this one table.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stamp {

struct SteamGame {
  // The launcher that the page's "Start from" offers for the game, and its
  // description.
  std::string_view launcherName;
  std::string_view description;
  // The program that Steam starts (64-bit), and the 32-bit one beside it.
  std::string_view program;
  std::string_view program32;
  // The options with which Steam starts the game: -steam first, then the
  // game's folder. Without -steam the game runs in insecure mode and joins
  // no VAC-secured server.
  std::string_view options;
};

// Every game of the table, Counter-Strike: Source first.
std::span<const SteamGame> SteamGames();

// The game whose program is named, by its file name alone in any case
// ("TF_WIN64.EXE"); nothing for a program in a folder or any other program.
const SteamGame* SteamGameOf(std::string_view program);

// The options that a launcher whose program changes from oldProgram to
// newProgram gets when no options are given: for a program of the table,
// the game's Steam options followed by the words of the old options that
// start the game in a way of its own (-fullscreen, +map de_dust2, ...),
// that is all but -steam, -game and -appid with their values. Nothing when
// the options stay: a program outside the table, or the same program in
// any case.
std::optional<std::string> SteamOptionsFor(std::string_view newProgram, std::string_view oldProgram,
                                           std::string_view oldOptions);

}  // namespace stamp
