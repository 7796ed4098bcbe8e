#include "command_programs.h"

#include "ascii_text.h"
#include "path_names.h"

namespace stamp {
namespace {

// Windows' own programs that run what they are given: command prompts and
// shells, script hosts, HTML applications, DLL entry points, installers and
// registration, scheduled and remote commands, and the loaders of code that
// they name.
constexpr std::string_view kCommandPrograms[] = {
    "cmd.exe",       "powershell.exe",   "powershell_ise.exe",
    "pwsh.exe",      "wscript.exe",      "cscript.exe",
    "mshta.exe",     "rundll32.exe",     "regsvr32.exe",
    "msiexec.exe",   "wmic.exe",         "schtasks.exe",
    "at.exe",        "bash.exe",         "wsl.exe",
    "conhost.exe",   "forfiles.exe",     "certutil.exe",
    "bitsadmin.exe", "msbuild.exe",      "installutil.exe",
    "regasm.exe",    "regsvcs.exe",      "cmstp.exe",
    "explorer.exe",  "wt.exe",           "hh.exe",
    "pcalua.exe",    "scriptrunner.exe", "runas.exe",
};

// The file that Windows starts for a program's file name: Win32 paths drop
// a name's trailing dots and spaces ("cmd.exe." is cmd.exe), and a name
// without an extension is taken as a program, .exe (CreateProcess appends
// it, and the shell tries the program extensions, .exe among them).
std::string ResolvedFileName(std::string_view file) {
  std::string name(file.substr(0, file.find_last_not_of(". ") + 1));
  if (name.find('.') == std::string::npos) name += ".exe";
  return name;
}

}  // namespace

std::optional<std::string> CommandProgramOf(std::string_view program) {
  const std::string file = ResolvedFileName(FileNameOf(program));
  for (const std::string_view known : kCommandPrograms) {
    if (SameIgnoringAsciiCase(file, known)) return std::string(known);
  }
  return std::nullopt;
}

std::optional<Message> CommandProgramWarning(std::string_view program) {
  if (!CommandProgramOf(program)) return std::nullopt;
  return Say(MessageId::kCommandProgram, {Text("program", program)});
}

Message VerdictWithWarning(const Verdict& verdict, std::string_view file,
                           const LauncherSettings& settings) {
  Message line = VerdictLine(verdict, file, settings);
  const auto warning = CommandProgramWarning(settings.program);
  if (!verdict.genuine() || !warning) return line;
  return Say(MessageId::kVerdictWithWarning,
             {Nested("verdict", std::move(line)),
              Nested("warning", Say(MessageId::kWarning, {Nested("warning", *warning)}))});
}

}  // namespace stamp
