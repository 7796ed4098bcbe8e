#include "stamp_command.h"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "picture.h"
#include "settings_rules.h"
#include "stamping.h"

namespace stamp {
namespace {

constexpr std::size_t kLargestSource = 64 << 20;

constexpr const char* kHelp =
    "usage: stamp-launcher SOURCE.exe TARGET.exe [--options TEXT] [--program PATH.exe]\n"
    "                      [--description TEXT] [--maker TEXT] [--version A.B.C.D]\n"
    "                      [--icon PICTURE]\n"
    "       stamp-launcher --show LAUNCHER.exe\n"
    "\n"
    "Copies the launcher SOURCE.exe to TARGET.exe with only the named settings rewritten\n"
    "in place; everything else stays byte for byte as it is.\n"
    "\n"
    "  --options TEXT      the options the program gets before the launcher's arguments\n"
    "                      (1 to 255 characters, no space at either end)\n"
    "  --program PATH.exe  the program to start: its file name, beside the launcher, or\n"
    "                      its path down from the launcher's folder, as bin\\win64\\game.exe\n"
    "                      (up to 63 characters, ending in .exe; hl2.exe as built)\n"
    "  --description TEXT  the version block's FileDescription (up to 60 characters)\n"
    "  --maker TEXT        CompanyName and LegalCopyright (up to 60 characters)\n"
    "  --version A.B.C.D   the file version, four numbers from 0 to 65535\n"
    "  --icon PICTURE      the application icon, made from a PNG (up to 4096 pixels a\n"
    "                      side), an .ico, or a program or DLL with an icon (up to 32 MB)\n"
    "  --show LAUNCHER.exe prints the launcher's settings, one 'key: value' line each:\n"
    "                      program, options, description, maker and version; each value\n"
    "                      given back to its flag makes the same setting again\n"
    "  --help              this text\n"
    "\n"
    "Each value may also follow its flag after '=', as in --options=\"-game tf\".\n"
    "Texts are printable ASCII without \" or \\. Exits with 0 when TARGET.exe is written,\n"
    "and with 2, writing nothing, when anything is wrong.\n"
    "\n"
    "The program of Team Fortress 2 on Steam is tf_win64.exe (tf.exe for 32 bits), of\n"
    "Counter-Strike: Source on Steam cstrike_win64.exe (cstrike.exe); older and\n"
    "standalone builds of these games start hl2.exe.\n";

// A problem worth one line to the user; ends the command with kRefused.
[[noreturn]] void Refuse(const std::string& message) { throw Refusal(message); }

struct Command {
  std::vector<std::string> files;
  Changes changes;
  std::optional<std::string> icon;
  std::optional<std::string> show;
  bool help = false;
};

constexpr std::string_view kSeeHelp = "; see stamp-launcher --help";
constexpr std::string_view kGiveLauncher = "give the path of a launcher such as run-css.exe";

Command ParseArguments(std::span<const std::string_view> arguments) {
  Command command;
  const std::string seeHelp(kSeeHelp);
  std::optional<std::string> version;
  bool changing = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--help" || argument == "-h") {
      command.help = true;
      return command;
    }
    if (argument.size() < 2 || argument.substr(0, 2) != "--") {
      if (!argument.empty() && argument[0] == '-' && argument.size() > 1) {
        Refuse("unknown option " + std::string(argument) + seeHelp);
      }
      if (command.files.size() == 2) {
        Refuse("the word " + Quoted(argument) +
               " comes after SOURCE and TARGET; give only those two files, and put a value "
               "that holds spaces in quotes, as in --options \"-game tf\"");
      }
      command.files.emplace_back(argument);
      continue;
    }
    // --flag VALUE, or --flag=VALUE.
    const std::size_t equals = argument.find('=');
    const std::string_view flag = argument.substr(0, equals);
    std::optional<std::string>* slot = nullptr;
    if (flag == "--options") slot = &command.changes.options;
    if (flag == "--description") slot = &command.changes.description;
    if (flag == "--maker") slot = &command.changes.maker;
    if (flag == "--version") slot = &version;
    if (flag == "--program") slot = &command.changes.program;
    if (flag == "--icon") slot = &command.icon;
    if (flag == "--show") slot = &command.show;
    if (slot == nullptr) {
      Refuse("unknown option " + std::string(flag) + seeHelp);
    }
    if (equals == std::string_view::npos && index + 1 >= arguments.size()) {
      Refuse(std::string(flag) + " needs a value" + seeHelp);
    }
    if (slot->has_value()) {
      Refuse(std::string(flag) + " is given twice; give it once");
    }
    *slot = std::string(equals == std::string_view::npos ? arguments[++index]
                                                         : argument.substr(equals + 1));
    changing = changing || flag != "--show";
  }
  if (command.show) {
    if (!command.files.empty() || changing) {
      Refuse(
          "--show takes the launcher to show and nothing else; give stamp-launcher --show "
          "LAUNCHER.exe");
    }
    if (command.show->empty()) Refuse("--show is empty; " + std::string(kGiveLauncher));
    return command;
  }
  if (command.files.size() != 2) {
    Refuse("give SOURCE.exe and TARGET.exe" + seeHelp);
  }
  if (command.files[0].empty()) Refuse("SOURCE is empty; " + std::string(kGiveLauncher));
  if (command.files[1].empty()) {
    Refuse("TARGET is empty; give the path of the launcher to write, such as run-tf2.exe");
  }
  if (command.icon && command.icon->empty()) {
    Refuse("--icon is empty; give a PNG, an .ico, or a program or DLL that has an icon");
  }
  if (version) command.changes.version = ParseFileVersion("--version", *version);
  return command;
}

