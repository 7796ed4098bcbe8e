// The parts of a path as Windows takes them, where '/' and '\\' both
// separate folders.
#pragma once

#include <string_view>

namespace stamp {

// What follows the path's last '/' or '\\': the whole path when it has
// neither, and nothing when it ends in one.
constexpr std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace stamp
