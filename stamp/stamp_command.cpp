#include "stamp_command.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ascii_text.h"
#include "command_programs.h"
#include "files.h"
#include "genuine.h"
#include "launcher_layout.h"
#include "messages.h"
#include "pack.h"
#include "path_names.h"
#include "picture.h"
#include "settings_rules.h"
#include "stamping.h"
#include "steam_games.h"
#include "unicode_text.h"
#include "zip.h"

namespace stamp {
namespace {

// This build's release, as CMake's project() names it.
constexpr const char* kStampLauncherRelease = STAMP_LAUNCHER_RELEASE;

// A problem worth one line to the user; ends the command with kRefused.
[[noreturn]] void RefuseUsage(MessageId id, std::vector<MessageArgument> arguments = {}) {
  Refuse(Say(id, std::move(arguments)));
}

struct Command {
  std::vector<std::string> files;
  Changes changes;
  std::optional<std::string> icon;
  std::optional<std::string> show;
  std::optional<std::string> verify;
  std::optional<std::string> pack;
  std::vector<Language> readmeLanguages;
  // The address for the pack's README where players get the tools.
  std::optional<std::string> link;
  std::optional<std::string> language;
  // --version as given, read into changes once the command is known to stamp.
  std::optional<std::string> version;
  // Whether a flag that changes a slot of TARGET was given.
  bool stamping = false;
  // --replace: TARGET may be an existing launcher, or --pack's an existing
  // pack, which is then replaced.
  bool replace = false;
  bool help = false;
  // --version alone: the tool's own release.
  bool release = false;
};

// The language that --lang asks for, looked for before anything else so
// that every message of the command is in it; or nothing.
std::optional<std::string> LanguageAskedFor(std::span<const std::string_view> arguments) {
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--lang" && index + 1 < arguments.size())
      return std::string(arguments[index + 1]);
    if (argument.substr(0, 7) == "--lang=") return std::string(argument.substr(7));
  }
  return std::nullopt;
}

// A flag that takes a value, and where the value goes.
struct ValueFlag {
  std::string_view name;
  std::optional<std::string>* (*slot)(Command&);
  // Whether the flag changes a slot of the launcher to write, which only
  // stamping SOURCE into TARGET does.
  bool stamps;
};

constexpr ValueFlag kValueFlags[] = {
    {"--options", [](Command& c) { return &c.changes.options; }, true},
    {"--description", [](Command& c) { return &c.changes.description; }, true},
    {"--maker", [](Command& c) { return &c.changes.maker; }, true},
    {"--version", [](Command& c) { return &c.version; }, true},
    {"--program", [](Command& c) { return &c.changes.program; }, true},
    {"--icon", [](Command& c) { return &c.icon; }, true},
    {"--show", [](Command& c) { return &c.show; }, false},
    {"--verify", [](Command& c) { return &c.verify; }, false},
    {"--pack", [](Command& c) { return &c.pack; }, false},
    {"--link", [](Command& c) { return &c.link; }, false},
    {"--lang", [](Command& c) { return &c.language; }, false},
};

// The arguments one at a time, for the flags that take the next one as
// their value.
class ArgumentCursor {
 public:
  explicit ArgumentCursor(std::span<const std::string_view> arguments) : arguments_(arguments) {}
  bool AtEnd() const { return next_ >= arguments_.size(); }
  std::string_view Take() { return arguments_[next_++]; }

  // The value of --flag=VALUE, or else of --flag VALUE, the next argument.
  std::string_view ValueOf(std::string_view flag, std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos) return argument.substr(equals + 1);
    if (AtEnd()) RefuseUsage(MessageId::kNeedsValue, {Text("flag", flag)});
    return Take();
  }

 private:
  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
};

