// release-pack: makes the release's own packs, which players get unpacked
// in folders of the release archive, with --pack's code: the launchers,
// each checked to be genuine, and a README in each language, whose part on
// checking them names the folder of the tools beside theirs rather than a
// zip and the release archive. A tool of the build, run on the host.
//   release-pack PACK.zip TOOLS-FOLDER LAUNCHER.exe... [--readme LANGUAGE]...
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "built_launcher.h"
#include "files.h"
#include "messages.h"
#include "pack.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: release-pack PACK.zip TOOLS-FOLDER LAUNCHER.exe... [--readme LANGUAGE]...\n",
               stderr);
    return 2;
  }
  try {
    std::vector<stamp::PackLauncher> launchers;
    std::vector<stamp::Language> languages;
    for (int index = 3; index < argc; ++index) {
      const std::string_view argument = argv[index];
      if (argument == "--readme" && index + 1 < argc) {
        const auto language = stamp::LanguageOfTag(argv[++index]);
        if (!language) {
          std::fprintf(stderr, "release-pack: %s is not a language\n", argv[index]);
          return 2;
        }
        languages.push_back(*language);
        continue;
      }
      const std::string path(argument);
      const std::size_t slash = path.find_last_of("/\\");
      launchers.push_back(
          {slash == std::string::npos ? path : path.substr(slash + 1),
           stamp::ReadWholeFile(path, stamp::kLargestLauncher, stamp::MessageId::kSourceTooLarge,
                                stamp::MessageId::kFixGiveLauncher)});
    }
    stamp::WriteTarget(argv[1], stamp::MakePack(launchers, languages, stamp::BuiltLauncher(),
                                                stamp::PackTools{"", argv[2]}));
  } catch (const stamp::Refusal& refusal) {
    std::fprintf(stderr, "release-pack: %s\n",
                 stamp::Format(refusal.message(), stamp::Language::kEnglish).c_str());
    return 2;
  }
  return 0;
}
