// Host stand-in for the few kernel32 and user32 calls that the launcher makes,
// declared as the launcher uses them. The tests script their answers and
// record their calls (stand_in.h).
#pragma once

#include <cstdint>

#define WINAPI

using BOOL = int;
using UINT = unsigned int;
using INT = int;
using DWORD = std::uint32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using HWND = void*;
using HINSTANCE = void*;
using HMODULE = void*;

inline constexpr INT SW_SHOWNORMAL = 1;

LPSTR GetCommandLineA();
DWORD GetModuleFileNameA(HMODULE module, LPSTR room, DWORD size);
LPSTR CharNextA(LPCSTR position);
BOOL SetCurrentDirectoryA(LPCSTR folder);
[[noreturn]] void ExitProcess(UINT exitCode);
