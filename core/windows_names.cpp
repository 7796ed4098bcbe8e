#include "windows_names.h"

#include <algorithm>
#include <vector>

#include "ascii_text.h"
#include "case_folding.h"
#include "unicode_text.h"

namespace stamp {
namespace {

char32_t Folded(char32_t code) {
  if (code < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(code)));
  // The last run that starts at or before the code point.
  const auto after =
      std::upper_bound(kCaseFoldings.begin(), kCaseFoldings.end(), code,
                       [](char32_t wanted, const CaseFolding& run) { return wanted < run.first; });
  if (after == kCaseFoldings.begin()) return code;
  const CaseFolding& run = *(after - 1);
  if (code > run.last || (code - run.first) % run.step != 0) return code;
  return static_cast<char32_t>(static_cast<std::int32_t>(code) + run.distance);
}

// Whether a name has the form that Windows gives a long name's short one:
// at most eight characters, the last of them '~' and digits, then at most
// three after a dot. Windows opens the long-named file that has it.
bool LooksLikeShortName(std::string_view part) {
  const std::size_t dot = part.rfind('.');
  const std::string_view base = part.substr(0, dot);
  if (base.size() > 8 || (dot != std::string_view::npos && part.size() - dot - 1 > 3)) return false;
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 == base.size()) return false;
  return std::all_of(base.begin() + static_cast<std::ptrdiff_t>(tilde) + 1, base.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsDeviceName(std::string_view part) {
  std::string_view base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (SameIgnoringAsciiCase(base, device)) return true;
  }
  if (base.size() < 4 || (!SameIgnoringAsciiCase(base.substr(0, 3), "COM") &&
                          !SameIgnoringAsciiCase(base.substr(0, 3), "LPT"))) {
    return false;
  }
  const std::string_view number = base.substr(3);
  // The digits, and the superscripts one, two and three in UTF-8.
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool WindowsKeepsName(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (const char c : part) {
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  if (part.back() == '.' || part.back() == ' ') return false;
  // UTF-16 units: one for each character, two for one past U+FFFF, which
  // UTF-8 writes in four bytes.
  std::size_t units = 0;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80 ? 1 : 0;
    units += byte >= 0xF0 ? 1 : 0;
  }
  return units <= 255 && !IsDeviceName(part) && !LooksLikeShortName(part);
}

std::string CaseFolded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  while (!text.empty()) {
    const Utf8Step step = StepUtf8(text);
    AppendUtf8(folded, Folded(step.character));
    text.remove_prefix(step.length);
  }
  return folded;
}

void WindowsNameSet::Add(std::string_view name) {
  const bool folder = !name.empty() && name.back() == '/';
  if (folder) name.remove_suffix(1);
  added_.push_back({CaseFolded(name), folder});
}

std::optional<std::size_t> WindowsNameSet::FirstClash() const {
  // Sorted with '/' before every other character, a name's twin follows it
  // at once, and so do the names below a file's folder, if any.
  std::vector<std::size_t> order(added_.size());
  for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
  const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::string& x = added_[a].folded;
    const std::string& y = added_[b].folded;
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [&](char p, char q) { return key(p) < key(q); });
  });
  std::optional<std::size_t> first;
  for (std::size_t at = 0; at + 1 < order.size(); ++at) {
    const Added& name = added_[order[at]];
    const std::string& next = added_[order[at + 1]].folded;
    const bool twin = next == name.folded;
    const bool fileTakenForFolder = !name.folder && next.size() > name.folded.size() &&
                                    next[name.folded.size()] == '/' &&
                                    next.compare(0, name.folded.size(), name.folded) == 0;
    if (twin || fileTakenForFolder) {
      const std::size_t later = std::max(order[at], order[at + 1]);
      first = std::min(first.value_or(later), later);
    }
  }
  return first;
}

}  // namespace stamp