// A word that is a flag: begins with "--", or is "-" and a letter or more.
bool IsFlag(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

void ReadReadme(Command& command, std::string_view flag, std::string_view argument,
                ArgumentCursor& cursor) {
  const std::string_view tag = cursor.ValueOf(flag, argument);
  const std::optional<Language> language = LanguageOfTag(tag);
  if (!language) {
    RefuseUsage(MessageId::kUnknownReadmeLanguage,
                {Text("language", tag), Text("languages", LanguageTags(", "))});
  }
  command.readmeLanguages.push_back(*language);
}

void ReadValueFlag(Command& command, std::string_view flag, std::string_view argument,
                   ArgumentCursor& cursor) {
  const ValueFlag* known = nullptr;
  for (const ValueFlag& each : kValueFlags) {
    if (each.name == flag) known = &each;
  }
  if (known == nullptr) RefuseUsage(MessageId::kUnknownOption, {Text("option", flag)});
  const std::string_view value = cursor.ValueOf(flag, argument);
  std::optional<std::string>& slot = *known->slot(command);
  if (slot.has_value()) RefuseUsage(MessageId::kGivenTwice, {Text("flag", flag)});
  slot = std::string(value);
  command.stamping = command.stamping || known->stamps;
}

// Every word of the command line into the command: the files in their
// order and each flag's value, checked only for what a word alone shows.
Command ReadWords(std::span<const std::string_view> arguments) {
  Command command;
  ArgumentCursor cursor(arguments);
  while (!cursor.AtEnd()) {
    const std::string_view argument = cursor.Take();
    if (argument == "--help" || argument == "-h") {
      command.help = true;
      return command;
    }
    if (argument.substr(0, 2) != "--") {
      if (IsFlag(argument)) RefuseUsage(MessageId::kUnknownOption, {Text("option", argument)});
      command.files.emplace_back(argument);
      continue;
    }
    const std::string_view flag = argument.substr(0, argument.find('='));
    if (argument == "--replace") {
      command.replace = true;
    } else if (flag == "--replace") {
      // --replace=VALUE: the flag takes none.
      RefuseUsage(MessageId::kUnknownOption, {Text("option", argument)});
    } else if (flag == "--readme") {
      ReadReadme(command, flag, argument, cursor);
    } else {
      ReadValueFlag(command, flag, argument, cursor);
    }
  }
  return command;
}

// Refuses an empty path given for name, with what to give instead.
void RefuseEmptyPath(std::string_view path, std::string_view name, MessageId fix) {
  if (path.empty())
    RefuseUsage(MessageId::kNameEmpty, {Text("name", name), Nested("fix", Say(fix))});
}

// --pack PACK.zip LAUNCHER.exe... [--readme LANGUAGE]...
void CheckPackUsage(const Command& command) {
  if (command.files.empty() || command.stamping || command.show || command.verify) {
    RefuseUsage(MessageId::kPackUsage);
  }
  RefuseEmptyPath(*command.pack, "--pack", MessageId::kFixGiveTarget);
  if (command.link) CheckPackLink("--link", *command.link);
  for (const std::string& file : command.files) {
    RefuseEmptyPath(file, "LAUNCHER", MessageId::kFixGiveLauncher);
  }
}

// --show LAUNCHER.exe|PACK.zip, alone.
void CheckShowUsage(const Command& command) {
  if (!command.files.empty() || command.stamping || command.verify || command.replace) {
    RefuseUsage(MessageId::kShowAlone);
  }
  RefuseEmptyPath(*command.show, "--show", MessageId::kFixGiveLauncher);
}

// --verify LAUNCHER.exe|PACK.zip, alone.
void CheckVerifyUsage(const Command& command) {
  if (!command.files.empty() || command.stamping || command.replace) {
    RefuseUsage(MessageId::kVerifyAlone);
  }
  RefuseEmptyPath(*command.verify, "--verify", MessageId::kFixGiveLauncher);
}

// SOURCE TARGET and the slots to change.
void CheckStampUsage(Command& command) {
  if (command.files.size() > 2) {
    RefuseUsage(MessageId::kExtraWord, {Text("word", command.files[2])});
  }
  if (command.files.size() != 2) RefuseUsage(MessageId::kGiveFiles);
  RefuseEmptyPath(command.files[0], "SOURCE", MessageId::kFixGiveLauncher);
  RefuseEmptyPath(command.files[1], "TARGET", MessageId::kFixGiveTarget);
  if (command.icon) RefuseEmptyPath(*command.icon, "--icon", MessageId::kFixPicture);
  if (command.version) {
    command.changes.version = ParseFileVersion("--version", *command.version);
  }
}

// The command that the arguments ask for, or the refusal of the first
// thing wrong with them: first each word, then how the words go together.
// Whether the arguments are --version alone, perhaps with --lang: a question
// for the tool's own release rather than a file version without its value.
bool AsksForRelease(std::span<const std::string_view> arguments) {
  bool asked = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (arguments[index] == "--version" && !asked) {
      asked = true;
    } else if (arguments[index] == "--lang" && index + 1 < arguments.size()) {
      ++index;
    } else if (!arguments[index].starts_with("--lang=")) {
      return false;
    }
  }
  return asked;
}

