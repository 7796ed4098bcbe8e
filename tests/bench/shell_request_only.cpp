// The floor for the launch-time benchmark: a program with no C runtime and
// no command-line reader that makes only the launcher's one request of the
// shell, with the option string and everything after its quoted program
// name. What it costs under Wine for a long command line is the platform's
// share of a launcher's time.
#include <windows.h>
// The shell's declarations build on those of windows.h.
#include <shellapi.h>

namespace {

char parameters[65536];

}  // namespace

extern "C" void __stdcall RequestOnly() {
  const char* rest = GetCommandLineA() + 1;
  while (*rest != '\0' && *rest != '"') {
    ++rest;
  }
  if (*rest != '\0') {
    ++rest;
  }
  char* out = parameters;
  for (const char* option = "-game cstrike -appid 240"; *option != '\0'; ++option) {
    *out++ = *option;
  }
  while (*rest != '\0' && out < parameters + sizeof parameters - 1) {
    *out++ = *rest++;
  }
  *out = '\0';
  ShellExecuteA(nullptr, "open", "hl2.exe", parameters, nullptr, SW_SHOWNORMAL);
  ExitProcess(0);
}
