// Programs that run commands or scripts rather than a game. A genuine
// launcher may start one: genuine means that the code is ours, and the
// settings are whatever its maker chose, so the tool and the page warn of
// such a program when a launcher is made and when one is checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "genuine.h"
#include "messages.h"
#include "stamping.h"

namespace stamp {

// The name of the command or script program that a launcher's program is,
// as the list spells it, or nothing for any other: matched by its file name
// as Windows resolves it, with or without a folder, in any case, trailing
// dots and spaces dropped and .exe taken for a name without an extension
// ("cmd", "cmd.exe.", "tools\PowerShell.EXE").
std::optional<std::string> CommandProgramOf(std::string_view program);

// The warning for a launcher that starts such a program, or nothing: it
// starts a program that runs commands, not a game, so start it only if you
// made it yourself.
std::optional<Message> CommandProgramWarning(std::string_view program);

// A launcher's verdict line (VerdictLine) followed, when it is genuine and
// starts such a program, by the warning, in one line; as --verify, a pack's
// verdicts and the page give it.
Message VerdictWithWarning(const Verdict& verdict, std::string_view file,
                           const LauncherSettings& settings);

}  // namespace stamp
