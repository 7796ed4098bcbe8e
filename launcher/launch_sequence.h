// Starts the build's program (hl2.exe unless set otherwise) from the
// launcher's own folder with the build's fixed options followed by the
// launcher's own arguments, then ends the process.
#pragma once

#include <cstddef>

#include "command_line.h"

// Room for the fixed option string: 255 characters and the zero byte.
inline constexpr std::size_t kLaunchOptionsRoom = 256;

// Room for the program's file name: 63 characters and the zero byte.
inline constexpr std::size_t kLaunchProgramRoom = 64;

// The fixed option string of this build, zero-terminated in a slot of
// kLaunchOptionsRoom bytes; each deliverable defines its own.
extern const char LaunchOptions[];

// The file name of the program to start, relative to the launcher's folder,
// zero-terminated in a slot of kLaunchProgramRoom bytes that follows the
// option slot; each deliverable defines its own.
extern const char LaunchProgram[];

// The launcher's own path up to and including its last backslash, or the
// empty text when it has none.
Text GetLauncherFolder();

// All arguments after the program name, each preceded by one space.
Text JoinForwardedArguments();

// Runs the whole launch and ends the process with exit code 0.
[[noreturn]] void RunLauncher();