Command ParseArguments(std::span<const std::string_view> arguments) {
  if (AsksForRelease(arguments)) {
    Command command;
    command.release = true;
    return command;
  }
  Command command = ReadWords(arguments);
  if (command.help) return command;
  if (!command.readmeLanguages.empty() && !command.pack) RefuseUsage(MessageId::kReadmeNeedsPack);
  if (command.link && !command.pack) RefuseUsage(MessageId::kLinkNeedsPack);
  if (command.pack) {
    CheckPackUsage(command);
  } else if (command.show) {
    CheckShowUsage(command);
  } else if (command.verify) {
    CheckVerifyUsage(command);
  } else {
    CheckStampUsage(command);
  }
  return command;
}

Bytes ReadLauncherFile(const std::string& path) {
  return ReadWholeFile(path, kLargestLauncher, MessageId::kSourceTooLarge,
                       MessageId::kFixGiveLauncher);
}

void Warn(std::FILE* err, const Message& warning, Language language) {
  WriteText(err, "stamp-launcher: " +
                     Format(Say(MessageId::kWarning, {Nested("warning", warning)}), language) +
                     "\n");
}

// Warns of a launcher, named file, that starts a program that runs commands.
void WarnOfCommandProgram(std::FILE* err, std::string_view file, const LauncherSettings& settings,
                          Language language) {
  if (const auto warning = CommandProgramWarning(settings.program)) {
    Warn(err, Say(MessageId::kFileProblem, {Text("file", file), Nested("problem", *warning)}),
         language);
  }
}

// The settings of a launcher, a "key: value" line each in the order of the
// usage line's flags; the keys are the flags' names, in every language. The
// values are shown as every text from a file is: one that stamping could
// have written is itself, so giving it back to its flag makes the same
// setting again, and any other shows its hidden characters as escapes.
std::string SettingLines(const LauncherSettings& settings) {
  return "program: " + Printable(settings.program) + "\noptions: " + Printable(settings.options) +
         "\ndescription: " + Printable(settings.description) +
         "\nmaker: " + Printable(settings.maker) + "\nversion: " + Printable(settings.version) +
         "\n";
}

// A line of its own on standard error, as refusals are, for what --show
// finds wrong but shows all the same.
void Complain(std::FILE* err, const Message& line, Language language) {
  WriteText(err, "stamp-launcher: " + Format(line, language) + "\n");
}

// A launcher's settings, or those of each launcher of a pack after a "file:"
// line that names it, with a blank line between launchers; kNotGenuine, with
// the line that says why on standard error, for a launcher that is not
// genuine, for a pack that holds one or one that cannot be read as a launcher
// (whose settings are left out), and for a zip that holds anything else.
int Show(const std::string& path, ByteView built, Language language, std::FILE* out,
         std::FILE* err) {
  const Bytes bytes = ReadLauncherFile(path);
  if (!LooksLikeZip(bytes)) {
    const LauncherSettings settings = SettingsOf(ReadLauncher(bytes, path));
    WriteText(out, SettingLines(settings));
    WarnOfCommandProgram(err, path, settings, language);
    const Verdict verdict = CheckLauncher(bytes, path, built);
    if (verdict.genuine()) return kDone;
    Complain(err, VerdictLine(verdict, path, settings), language);
    return kNotGenuine;
  }
  const OpenedPack pack = OpenPack(bytes, path, built);
  if (pack.refusal) {
    WriteText(err, "stamp-launcher: " + Format(*pack.refusal, language) + "\n");
    return kNotGenuine;
  }
  std::string text;
  for (const OpenedPackLauncher& launcher : pack.launchers) {
    if (launcher.unreadable) continue;
    text += (text.empty() ? "file: " : "\nfile: ") + Printable(launcher.fileName) + "\n" +
            SettingLines(launcher.settings);
  }
  WriteText(out, text);
  int result = kDone;
  for (const OpenedPackLauncher& launcher : pack.launchers) {
    if (!launcher.unreadable) {
      WarnOfCommandProgram(err, launcher.fileName, launcher.settings, language);
    }
    if (!launcher.genuine()) {
      Complain(err, launcher.line, language);
      result = kNotGenuine;
    }
  }
  return result;
}

