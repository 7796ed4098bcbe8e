// Runs a program in a console of its own and prints what that console shows,
// so that a test can see the characters a user would read there.
//
//   console_reader PROGRAM [ARGUMENT...]
//     Makes a screen buffer in its console (one without a window if it has
//     none), wide enough that no line wraps, and starts PROGRAM with the
//     ARGUMENTs, that console's input and the buffer as its standard input,
//     output and error. When the program has ended, prints the buffer's rows
//     in UTF-8, a line each, without their trailing spaces and without the
//     empty rows at the end, and ends with the program's exit code. Its own
//     failures end it with 99 and a line on the standard error.
#include <windows.h>

#include <string>

#include "quoted_argument.h"

namespace {

constexpr int kFailed = 99;
// Wider than any line of the messages, so that the rows are their lines.
constexpr SHORT kColumns = 500;

constexpr const wchar_t* kInConsole = L"--in-console";

// The standard output and error as the reader was started with them.
HANDLE output = INVALID_HANDLE_VALUE;
HANDLE errorOutput = INVALID_HANDLE_VALUE;

int Fail(const char* what) {
  const std::string line =
      std::string("console_reader: ") + what + " (error " + std::to_string(GetLastError()) + ")\n";
  DWORD written = 0;
  WriteFile(errorOutput, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return kFailed;
}

std::string Utf8Of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

HANDLE OpenInheritable(const wchar_t* name) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

// The rows of the screen buffer, without trailing spaces or empty rows.
std::string ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return {};
  std::string text;
  std::string pendingRows;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()),
                                     COORD{0, y}, &read)) {
      break;
    }
    std::wstring shown(row.data(), read);
    shown.erase(shown.find_last_not_of(L' ') + 1);
    pendingRows += Utf8Of(shown) + "\n";
    if (!shown.empty()) {
      text += pendingRows;
      pendingRows.clear();
    }
  }
  return text;
}

// Starts a program and waits for its end; gives its exit code, or kFailed.
int RunAndWait(const wchar_t* application, std::wstring commandLine, STARTUPINFOW& startup,
               DWORD flags) {
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      nullptr, &startup, &process)) {
    return Fail("cannot start the program");
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, kFailed);
    return Fail("the program did not end within a minute");
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

// Without a console of its own, as under Wine started with pipes for its
// standard handles, the reader runs itself again with CREATE_NO_WINDOW,
// which gives the new process a console without a window (Wine's conhost
// without a display: AllocConsole and CREATE_NEW_CONSOLE want a window, and
// their console's handles are dead). The output handles go along.
int RunInConsole(int argc, wchar_t** argv) {
  wchar_t self[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) return Fail("cannot name itself");
  std::wstring commandLine = Quoted(self) + L" " + kInConsole;
  for (int index = 1; index < argc; ++index) commandLine += L" " + Quoted(argv[index]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  const HANDLE process = GetCurrentProcess();
  DuplicateHandle(process, output, process, &startup.hStdOutput, 0, TRUE, DUPLICATE_SAME_ACCESS);
  DuplicateHandle(process, errorOutput, process, &startup.hStdError, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return RunAndWait(self, commandLine, startup, CREATE_NO_WINDOW);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  errorOutput = GetStdHandle(STD_ERROR_HANDLE);
  const bool startedInConsole = argc > 1 && std::wstring(argv[1]) == kInConsole;
  if (startedInConsole) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    SetLastError(0);
    return Fail("give the program to run");
  }
  const HANDLE keyboard = OpenInheritable(L"CONIN$");
  const HANDLE console = OpenInheritable(L"CONOUT$");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (keyboard == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
    if (startedInConsole) return Fail("has no console even when started with one");
    return RunInConsole(argc, argv);
  }
  // A buffer of its own, so that only the program's output is read.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
    return Fail("cannot make a screen buffer");
  }
  if (!SetConsoleScreenBufferSize(screen, COORD{kColumns, info.dwSize.Y})) {
    return Fail("cannot widen the screen buffer");
  }

  std::wstring commandLine = Quoted(argv[1]);
  for (int index = 2; index < argc; ++index) commandLine += L" " + Quoted(argv[index]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = keyboard;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  const int exitCode = RunAndWait(argv[1], commandLine, startup, 0);
  if (exitCode == kFailed) return kFailed;

  const std::string text = ScreenText(screen);
  DWORD written = 0;
  if (!WriteFile(output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
    return Fail("cannot write what the console shows");
  }
  return exitCode;
}
