#include "launch_sequence.h"

#include <windows.h>
// The shell's declarations build on those of windows.h.
#include <shellapi.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr char kBackslash = '\\';
constexpr char kArgumentSeparator = ' ';

// Walks every argument after the program name, each preceded by one space.
// Copies them to destination unless it is null; returns the joined length.
// The counting walk and the copying walk are this one routine.
std::size_t WalkForwardedArguments(const char* position, char* destination) {
  position = SkipToToken(position);
  WalkToken(position, nullptr);  // the program name
  std::size_t length = 0;
  for (;;) {
    position = SkipToToken(position);
    const char* start = position;
    const std::size_t tokenLength = WalkToken(position, nullptr);
    if (tokenLength == 0) {
      return length;
    }
    if (destination != nullptr) {
      destination[length] = kArgumentSeparator;
      WalkToken(start, destination + length + 1);
    }
    length += 1 + tokenLength;
  }
}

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
  const char* commandLine = GetCommandLineA();
  Text joined = AllocateText(WalkForwardedArguments(commandLine, nullptr));
  if (joined) {
    WalkForwardedArguments(commandLine, joined.get());
  }
  return joined;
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
        ShellExecuteA(nullptr, "open", "hl2.exe", parameters.get(), nullptr, SW_SHOWNORMAL);
      }
    }
  }
  ExitProcess(0);
}