// The verdict on a launcher, or on each launcher of a pack, a line each;
// kDone when all are genuine.
int Verify(const std::string& path, ByteView built, Language language, std::FILE* out) {
  const Bytes bytes = ReadLauncherFile(path);
  if (!LooksLikeZip(bytes)) {
    const Verdict verdict = CheckLauncher(bytes, path, built);
    const Message line = VerdictWithWarning(verdict, path, SettingsOf(ReadLauncher(bytes, path)));
    WriteText(out, Format(line, language) + "\n");
    return verdict.genuine() ? kDone : kNotGenuine;
  }
  const OpenedPack pack = OpenPack(bytes, path, built);
  if (pack.refusal) {
    WriteText(out, Format(*pack.refusal, language) + "\n");
    return kNotGenuine;
  }
  std::string lines;
  bool allGenuine = true;
  for (const OpenedPackLauncher& launcher : pack.launchers) {
    lines += Format(launcher.line, language) + "\n";
    allGenuine = allGenuine && launcher.genuine();
  }
  WriteText(out, lines);
  return allGenuine ? kDone : kNotGenuine;
}

// What a command writes: a launcher, or a pack of them.
enum class TargetKind { kLauncher, kPack };

// Whether bytes are a file of the kind: a launcher of this project, genuine
// or not (one stamped before may be stamped again), or a zip that opens as a
// pack, holding launchers and READMEs alone, whose every launcher can be read.
bool IsOfKind(const Bytes& bytes, TargetKind kind, const std::string& target, ByteView built) {
  try {
    if (kind == TargetKind::kLauncher) {
      ReadLauncherLayout(bytes, target);
      return true;
    }
    if (!LooksLikeZip(bytes)) return false;
    const OpenedPack pack = OpenPack(bytes, target, built);
    return !pack.refusal &&
           std::none_of(pack.launchers.begin(), pack.launchers.end(),
                        [](const OpenedPackLauncher& launcher) { return launcher.unreadable; });
  } catch (const Refusal&) {
    return false;
  }
}

[[noreturn]] void RefuseTarget(const std::string& target, MessageId problem) {
  Refuse(Say(MessageId::kFileProblem, {Text("file", target), Nested("problem", Say(problem))}));
}

// Refuses to write over an existing file unless it is of the kind that the
// command writes and --replace was given: a picture, a text or any other file
// is never replaced, nor is a read-only one (which Windows itself will not
// replace), so that a slip of the command line loses nothing.
void CheckTargetMayBeWritten(const std::string& target, TargetKind kind, bool replace,
                             ByteView built) {
  CheckTargetIsNoFolder(target);
  if (!Exists(target)) return;
  const bool launcher = kind == TargetKind::kLauncher;
  const MessageId notOfKind = launcher ? MessageId::kTargetNotLauncher : MessageId::kTargetNotPack;
  // Larger than any launcher or pack: read no further.
  const Bytes bytes = ReadWholeFile(target, kLargestLauncher, notOfKind, MessageId::kFixGiveTarget);
  if (!IsOfKind(bytes, kind, target, built)) RefuseTarget(target, notOfKind);
  if (IsReadOnly(target)) RefuseTarget(target, MessageId::kTargetReadOnly);
  if (!replace) {
    RefuseTarget(target, launcher ? MessageId::kTargetIsLauncher : MessageId::kTargetIsPack);
  }
}

// Adds the launchers of a pack given to --pack, which must all be genuine,
// under their names in it; refuses a zip that is no pack.
void AddLaunchersOfPack(ByteView zip, const std::string& path, ByteView built,
                        std::vector<PackLauncher>& launchers) {
  OpenedPack pack = OpenPack(zip, path, built);
  if (pack.refusal) Refuse(*pack.refusal);
  for (OpenedPackLauncher& launcher : pack.launchers) {
    if (!launcher.genuine()) Refuse(launcher.line);
    CheckPackFileName(launcher.fileName, launcher.fileName);
    launchers.push_back({launcher.fileName, std::move(launcher.bytes)});
  }
}

// Writes the pack of the launchers, each checked first, or nothing; a pack
// among them gives its launchers.
void Pack(const Command& command, ByteView built, Language language, std::FILE* err) {
  const std::string& target = *command.pack;
  std::vector<PackLauncher> launchers;
  for (const std::string& path : command.files) {
    if (target == path || SameFile(path, target)) {
      Refuse(Say(MessageId::kFileProblem,
                 {Text("file", target), Nested("problem", Say(MessageId::kTargetIsSource))}));
    }
    Bytes image = ReadLauncherFile(path);
    if (LooksLikeZip(image)) {
      AddLaunchersOfPack(image, path, built, launchers);
      continue;
    }
    // Refuses, naming the path given, a launcher that is not genuine.
    CheckSource(image, path, built);
    CheckPackFileName(path, FileNameOf(path));
    launchers.push_back({std::string(FileNameOf(path)), std::move(image)});
  }
  CheckTargetMayBeWritten(target, TargetKind::kPack, command.replace, built);
  WriteTarget(target, MakePack(launchers, command.readmeLanguages, built,
                               PackTools{command.link.value_or(""), ""}));
  if (!EndsWithIgnoringAsciiCase(target, ".zip")) {
    Warn(err, Say(MessageId::kZipNameWarning, {Text("file", target)}), language);
  }
  for (const PackLauncher& launcher : launchers) {
    WarnOfCommandProgram(err, launcher.fileName,
                         SettingsOf(ReadLauncher(launcher.bytes, launcher.fileName)), language);
    if (const auto warning = InstallerWarning(launcher.fileName)) Warn(err, *warning, language);
  }
}

