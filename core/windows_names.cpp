#include "windows_names.h"

#include <algorithm>

#include "case_folding.h"

namespace stamp {
namespace {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool SameAsAsciiUpper(std::string_view text, std::string_view upper) {
  return std::equal(text.begin(), text.end(), upper.begin(), upper.end(),
                    [](char a, char b) { return AsciiUpper(a) == b; });
}

// The code point at the start of a UTF-8 text that is not empty, and its
// length; the names folded here have been checked as UTF-8.
char32_t DecodeFirst(std::string_view text, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[0]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  length = std::min(length, text.size());
  char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t next = 1; next < length; ++next) {
    code = (code << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
  }
  return code;
}

char32_t Folded(char32_t code) {
  if (code < 0x80) return code >= 'A' && code <= 'Z' ? code + 32 : code;
  const auto found = std::lower_bound(
      kCaseFoldings.begin(), kCaseFoldings.end(), code,
      [](const CaseFolding& folding, char32_t wanted) { return folding.from < wanted; });
  return found != kCaseFoldings.end() && found->from == code ? found->to : code;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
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
    if (SameAsAsciiUpper(base, device)) return true;
  }
  if (base.size() < 4 || (!SameAsAsciiUpper(base.substr(0, 3), "COM") &&
                          !SameAsAsciiUpper(base.substr(0, 3), "LPT"))) {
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
  return !IsDeviceName(part) && !LooksLikeShortName(part);
}

std::string CaseFolded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  while (!text.empty()) {
    std::size_t length = 1;
    AppendUtf8(folded, Folded(DecodeFirst(text, length)));
    text.remove_prefix(length);
  }
  return folded;
}

bool WindowsNameSet::Add(std::string_view name) {
  const bool folder = !name.empty() && name.back() == '/';
  if (folder) name.remove_suffix(1);
  std::uint32_t parent = 0;
  while (true) {
    const std::size_t slash = name.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view part = name.substr(0, slash);
    std::string key = std::to_string(parent) + '/' + CaseFolded(part);
    const bool wantsFolder = !last || folder;
    const auto [found, added] = nodes_.try_emplace(
        std::move(key), Node{static_cast<std::uint32_t>(nodes_.size() + 1), wantsFolder, last});
    Node& node = found->second;
    if (!added) {
      // A file reached again, as a file or as a folder, or a folder named
      // again by an entry of its own or as a file.
      if (!node.folder || (last && (!folder || node.named))) return false;
      if (last) node.named = true;
    }
    if (last) return true;
    parent = node.id;
    name.remove_prefix(slash + 1);
  }
}

}  // namespace stamp
