// Fuzzes stamp-launcher's reading of executables and icons through the whole
// command, files and all. The first byte of an input chooses what the rest
// is: even, a launcher to stamp; odd, an .ico to stamp onto the reference
// launcher; its next two bits the language of the messages. Checks that a
// refused input leaves no TARGET and no partial file, that an accepted one
// gives a launcher of the source's size that reads back with the new
// options (the built one's size, or more with a 256-pixel image), and that a
// refusal gives every argument that its words name. The rules of the texts
// are tried on the input's last bytes and on the texts of its slots. For a
// launcher it also checks --verify's check apart: a genuine launcher has the
// built one's layout, or the built one's eight slots and a 256-pixel image,
// the command stamps just the genuine ones and --verify's exit code agrees;
// and it stamps the input directly, so that changed launchers, which the
// command refuses, still reach the stamping.
// The address and undefined-behaviour checks catch any read or write out of
// bounds.
//
// STAMP_FUZZ_LAUNCHER and STAMP_FUZZ_ICON name the reference launcher and
// icon; STAMP_FUZZ_WORK a folder for the files.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "genuine.h"
#include "launcher_layout.h"
#include "messages.h"
#include "stamp_command.h"
#include "stamping.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  std::uint8_t chunk[16384];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "stamp_fuzzer: set %s\n", name);
    std::exit(2);
  }
  return value;
}

std::string referenceLauncher, referenceIcon, work;
std::vector<std::uint8_t> builtLauncher;
std::FILE* discard = nullptr;

// Whether a message, and every message nested in it, gives each argument
// that its catalogue text names. (The translations name the same ones, which
// the build checks.)
bool GivesEveryArgument(const stamp::Message& message) {
  const auto& english = stamp::kCatalogue[static_cast<std::size_t>(message.id)].forms[0];
  for (const char* form : english) {
    for (std::string_view text = form == nullptr ? "" : form; !text.empty();) {
      const std::size_t open = text.find('{'), close = text.find('}', open);
      if (open == std::string_view::npos || close == std::string_view::npos) break;
      const std::string_view name = text.substr(open + 1, close - open - 1);
      if (std::none_of(
              message.arguments.begin(), message.arguments.end(),
              [&](const stamp::MessageArgument& argument) { return argument.name == name; })) {
        return false;
      }
      text.remove_prefix(close + 1);
    }
  }
  return std::all_of(message.arguments.begin(), message.arguments.end(),
                     [](const stamp::MessageArgument& argument) {
                       return !argument.message || GivesEveryArgument(*argument.message);
                     });
}

