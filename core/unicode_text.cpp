#include "unicode_text.h"

#include <algorithm>

namespace stamp {
namespace {

bool IsSurrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

bool IsControl(char32_t value) { return value < 0x20 || (value >= 0x7F && value <= 0x9F); }

constexpr char32_t kReplacement = 0xFFFD;

// Whether Printable shows the character, or the byte that begins none, as an
// escape.
bool ShownAsEscape(const Utf8Step& step) {
  return step.fault != TextFault::kNone || IsControl(step.character) ||
         IsInvisibleCharacter(step.character);
}

// Appends an escape: a backslash, kind ('u' or 'x') and the value in braces,
// in at least digits upper-case hex digits.
void AppendEscape(std::string& out, char kind, char32_t value, unsigned digits) {
  while (digits < 8 && value >> 4 * digits != 0) ++digits;
  out += '\\';
  out += kind;
  out += '{';
  while (digits-- > 0) out += "0123456789ABCDEF"[value >> 4 * digits & 15];
  out += '}';
}

}  // namespace

void AppendUtf8(std::string& out, char32_t value) {
  if (value < 0x80) {
    out.push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out.push_back(static_cast<char>(0xC0 | value >> 6));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | value >> 12));
    out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | value >> 18));
    out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

Utf8Step StepUtf8(std::string_view text) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {TextFault::kNone, first, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // The range of the second byte, which keeps out overlong forms and code
  // points above U+10FFFF; surrogates (ED A0 to ED BF) are let through and
  // told apart by their value.
  unsigned char low = 0x80, high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    value = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    value = first & 0x0F;
    if (first == 0xE0) low = 0xA0;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    value = first & 0x07;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t at = 1; at < length; ++at) {
    const unsigned char next = byte(at);
    if (next < (at == 1 ? low : 0x80) || next > (at == 1 ? high : 0xBF)) return {};
    value = value << 6 | (next & 0x3F);
  }
  return {IsSurrogate(value) ? TextFault::kLoneSurrogate : TextFault::kNone, value, length};
}

TextCheck CheckUtf8(std::string_view text, bool hidden) {
  TextCheck check;
  while (!text.empty()) {
    const Utf8Step step = StepUtf8(text);
    if (step.fault == TextFault::kNotUtf8) return {TextFault::kNotUtf8, 0, 0};
    if (step.fault == TextFault::kLoneSurrogate) return {step.fault, step.character, 0};
    if (hidden && IsControl(step.character)) return {TextFault::kControl, step.character, 0};
    if (hidden && IsInvisibleCharacter(step.character)) {
      return {TextFault::kInvisible, step.character, 0};
    }
    check.utf16Length += step.character >= 0x10000 ? 2 : 1;
    text.remove_prefix(step.length);
  }
  return check;
}

std::optional<std::u16string> Utf16Of(std::string_view text) {
  std::u16string units;
  while (!text.empty()) {
    const Utf8Step step = StepUtf8(text);
    if (step.fault != TextFault::kNone) return std::nullopt;
    if (step.character >= 0x10000) {
      const char32_t above = step.character - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 | above >> 10));
      units.push_back(static_cast<char16_t>(0xDC00 | (above & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(step.character));
    }
    text.remove_prefix(step.length);
  }
  return units;
}

std::string Utf8Of(std::u16string_view text, bool replaceLone) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    char32_t value = text[at];
    const bool high = value >= 0xD800 && value <= 0xDBFF;
    if (high && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10 | (text[at + 1] - 0xDC00));
      ++at;
    } else if (IsSurrogate(value) && replaceLone) {
      value = kReplacement;
    }
    AppendUtf8(out, value);
  }
  return out;
}

std::string Printable(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const Utf8Step step = StepUtf8(text);
    if (step.fault == TextFault::kNotUtf8) {
      AppendEscape(out, 'x', static_cast<unsigned char>(text[0]), 2);
    } else if (ShownAsEscape(step)) {
      AppendEscape(out, 'u', step.character, 4);
    } else if (step.character == '\\') {
      // A run of backslashes stays as it is, as in a program's path or a
      // network path, unless what follows would read as an escape: then
      // each is doubled, as Windows' command line doubles those before a
      // quote.
      const std::size_t run = std::min(text.find_first_not_of('\\'), text.size());
      const std::string_view next = text.substr(run);
      const bool beforeEscape = next.starts_with("u{") || next.starts_with("x{") ||
                                (!next.empty() && ShownAsEscape(StepUtf8(next)));
      out.append(beforeEscape ? 2 * run : run, '\\');
      text.remove_prefix(run);
      continue;
    } else {
      AppendUtf8(out, step.character);
    }
    text.remove_prefix(step.length);
  }
  return out;
}

}  // namespace stamp
