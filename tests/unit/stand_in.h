// Scripts what the stand-in Windows calls answer and records how the
// launcher called them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stand_in {

enum class CodePage {
  kSingleByte,  // every character is one byte, as in code page 1252
  kShiftJis,    // code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC
};

struct ShellRequest {
  const void* owner;
  std::optional<std::string> verb;
  std::optional<std::string> file;
  std::optional<std::string> parameters;
  std::optional<std::string> folder;
  int show;
};

// Thrown by the stand-in ExitProcess, which must not return.
struct ProcessExited {
  unsigned int exitCode;
};

struct Record {
  std::vector<std::string> calls;  // names of the calls, in order
  int commandLineReads = 0;
  std::vector<std::optional<std::string>> currentFolders;
  std::vector<ShellRequest> shellRequests;
  std::optional<unsigned int> exitCode;
};

// Starts a fresh script: the raw command line (held in a buffer of exactly
// its size, so that a read past its end byte is caught), the module path and
// the code page that CharNextA follows.
void Reset(const std::string& commandLine, const std::string& modulePath,
           CodePage codePage = CodePage::kSingleByte);

// Replaces the command line without clearing the record.
void SetCommandLine(const std::string& commandLine);

// Makes SetCurrentDirectoryA report failure.
void FailFolderChange();

const Record& Recorded();

// Forgets the calls recorded so far, keeping the script.
void ClearRecord();

}  // namespace stand_in