Bytes ReadLauncherFile(const std::string& path) {
  return ReadWholeFile(path, kLargestSource,
                       "is far too large for a launcher; " + std::string(kGiveLauncher),
                       kGiveLauncher);
}

// The settings of a launcher, a "key: value" line each in the order of the
// usage line's flags.
std::string ShowLauncher(const std::string& path) {
  const LauncherSettings settings = SettingsOf(ReadLauncher(ReadLauncherFile(path), path));
  return "program: " + settings.program + "\noptions: " + settings.options +
         "\ndescription: " + settings.description + "\nmaker: " + settings.maker +
         "\nversion: " + settings.version + "\n";
}

int Run(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err) {
  Command command = ParseArguments(arguments);
  if (command.help) {
    WriteText(out, kHelp);
    return kDone;
  }
  if (command.show) {
    WriteText(out, ShowLauncher(*command.show));
    return kDone;
  }
  const std::string& source = command.files[0];
  const std::string& target = command.files[1];
  const Bytes image = ReadLauncherFile(source);
  if (command.icon) {
    command.changes.icon = Picture{
        *command.icon,
        ReadWholeFile(*command.icon, kLargestPictureFile,
                      "is larger than 32 MB; stamp-launcher takes pictures of at most 32 MB",
                      "give a PNG, an .ico, or a program or DLL that has an icon"),
        std::nullopt};
  }
  if (target == source || SameFile(source, target)) {
    Refuse(target + ": is SOURCE itself; give another TARGET, SOURCE is never changed");
  }
  CheckTargetReplaceable(target);
  const Bytes stamped = StampLauncher(image, source, command.changes);
  WriteTarget(target, stamped);
  if (const auto warning = InstallerWarning(target)) {
    WriteText(err, "stamp-launcher: warning: " + *warning + "\n");
  }
  return kDone;
}

}  // namespace

int RunStampCommand(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err) {
  try {
    return Run(arguments, out, err);
  } catch (const Refusal& refusal) {
    WriteText(err, "stamp-launcher: " + std::string(refusal.what()) + "\n");
  } catch (const std::bad_alloc&) {
    WriteText(err, "stamp-launcher: out of memory\n");
  }
  return kRefused;
}

}  // namespace stamp