int Run(const Command& command, Language language, ByteView built, std::FILE* out, std::FILE* err) {
  if (command.release) {
    WriteText(out, std::string("stamp-launcher ") + kStampLauncherRelease + "\n");
    return kDone;
  }
  if (command.help) {
    // The tags on a line of their own, apart by single spaces, so that even
    // thirteen fit in 80 columns.
    WriteText(out, Format(Say(MessageId::kHelp, {Text("languages", LanguageTags(" "))}), language));
    return kDone;
  }
  if (command.show) return Show(*command.show, built, language, out, err);
  if (command.verify) return Verify(*command.verify, built, language, out);
  if (command.pack) {
    Pack(command, built, language, err);
    return kDone;
  }
  const std::string& source = command.files[0];
  const std::string& target = command.files[1];
  const Bytes image = ReadLauncherFile(source);
  Changes changes = command.changes;
  if (command.icon) {
    changes.icon = Picture{*command.icon,
                           ReadWholeFile(*command.icon, kLargestPictureFile,
                                         MessageId::kPictureFileTooLarge, MessageId::kFixPicture),
                           std::nullopt};
  }
  if (target == source || SameFile(source, target)) {
    Refuse(Say(MessageId::kFileProblem,
               {Text("file", target), Nested("problem", Say(MessageId::kTargetIsSource))}));
  }
  CheckTargetMayBeWritten(target, TargetKind::kLauncher, command.replace, built);
  const SourceLauncher checked = CheckSource(image, source, built);
  // A Steam game's program, given without options, gets the options that
  // Steam starts it with: those of an hl2.exe launcher would start it in
  // insecure mode, with an -appid that it does not take.
  std::optional<std::string> steamOptions;
  if (changes.program && !changes.options) {
    const LauncherSettings before = SettingsOf(ReadLauncher(checked.bytes, source));
    steamOptions = SteamOptionsFor(*changes.program, before.program, before.options);
    if (steamOptions == before.options) steamOptions.reset();
    changes.options = steamOptions;
  }
  const Bytes stamped = StampLauncher(checked.bytes, source, changes);
  WriteTarget(target, stamped);
  if (steamOptions) {
    Warn(err,
         Say(MessageId::kSteamOptions, {Text("file", target), Text("program", *changes.program),
                                        Text("options", *steamOptions)}),
         language);
  }
  if (checked.verdict.isSigned) {
    Warn(err, Say(MessageId::kSignatureDropped, {Text("source", source), Text("target", target)}),
         language);
  }
  if (const auto warning = InstallerWarning(target)) Warn(err, *warning, language);
  if (!EndsWithExe(target))
    Warn(err, Say(MessageId::kExeNameWarning, {Text("file", target)}), language);
  WarnOfCommandProgram(err, target, SettingsOf(ReadLauncher(stamped, target)), language);
  return kDone;
}

}  // namespace

int RunStampCommand(std::span<const std::string_view> arguments, Language userLanguage,
                    ByteView built, std::FILE* out, std::FILE* err) {
  Language language = userLanguage;
  try {
    if (const auto asked = LanguageAskedFor(arguments)) {
      const std::optional<Language> known = LanguageOfTag(*asked);
      if (!known) {
        RefuseUsage(MessageId::kUnknownLanguage,
                    {Text("language", *asked), Text("languages", LanguageTags(", "))});
      }
      language = *known;
    }
    return Run(ParseArguments(arguments), language, built, out, err);
  } catch (const Refusal& refusal) {
    WriteText(err, "stamp-launcher: " + Format(refusal.message(), language) + "\n");
  } catch (const std::bad_alloc&) {
    WriteText(err, "stamp-launcher: " + Format(Say(MessageId::kOutOfMemory), language) + "\n");
  }
  return kRefused;
}

}  // namespace stamp
