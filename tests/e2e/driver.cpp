// Starts a program with an exact raw command line, as a shortcut or console
// would, and reports its exit code.
//
//   driver COMMAND-LINE-FILE APPLICATION FOLDER SHOW
//
// The command line is read from a file because Wine cannot carry a command
// line of tens of kilobytes through its own arguments. An empty APPLICATION
// leaves the program to be found from the command line; an empty FOLDER
// keeps the driver's own current folder. SHOW is the show state asked for.
// Prints "exit CODE MICROSECONDS", the time from the start request to the
// program's end, and ends with 0; or explains and ends with 2.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

char commandLine[65536];

int Fail(const char* what) {
  std::fprintf(stderr, "driver: %s (error %lu)\n", what, GetLastError());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: driver COMMAND-LINE-FILE APPLICATION FOLDER SHOW\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    return Fail("cannot open the command-line file");
  }
  const std::size_t length = std::fread(commandLine, 1, sizeof commandLine - 1, file);
  std::fclose(file);
  commandLine[length] = '\0';

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(std::atoi(argv[4]));
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, started, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessA(argv[2][0] != '\0' ? argv[2] : nullptr, commandLine, nullptr, nullptr, FALSE,
                      0, nullptr, argv[3][0] != '\0' ? argv[3] : nullptr, &startup, &process)) {
    return Fail("cannot start the program");
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    return Fail("the program did not end within a minute");
  }
  QueryPerformanceCounter(&ended);
  CloseHandle(process.hThread);
  const long long microseconds = (ended.QuadPart - started.QuadPart) * 1000000 / frequency.QuadPart;
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  std::printf("exit %lu %lld\n", exitCode, microseconds);
  return 0;
}
