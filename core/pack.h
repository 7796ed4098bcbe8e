// Packs: a zip of genuine launchers with a README.txt in English and a
// README.TAG.txt in each other language that the maker chose, made the same
// byte for byte by the command line and the page from the same launchers,
// order and languages, and opened again into its launchers and verdicts.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "genuine.h"
#include "messages.h"
#include "stamping.h"

namespace stamp {

// The largest launcher that a pack may hold, as the tool reads a SOURCE; no
// entry of a pack that is opened may unpack to more.
inline constexpr std::size_t kLargestLauncher = std::size_t{64} << 20;

// A launcher to pack: the file name it gets in the zip (a name alone, no
// folder, ending in .exe) and its bytes.
struct PackLauncher {
  std::string fileName;
  Bytes bytes;
};

// What the README says of a launcher: its file name and settings.
struct ReadmeLauncher {
  std::string fileName;
  LauncherSettings settings;
};

// Where a pack's README sends players for the tools that check it.
struct PackTools {
  // The address where the pack's maker offers the release to their
  // players, as CheckPackLink takes it; empty for none.
  std::string link;
  // For the release's own packs, which players get unpacked in a folder of
  // the release archive: the folder beside it that holds the tools. Empty
  // for a pack that players get as a zip.
  std::string releaseFolder;
};

// The longest address that --link takes.
inline constexpr std::size_t kLongestPackLink = 200;

// Checks the address of a pack's link, named field in the refusal: http://
// or https:// in any case, then a host and perhaps a path, in printable
// ASCII without spaces, up to kLongestPackLink characters. The README shows
// it as text; no other scheme is taken.
void CheckPackLink(std::string_view field, std::string_view link);

// The release archive that holds the tools, by its file name:
// run-launchers-RELEASE-win32.zip for the built launcher's release.
std::string ReleaseArchiveName(ByteView built);

// The README of a pack in a language: UTF-8 with a byte order mark and CR LF
// line ends. It names the pack by the first launcher's maker and version,
// lists each launcher with what it starts in the release README's line form
// (with its own maker and version where they differ from the first's), and
// tells where to put the launchers, how a shortcut passes arguments, the
// care that a folder's name needs, how to check them and where the tools
// for that are (the release archive, by its name archive, and the link; or
// the release's folder of the tools), and to read what a launcher starts
// and not only whether it is genuine.
std::string PackReadme(std::span<const ReadmeLauncher> launchers, Language language,
                       std::string_view archive, const PackTools& tools = {});

// The name of the README of a language in a pack: README.txt for English,
// README.TAG.txt for the others.
std::string ReadmeName(Language language);

// Checks a launcher's file name for a pack: ending in .exe, and before it a
// name that CheckFileName takes (no folder, no character that Windows
// refuses); refuses any other, naming it after field.
void CheckPackFileName(std::string_view field, std::string_view fileName);

// The pack of the launchers in the order given, with README.txt and a README
// of each of the languages (English is always there, once, first; the others
// follow in the catalogues' order, each once, whatever the order given).
// Refuses, naming the launcher, one that is not genuine (compared with
// built) or not a launcher, a file name that CheckPackFileName refuses, two
// launchers of one name in any case, an empty list, and a link that
// CheckPackLink refuses. The same inputs give the same bytes in every build.
Bytes MakePack(std::span<const PackLauncher> launchers, std::span<const Language> languages,
               ByteView built, const PackTools& tools = {});

// A launcher found in a pack.
struct OpenedPackLauncher {
  std::string fileName;  // its entry's name in the zip
  Bytes bytes;
  // Why it could not be read as a launcher at all; then it has no verdict
  // and no settings.
  std::optional<Message> unreadable;
  Verdict verdict;
  LauncherSettings settings;
  // The line that says what it is: VerdictWithWarning's, or "NAME: why"
  // when it is unreadable.
  Message line;

  bool genuine() const { return !unreadable && verdict.genuine(); }
};

struct OpenedPack {
  // Why the zip is no pack, which tells not to unpack it: the first entry
  // that is neither a launcher (a file ending in .exe) nor a README, such as
  // a DLL, a script or a folder's entry. Then nothing else is read of it.
  std::optional<Message> refusal;
  // Every entry whose name ends in .exe, in the zip's order.
  std::vector<OpenedPackLauncher> launchers;
  // The languages of the READMEs that the pack holds, in the catalogues'
  // order (English first).
  std::vector<Language> readmeLanguages;
};

// Opens a pack, named name in messages. Refuses, with ReadZip's lines, a zip
// that cannot be read, and a pack of READMEs alone; a zip that holds
// anything else than launchers and READMEs has its refusal; a launcher that
// is not genuine, or not a launcher at all, is not refused but has its
// verdict.
OpenedPack OpenPack(ByteView zip, std::string_view name, ByteView built);

}  // namespace stamp
