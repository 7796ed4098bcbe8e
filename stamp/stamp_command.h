// The stamp-launcher command: copies a finished launcher with only the named
// slots rewritten.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "bytes.h"
#include "messages.h"

namespace stamp {

// Exit codes: 0 done (perhaps with a warning), 1 a launcher that --verify
// finds not genuine, 2 bad usage or input; as cmp and diff exit.
inline constexpr int kDone = 0;
inline constexpr int kNotGenuine = 1;
inline constexpr int kRefused = 2;

// Runs the command with the arguments after the program name, speaking the
// user's language unless --lang names another. Prints the help, --show's
// settings and --verify's verdict to out, and any problem or warning as one
// line to err. Leaves TARGET complete or untouched, and never changes
// SOURCE. built is the launcher that the build made, which genuine ones are
// compared with.
int RunStampCommand(std::span<const std::string_view> arguments, Language userLanguage,
                    ByteView built, std::FILE* out, std::FILE* err);

}  // namespace stamp
