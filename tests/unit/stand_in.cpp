/*
 * Answers the launcher's Windows calls from one script shared by the whole process and notes most
 * of them in that script's record. A test first calls Reset, then runs launcher code, then
 * inspects Recorded. Until a command line has been set, GetCommandLineA returns null. CharNextA
 * consults the code page but leaves no trace in the record.
 */
#include "stand_in.h"

#include <windows.h>
// As on Windows, the shell's declarations come after windows.h.
#include <shellapi.h>

#include <cstring>
#include <memory>

namespace {

struct Script {
  // Owns the buffer that GetCommandLineA hands out; that pointer is valid until the next
  // SetCommandLine or Reset.
  std::unique_ptr<char[]> commandLine;
  std::string modulePath;
  stand_in::CodePage codePage = stand_in::CodePage::kSingleByte;
  bool folderChangeFails = false;
  stand_in::Record record;
};

Script script;

// Takes a copy because the caller's buffer may be gone when the test looks, and keeps a null
// pointer distinct from an empty text.
std::optional<std::string> Copy(LPCSTR text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

namespace stand_in {

void SetCommandLine(const std::string& commandLine) {
  script.commandLine = std::make_unique<char[]>(commandLine.size() + 1);
  std::memcpy(script.commandLine.get(), commandLine.c_str(), commandLine.size() + 1);
}

void Reset(const std::string& commandLine, const std::string& modulePath, CodePage codePage) {
  // Must come first: it drops the old record and any scripted folder failure, and would also wipe
  // a command line set before it.
  script = Script{};
  SetCommandLine(commandLine);
  script.modulePath = modulePath;
  script.codePage = codePage;
}

void FailFolderChange() { script.folderChangeFails = true; }

// Refers to the live record, so later calls show through the same reference and Reset or
// ClearRecord empties it.
const Record& Recorded() { return script.record; }

void ClearRecord() { script.record = Record{}; }

}  // namespace stand_in

LPSTR GetCommandLineA() {
  script.record.calls.push_back("GetCommandLineA");
  ++script.record.commandLineReads;
  return script.commandLine.get();
}

// Behaves as the oldest systems do: a path that fills the room is copied
// without a terminating zero and the full size is reported.
DWORD GetModuleFileNameA(HMODULE module, LPSTR room, DWORD size) {
  script.record.calls.push_back("GetModuleFileNameA");
  // A wrong argument adds an extra entry to the calls, where a test that compares the list will
  // see it.
  if (module != nullptr || size != 261) {
    script.record.calls.push_back("GetModuleFileNameA with unexpected arguments");
  }
  const auto length = static_cast<DWORD>(script.modulePath.size());
  // A path of 260 characters still fits with its zero; one of 261 takes the branch below.
  if (length < size) {
    std::memcpy(room, script.modulePath.c_str(), length + 1);
    return length;
  }
  std::memcpy(room, script.modulePath.data(), size);
  return size;
}

LPSTR CharNextA(LPCSTR position) {
  const auto byte = static_cast<unsigned char>(position[0]);
  // Stays on the terminating zero, so a loop that steps with this call cannot run past the end.
  if (byte == 0) {
    return const_cast<LPSTR>(position);
  }
  // A lead byte directly before the terminating zero counts as one byte; a step of two would jump
  // over the zero.
  const bool doubleByte = script.codePage == stand_in::CodePage::kShiftJis &&
                          IsShiftJisLeadByte(byte) && position[1] != '\0';
  return const_cast<LPSTR>(position + (doubleByte ? 2 : 1));
}

BOOL SetCurrentDirectoryA(LPCSTR folder) {
  script.record.calls.push_back("SetCurrentDirectoryA");
  script.record.currentFolders.push_back(Copy(folder));
  return script.folderChangeFails ? 0 : 1;
}

HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        INT show) {
  script.record.calls.push_back("ShellExecuteA");
  script.record.shellRequests.push_back(
      {owner, Copy(verb), Copy(file), Copy(parameters), Copy(folder), show});
  // The shell's answer for a file that is not found; the launcher ignores it.
  return reinterpret_cast<HINSTANCE>(std::uintptr_t{2});
}

void ExitProcess(UINT exitCode) {
  script.record.calls.push_back("ExitProcess");
  script.record.exitCode = exitCode;
  // Throwing leaves the launcher's code without returning to it, and the test goes on by catching
  // the exception. The call and exit code are recorded beforehand.
  throw stand_in::ProcessExited{exitCode};
}
