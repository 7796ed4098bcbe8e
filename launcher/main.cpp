// The process's entry point. No C runtime start-up runs before it: the
// launcher reads its own command line and needs nothing that start-up
// prepares, and msvcrt.dll, whose malloc and free it uses, initialises itself
// when the system loads it.
#include "launch_sequence.h"

extern "C" [[noreturn]] void __stdcall LauncherEntry() { RunLauncher(); }
