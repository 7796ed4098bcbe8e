// Stands in for hl2.exe in the end-to-end tests: records how it was started
// to the file that LAUNCHER_PROBE_RECORD names, then ends.
//
// The record is a run of name, zero byte, value, zero byte; it is written
// under a temporary name and then renamed, so a reader never sees half.
// Every start also adds one byte to the record's name with ".starts", so
// that a second start of the probe shows. Its own path and current folder
// are recorded twice: as the ANSI calls give them, and from the wide calls
// in UTF-8, which hold the names that the code page cannot.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

char record[65536];
std::size_t recordLength = 0;

void Put(const char* name, const char* value) {
  for (const char* text : {name, value}) {
    const std::size_t length = std::strlen(text) + 1;
    if (recordLength + length > sizeof record) {
      return;
    }
    std::memcpy(record + recordLength, text, length);
    recordLength += length;
  }
}

void PutNumber(const char* name, unsigned value) {
  char number[16];
  std::snprintf(number, sizeof number, "%u", value);
  Put(name, number);
}

void PutWide(const char* name, const wchar_t* value) {
  char text[MAX_PATH * 4] = "";
  WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, nullptr, nullptr);
  Put(name, text);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char recordPath[MAX_PATH];
  const DWORD pathLength = GetEnvironmentVariableA("LAUNCHER_PROBE_RECORD", recordPath, MAX_PATH);
  if (pathLength == 0 || pathLength >= MAX_PATH - 8) {
    return 3;
  }

  char startsPath[MAX_PATH];
  std::snprintf(startsPath, sizeof startsPath, "%s.starts", recordPath);
  const HANDLE starts =
      CreateFileA(startsPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (starts != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(starts, "+", 1, &written, nullptr);
    CloseHandle(starts);
  }

  Put("command_line", GetCommandLineA());
  char folder[MAX_PATH * 2] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  Put("current_folder", folder);
  char ownPath[MAX_PATH * 2] = "";
  GetModuleFileNameA(nullptr, ownPath, sizeof ownPath);
  Put("own_path", ownPath);
  wchar_t wideFolder[MAX_PATH * 2] = L"";
  GetCurrentDirectoryW(MAX_PATH * 2, wideFolder);
  PutWide("current_folder_utf8", wideFolder);
  wchar_t wideOwnPath[MAX_PATH * 2] = L"";
  GetModuleFileNameW(nullptr, wideOwnPath, MAX_PATH * 2);
  PutWide("own_path_utf8", wideOwnPath);
  PutNumber("code_page", GetACP());
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  PutNumber("uses_show_window", (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? 1 : 0);
  PutNumber("show_window", startup.wShowWindow);

  char partPath[MAX_PATH];
  std::snprintf(partPath, sizeof partPath, "%s.part", recordPath);
  const HANDLE file = CreateFileA(partPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return 4;
  }
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, record, static_cast<DWORD>(recordLength), &written, nullptr);
  CloseHandle(file);
  if (!wrote || written != recordLength ||
      !MoveFileExA(partPath, recordPath, MOVEFILE_REPLACE_EXISTING)) {
    return 5;
  }
  return 0;
}
