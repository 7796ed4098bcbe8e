#include "steam_games.h"

#include "ascii_text.h"

namespace stamp {
namespace {

constexpr SteamGame kSteamGames[] = {
    {"css-steam", "Run CSS", "cstrike_win64.exe", "cstrike.exe", "-steam -game cstrike"},
    {"tf2-steam", "Run TF2", "tf_win64.exe", "tf.exe", "-steam -game tf"},
};

// The next word of options from index on, moving index past it: apart by
// spaces, a quoted part with its spaces within one word; empty at the end.
std::string_view NextWord(std::string_view options, std::size_t& index) {
  while (index < options.size() && options[index] == ' ') ++index;
  const std::size_t start = index;
  bool quoted = false;
  while (index < options.size() && (quoted || options[index] != ' ')) {
    if (options[index] == '"') quoted = !quoted;
    ++index;
  }
  return options.substr(start, index - start);
}

}  // namespace

std::span<const SteamGame> SteamGames() { return kSteamGames; }

const SteamGame* SteamGameOf(std::string_view program) {
  for (const SteamGame& game : kSteamGames) {
    if (SameIgnoringAsciiCase(program, game.program) ||
        SameIgnoringAsciiCase(program, game.program32)) {
      return &game;
    }
  }
  return nullptr;
}

std::optional<std::string> SteamOptionsFor(std::string_view newProgram, std::string_view oldProgram,
                                           std::string_view oldOptions) {
  const SteamGame* game = SteamGameOf(newProgram);
  if (game == nullptr || SameIgnoringAsciiCase(newProgram, oldProgram)) return std::nullopt;
  std::string options(game->options);
  std::size_t index = 0;
  for (std::string_view word = NextWord(oldOptions, index); !word.empty();) {
    std::string_view next = NextWord(oldOptions, index);
    // -game and -appid name the game, with the value after them; the
    // table's options name it anew.
    if (word == "-game" || word == "-appid") {
      if (!next.empty() && next[0] != '-' && next[0] != '+') next = NextWord(oldOptions, index);
    } else if (word != "-steam") {
      options += ' ';
      options += word;
    }
    word = next;
  }
  return options;
}

}  // namespace stamp
