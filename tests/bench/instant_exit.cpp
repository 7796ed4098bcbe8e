// Stands in for hl2.exe when launches are timed: ends at once, without even
// the C runtime's start-up, so that the time measured is the launcher's own.
#include <windows.h>

extern "C" void __stdcall InstantExit() { ExitProcess(0); }
