// The case of ASCII letters, the same in every locale. std::tolower follows
// the C locale: in Turkish, 'I' does not lower to 'i', so a file name such as
// "SETUP.EXE" would not match "setup.exe" there.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace stamp {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The text with A to Z lowered and every other byte as it is.
inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
  return lower;
}

// Whether two texts are the same when A to Z are taken as a to z.
constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Whether the text ends with ending, A to Z taken as a to z.
constexpr bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() &&
         SameIgnoringAsciiCase(text.substr(text.size() - ending.size()), ending);
}

}  // namespace stamp