// The rules of the texts that Windows shows: a text is refused, with every
// argument its message names, or it is stamped as the description and the
// maker and reads back as exactly that text.
void CheckText(std::string_view text) {
  try {
    stamp::Changes changes;
    changes.description = std::string(text);
    changes.maker = std::string(text);
    const stamp::LauncherSettings settings = stamp::SettingsOf(
        stamp::ReadLauncher(stamp::StampLauncher(builtLauncher, "built", changes), "stamped"));
    if (settings.description != text || settings.maker != text) std::abort();
  } catch (const stamp::Refusal& refusal) {
    if (!GivesEveryArgument(refusal.message())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  referenceLauncher = Setting("STAMP_FUZZ_LAUNCHER");
  referenceIcon = Setting("STAMP_FUZZ_ICON");
  builtLauncher = ReadFile(referenceLauncher);
  work = Setting("STAMP_FUZZ_WORK") + "/run-" + std::to_string(getpid());
  std::string command = "mkdir -p '" + work + "'";
  if (std::system(command.c_str()) != 0) std::abort();
  discard = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool iconInput = (data[0] & 1) != 0;
  const std::string input = work + (iconInput ? "/input.ico" : "/input.exe");
  const std::string target = work + "/target.exe";
  WriteFile(input, data + 1, size - 1);
  const std::string source = iconInput ? referenceLauncher : input;
  const std::string icon = iconInput ? input : referenceIcon;
  const std::string_view options = "-novid -console";
  const std::vector<std::string_view> arguments = {source,          target,   "--options", options,
                                                   "--description", "Fuzzed", "--icon",    icon};

  // The refusals in every language of the catalogues: the first byte's
  // other bits choose one.
  const auto language = static_cast<stamp::Language>(static_cast<std::size_t>(data[0] >> 1) %
                                                     stamp::kCatalogueLanguages);
  const int code = stamp::RunStampCommand(arguments, language, builtLauncher, discard, discard);
  if (code == stamp::kRefused) {
    // Never a TARGET, nor a partial file, for an input that was refused.
    if (Exists(target) || Exists(target + ".partial-0")) std::abort();
  } else if (code == stamp::kDone) {
    // The image alone, whether or not SOURCE was signed.
    const std::vector<std::uint8_t> stamped = ReadFile(target);
    const bool large = stamp::ReadLauncherLayout(stamped, target).largeIcon.has_value();
    if (large ? stamped.size() <= builtLauncher.size() : stamped.size() != builtLauncher.size()) {
      std::abort();
    }
    const stamp::LauncherTexts texts = stamp::ReadLauncher(stamped, target);
    if (texts.options != options) std::abort();
    std::remove(target.c_str());
  } else {
    std::abort();
  }
  const stamp::ByteView bytes(data + 1, size - 1);
  // Reading alone must refuse or succeed, never go astray; texts read from
  // the input's slots that the rules take, given back, fill the slots with
  // the same characters.
  try {
    const stamp::LauncherTexts own = stamp::ReadLauncher(bytes, "input");
    const stamp::LauncherSettings settings = stamp::SettingsOf(own);
    CheckText(settings.description);
    stamp::Changes changes;
    changes.description = settings.description;
    changes.maker = settings.maker;
    const stamp::LauncherTexts again =
        stamp::ReadLauncher(stamp::StampLauncher(builtLauncher, "built", changes), "again");
    if (again.fileDescription != own.fileDescription || again.companyName != own.companyName) {
      std::abort();
    }
  } catch (const stamp::Refusal& refusal) {
    if (!GivesEveryArgument(refusal.message())) std::abort();
  }
  // The input's last bytes after its last zero byte, up to 200, which a
  // mutation appends to, as a text.
  std::size_t textStart = size;
  while (textStart > 1 && size - textStart < 200 && data[textStart - 1] != 0) --textStart;
  CheckText(std::string_view(reinterpret_cast<const char*>(data) + textStart, size - textStart));
  if (iconInput) return 0;

  // The check of --verify: a genuine launcher has the built one's layout,
  // the command stamps exactly the genuine ones, and --verify's exit code
  // says the same.
  std::optional<stamp::Verdict> verdict;
  try {
    verdict = stamp::CheckLauncher(bytes, "input", builtLauncher);
    if (verdict->genuine()) {
      const stamp::LauncherLayout layout = stamp::ReadLauncherLayout(bytes, "input");
      const stamp::LauncherLayout built = stamp::ReadLauncherLayout(builtLauncher, "built");
      if (layout.largeIcon ? layout.icons.size() != built.icons.size() : !(layout == built)) {
        std::abort();
      }
    }
    if (!verdict->genuine() && !GivesEveryArgument(*verdict->difference)) std::abort();
  } catch (const stamp::Refusal& refusal) {
    if (!GivesEveryArgument(refusal.message())) std::abort();
  }
  const bool genuine = verdict && verdict->genuine();
  if ((code == stamp::kDone) != genuine) std::abort();
  const std::vector<std::string_view> verify = {"--verify", input};
  const int verified = stamp::RunStampCommand(verify, language, builtLauncher, discard, discard);
  if (verified != (!verdict ? stamp::kRefused : genuine ? stamp::kDone : stamp::kNotGenuine)) {
    std::abort();
  }

  // Stamping apart from the check, so that the many changed launchers that
  // the command refuses still reach it: refused, or a launcher of the same
  // size that reads back with the new options.
  try {
    stamp::Changes changes;
    changes.options = std::string(options);
    const stamp::Bytes stamped = stamp::StampLauncher(bytes, "input", changes);
    if (stamped.size() != bytes.size() ||
        stamp::ReadLauncher(stamped, "stamped").options != options) {
      std::abort();
    }
  } catch (const stamp::Refusal& refusal) {
    if (!GivesEveryArgument(refusal.message())) std::abort();
  }
  return 0;
}
