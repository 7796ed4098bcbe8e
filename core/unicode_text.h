// Texts in UTF-8, as the tool and the page take them, and in UTF-16, as
// Windows and the version block keep them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stamp {

// What is wrong with a text, if anything: its first character that is not
// UTF-8, half of a surrogate pair, a control character, or an invisible one.
enum class TextFault {
  kNone,
  kNotUtf8,
  kLoneSurrogate,
  kControl,
  kInvisible,
};

// The character at the start of a UTF-8 text, one step of a walk through
// it: its code point and bytes, or kNotUtf8 and one byte for a byte that
// begins no character (a continuation byte, an overlong form, a form cut
// short, above U+10FFFF). A surrogate written as UTF-8 is kLoneSurrogate,
// with its code point.
struct Utf8Step {
  TextFault fault = TextFault::kNotUtf8;
  char32_t character = 0;
  std::size_t length = 1;
};

// The first step through a text that is not empty.
Utf8Step StepUtf8(std::string_view text);

// Appends a code point's UTF-8 bytes; a surrogate's too, which no check
// takes as UTF-8.
void AppendUtf8(std::string& out, char32_t value);

struct TextCheck {
  TextFault fault = TextFault::kNone;
  char32_t character = 0;       // the control or invisible character, or the surrogate
  std::size_t utf16Length = 0;  // in UTF-16 code units, for a text without fault
};

// Walks a UTF-8 text to its first fault. A surrogate written as UTF-8, which is what a lone
// UTF-16 surrogate becomes in Utf8Of, is a lone surrogate; a control
// character (C0, DEL or C1) and an invisible one are faults only when
// hidden is true.
TextCheck CheckUtf8(std::string_view text, bool hidden);

// Whether a character is a format character (such as the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069, U+200E, U+200F, U+061C, the
// soft hyphen, the byte order mark and the tag characters) or a line or
// paragraph separator: one that hides, reorders or breaks what is shown. The
// zero-width non-joiner and joiner (U+200C, U+200D), which emoji and several
// scripts need, are not. The table is made from Unicode's data at build time.
bool IsInvisibleCharacter(char32_t value);

// The UTF-16 code units of a UTF-8 text; nothing for a text that is not
// UTF-8 or holds a surrogate.
std::optional<std::u16string> Utf16Of(std::string_view text);

// UTF-16 as UTF-8. A lone surrogate is written as the three bytes that UTF-8
// would give its code point, which no check takes as UTF-8, so that a text
// read from Windows or the page and checked after its conversion is refused
// as it should be; when replaceLone is true, it becomes U+FFFD instead.
std::string Utf8Of(std::u16string_view text, bool replaceLone = false);

// A text from a file as the terminal and the page show it: one line of UTF-8
// in which nothing is hidden. A control character, invisible character (as
// above) or lone surrogate is shown as \u{XXXX}, its code point in at least
// four upper-case hex digits (an escape sequence begins \u{001B}), and a byte
// that is not UTF-8 as \x{HH}. Backslashes stay as they are, as in a
// program's or a network path, except a run of them before "u{", "x{" or an
// escape, which is doubled: so the shown text reads back to one text alone
// (an odd run before "u{" or "x{" ends in an escape's own backslash). A
// text without any of these is shown as it is.
std::string Printable(std::string_view text);

}  // namespace stamp
