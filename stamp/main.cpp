// stamp-launcher: makes a new launcher from a finished one.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "stamp_command.h"

#ifdef _WIN32
#include <windows.h>

namespace {

// An argument as UTF-8, which the command takes every name in.
std::string Utf8Of(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string text(length > 0 ? static_cast<std::size_t>(length - 1) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

// The wide-character arguments hold every name that Windows allows; the
// ANSI ones only those of the code page, with '?' for the rest.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  for (int index = 1; index < argc; ++index) texts.push_back(Utf8Of(argv[index]));
  const std::vector<std::string_view> arguments(texts.begin(), texts.end());
  return stamp::RunStampCommand(arguments, stdout, stderr);
}
#else
int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return stamp::RunStampCommand(arguments, stdout, stderr);
}
#endif
