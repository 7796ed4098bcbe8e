// Feeds arbitrary command lines to the reader. The first input byte picks the
// code page (even: single-byte, odd: code page 932); the rest, up to its
// first zero byte, is the command line, held in a buffer that ends at its
// end byte so that AddressSanitizer catches any read past it.
//
// Properties checked on every input:
// - no argument holds a character that begins with a quote byte;
// - every argument up to the count is non-empty, and the one after is empty;
// - the joined forwarded text equals the loop over GetArgument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_line.h"
#include "launch_sequence.h"
#include "stand_in.h"

#include <windows.h>

extern const char LaunchOptions[] = "-game cstrike -appid 240";
extern const char LaunchProgram[] = "hl2.exe";

namespace {

void Require(bool holds, const char* property, const std::string& line) {
  if (holds) {
    return;
  }
  std::fprintf(stderr, "property broken: %s\ncommand line (%zu bytes):", property, line.size());
  for (const char c : line) {
    std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

bool HoldsQuoteCharacter(const char* text) {
  for (const char* position = text; *position != '\0'; position = CharNextA(position)) {
    if (*position == '"') {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto codePage =
      (data[0] & 1) != 0 ? stand_in::CodePage::kShiftJis : stand_in::CodePage::kSingleByte;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::string line(text, strnlen(text, size - 1));
  stand_in::Reset(line, "C:\\Play\\run-css.exe", codePage);

  const int count = CountArguments();
  Require(count >= 0 && static_cast<std::size_t>(count) <= line.size(), "count in range", line);
  std::string looped;
  for (int index = 1; index <= count; ++index) {
    const Text argument = GetArgument(index);
    Require(argument != nullptr, "argument allocated", line);
    Require(argument[0] != '\0', "counted argument is not empty", line);
    Require(!HoldsQuoteCharacter(argument.get()), "no quote in an argument", line);
    looped += ' ';
    looped += argument.get();
  }
  const Text after = GetArgument(count + 1);
  Require(after != nullptr && after[0] == '\0', "argument after the count is empty", line);

  const Text joined = JoinForwardedArguments();
  Require(joined != nullptr && looped == joined.get(), "join equals the loop", line);
  Require(looped.size() <= 2 * line.size(), "joined text bounded by the line", line);
  return 0;
}
