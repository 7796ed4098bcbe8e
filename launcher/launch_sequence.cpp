#include "launch_sequence.h"

#include <windows.h>
// The shell's declarations build on those of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr char kBackslash = '\\';
constexpr char kArgumentSeparator = ' ';

Text Concatenate(std::string_view first, std::string_view second) {
  Text joined = AllocateText(first.size() + second.size());
  if (joined) {
    // Copied without string_view::copy, whose range check would bring the
    // exception machinery into the executable.
    std::copy_n(first.data(), first.size(), joined.get());
    std::copy_n(second.data(), second.size(), joined.get() + first.size());
  }
  return joined;
}

}  // namespace

Text GetLauncherFolder() {
  const Text path = GetArgument(0);
  if (!path) {
    return nullptr;
  }
  // Stepping by characters keeps the second byte of a double-byte character
  // from being taken for a backslash.
  const char* folderEnd = path.get();
  for (const char* position = path.get(); *position != '\0'; position = CharNextA(position)) {
    if (*position == kBackslash) {
      folderEnd = position + 1;
    }
  }
  return Concatenate({path.get(), static_cast<std::size_t>(folderEnd - path.get())}, {});
}

Text JoinForwardedArguments() {
  // One walk over the command line, so that the time per byte stays flat
  // however many arguments there are.
  const char* position = SkipToToken(GetCommandLineA());
  WalkToken(position, nullptr);  // the program name, which is not forwarded
  // Every forwarded argument follows at least one byte that the reader drops
  // (the separator before it), and none is longer than the bytes it is read
  // from, so the rest of the line is room enough for the joined text, and the
  // terminating zero's byte for the separator written before the empty token
  // that ends the walk.
  Text joined = AllocateText(std::strlen(position));
  if (!joined) {
    return joined;
  }
  std::size_t length = 0;
  for (;;) {
    position = SkipToToken(position);
    joined[length] = kArgumentSeparator;
    const std::size_t tokenLength = WalkToken(position, joined.get() + length + 1);
    if (tokenLength == 0) {
      joined[length] = '\0';
      return joined;
    }
    length += 1 + tokenLength;
  }
}

void RunLauncher() {
  {
    // Without a text the request would carry the wrong folder or parameters,
    // so a text that cannot be had ends the launch without a request.
    const Text folder = GetLauncherFolder();
    if (folder) {
      SetCurrentDirectoryA(folder.get());
      const Text forwarded = JoinForwardedArguments();
      const Text parameters = forwarded ? Concatenate(LaunchOptions, forwarded.get()) : nullptr;
      if (parameters) {
        ShellExecuteA(nullptr, "open", LaunchProgram, parameters.get(), nullptr, SW_SHOWNORMAL);
      }
    }
  }
  ExitProcess(0);
}
