// Starts a program with arguments that a wide command line can hold and the
// Linux side of Wine cannot give: a lone UTF-16 surrogate.
//
//   wide_arguments PROGRAM [ARGUMENT...]
//     Starts PROGRAM with the ARGUMENTs, each {U+XXXX} in them (four hex
//     digits) made the one UTF-16 code unit XXXX, quoted as
//     CommandLineToArgvW reads them back, with the same standard input,
//     output and error, and ends with its exit code. Its own failures end it
//     with 99 and a line on the standard error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "quoted_argument.h"

namespace {

constexpr int kFailed = 99;

int Fail(const char* what) {
  std::fprintf(stderr, "wide_arguments: %s (error %lu)\n", what, GetLastError());
  return kFailed;
}

// The argument with each {U+XXXX} made its code unit.
std::wstring Unescaped(const wchar_t* argument) {
  std::wstring text(argument);
  for (std::size_t at = text.find(L"{U+"); at != std::wstring::npos; at = text.find(L"{U+", at)) {
    if (at + 8 > text.size() || text[at + 7] != L'}') {
      ++at;
      continue;
    }
    const unsigned long unit = std::wcstoul(text.substr(at + 3, 4).c_str(), nullptr, 16);
    text.replace(at, 8, 1, static_cast<wchar_t>(unit));
    ++at;
  }
  return text;
}

HANDLE Inheritable(DWORD which) {
  HANDLE copy = nullptr;
  const HANDLE process = GetCurrentProcess();
  DuplicateHandle(process, GetStdHandle(which), process, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    SetLastError(0);
    return Fail("give the program to run");
  }
  std::wstring commandLine = Quoted(argv[1]);
  for (int index = 2; index < argc; ++index) commandLine += L" " + Quoted(Unescaped(argv[index]));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = Inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Fail("cannot start the program");
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, kFailed);
    return Fail("the program did not end within a minute");
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  return static_cast<int>(exitCode);
}
