// Starts a program with an exact raw command line, as a shortcut or console
// would, and reports its exit code and how long it ran.
//
//   driver COMMAND-LINE-FILE APPLICATION FOLDER SHOW
//     Starts APPLICATION once. An empty APPLICATION leaves the program to be
//     found from the command line; an empty FOLDER keeps the driver's own
//     current folder; SHOW is the show state asked for. Prints
//     "exit CODE MICROSECONDS".
//   driver --wide COMMAND-LINE-FILE APPLICATION FOLDER SHOW
//     The same through the wide calls: the file holds the command line in
//     UTF-8, and APPLICATION and FOLDER are read from the wide command line,
//     so that names the code page cannot hold arrive whole.
//   driver --rounds ROUNDS PAUSE-MS APPLICATION COMMAND-LINE-FILE ...
//     Runs ROUNDS rounds; each round starts every APPLICATION once with its
//     COMMAND-LINE-FILE, beginning one pair further on each round so that no
//     pair always comes first. Pauses PAUSE-MS before each start so that the
//     last program has fully gone. Prints "ROUND PAIR-INDEX CODE MICROSECONDS"
//     for every start.
//
// Command lines are read from files because Wine cannot carry a command line
// of tens of kilobytes through its own arguments. MICROSECONDS runs from the
// start request to the program's end. Ends with 0, or explains and ends
// with 2.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

constexpr std::size_t kCommandLineRoom = 65536;

int Fail(const char* what) {
  std::fprintf(stderr, "driver: %s (error %lu)\n", what, GetLastError());
  return 2;
}

bool ReadCommandLine(const char* path, char* commandLine) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  const std::size_t length = std::fread(commandLine, 1, kCommandLineRoom - 1, file);
  std::fclose(file);
  commandLine[length] = '\0';
  return true;
}

BOOL CreateProcessOf(const char* application, char* commandLine, const char* folder,
                     STARTUPINFOA& startup, PROCESS_INFORMATION& process) {
  return CreateProcessA(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &process);
}

BOOL CreateProcessOf(const wchar_t* application, wchar_t* commandLine, const wchar_t* folder,
                     STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
  return CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder,
                        &startup, &process);
}

template <typename Character>
using StartupInfoOf = std::conditional_t<sizeof(Character) == 1, STARTUPINFOA, STARTUPINFOW>;

// Starts the program and waits for its end; gives 0 or the driver's failure.
template <typename Character>
int StartAndWait(const Character* application, const Character* commandLine,
                 const Character* folder, WORD show, DWORD& exitCode, long long& microseconds) {
  // CreateProcess may write into the command line; keep the original intact.
  static Character writable[kCommandLineRoom];
  const std::size_t length = std::char_traits<Character>::length(commandLine);
  std::char_traits<Character>::copy(writable, commandLine, length + 1);
  StartupInfoOf<Character> startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION process{};
  LARGE_INTEGER frequency, started, ended;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&started);
  if (!CreateProcessOf(application[0] != 0 ? application : nullptr, writable,
                       folder[0] != 0 ? folder : nullptr, startup, process)) {
    return Fail("cannot start the program");
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    return Fail("the program did not end within a minute");
  }
  QueryPerformanceCounter(&ended);
  CloseHandle(process.hThread);
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  microseconds = (ended.QuadPart - started.QuadPart) * 1000000 / frequency.QuadPart;
  return 0;
}

constexpr int kMostPairs = 16;
char commandLines[kMostPairs][kCommandLineRoom];

int Rounds(int argc, char** argv) {
  const int rounds = std::atoi(argv[2]);
  const DWORD pause = static_cast<DWORD>(std::atoi(argv[3]));
  const int pairs = (argc - 4) / 2;
  if (pairs < 1 || pairs > kMostPairs || (argc - 4) % 2 != 0) {
    std::fprintf(stderr, "driver: give one to %d pairs of program and command-line file\n",
                 kMostPairs);
    return 2;
  }
  for (int pair = 0; pair < pairs; ++pair) {
    if (!ReadCommandLine(argv[5 + 2 * pair], commandLines[pair])) {
      return Fail("cannot read a command-line file");
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (int step = 0; step < pairs; ++step) {
      const int pair = (round + step) % pairs;
      Sleep(pause);
      DWORD exitCode = 0;
      long long microseconds = 0;
      if (StartAndWait<char>(argv[4 + 2 * pair], commandLines[pair], "", SW_SHOWNORMAL, exitCode,
                             microseconds) != 0) {
        return 2;
      }
      std::printf("%d %d %lu %lld\n", round, pair, exitCode, microseconds);
    }
  }
  return 0;
}

int Wide(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: driver --wide COMMAND-LINE-FILE APPLICATION FOLDER SHOW\n");
    return 2;
  }
  if (!ReadCommandLine(argv[2], commandLines[0])) {
    return Fail("cannot open the command-line file");
  }
  static wchar_t commandLine[kCommandLineRoom];
  if (commandLines[0][0] != '\0' &&
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, commandLines[0], -1, commandLine,
                          kCommandLineRoom) == 0) {
    return Fail("the command-line file is not UTF-8");
  }
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 6) {
    return Fail("cannot read the wide arguments");
  }
  DWORD exitCode = 0;
  long long microseconds = 0;
  const int failed =
      StartAndWait<wchar_t>(arguments[3], commandLine, arguments[4],
                            static_cast<WORD>(std::atoi(argv[5])), exitCode, microseconds);
  LocalFree(arguments);
  if (failed != 0) {
    return 2;
  }
  std::printf("exit %lu %lld\n", exitCode, microseconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[1], "--rounds") == 0) {
    return Rounds(argc, argv);
  }
  if (argc >= 2 && std::strcmp(argv[1], "--wide") == 0) {
    return Wide(argc, argv);
  }
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: driver COMMAND-LINE-FILE APPLICATION FOLDER SHOW\n"
                 "       driver --wide COMMAND-LINE-FILE APPLICATION FOLDER SHOW\n"
                 "       driver --rounds ROUNDS PAUSE-MS APPLICATION COMMAND-LINE-FILE ...\n");
    return 2;
  }
  if (!ReadCommandLine(argv[1], commandLines[0])) {
    return Fail("cannot open the command-line file");
  }
  DWORD exitCode = 0;
  long long microseconds = 0;
  if (StartAndWait<char>(argv[2], commandLines[0], argv[3], static_cast<WORD>(std::atoi(argv[4])),
                         exitCode, microseconds) != 0) {
    return 2;
  }
  std::printf("exit %lu %lld\n", exitCode, microseconds);
  return 0;
}
