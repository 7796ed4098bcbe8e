/*
 * Makes a zip of launchers with a README in each chosen language, and opens such a zip again to
 * judge what it holds. MakePack checks names and launchers first, collects their settings, and
 * hands those to PackReadme for each language before all entries are written. OpenPack goes the
 * other way: it sorts entries by name, then gives every launcher its own verdict. Both compare
 * launchers with the same built one through CheckLauncher, and both rely on ReadmeName for what a
 * README is called.
 */
#include "pack.h"

#include <algorithm>
#include <utility>

#include "ascii_text.h"
#include "command_programs.h"
#include "path_names.h"
#include "settings_rules.h"
#include "unicode_text.h"
#include "zip.h"

namespace stamp {
namespace {

// How many columns a text takes in a console or a fixed-width editor: two
// for the wide letters of Chinese, Japanese and Korean, one for others.
std::size_t Columns(std::string_view text) {
  // Three Chinese characters followed by "v1" give 3 * 2 + 2 = 8 columns. PackReadme uses the sum
  // to underline the title, where counting bytes would make the line too long.
  std::size_t columns = 0;
  while (!text.empty()) {
    const Utf8Step step = StepUtf8(text);
    const char32_t code = step.character;
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6);
    columns += wide ? 2 : 1;
    text.remove_prefix(step.length);
  }
  return columns;
}

// The text with CR LF line ends.
std::string WithCrLf(std::string_view text) {
  // Every LF gets a CR, even one that already has it, so text must come in with bare LF ends and
  // pass through here only once. PackReadme does so as its last step.
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Message TitleOf(const LauncherSettings& first) {
  if (first.maker.empty()) {
    return Say(MessageId::kPackReadmeTitleVersion, {Text("version", first.version)});
  }
  return Say(MessageId::kPackReadmeTitle,
             {Text("maker", first.maker), Text("version", first.version)});
}

Message LineOf(const ReadmeLauncher& launcher, const LauncherSettings& first) {
  Message line = Say(MessageId::kPackReadmeLine, {Text("launcher", launcher.fileName),
                                                  Text("program", launcher.settings.program),
                                                  Text("options", launcher.settings.options)});
  // Maker and version are told only where they differ from the first launcher's, which the title
  // already names. With a first launcher of maker A, version 1.0, one of A, 1.1 gets the longer
  // line with both, and one of no maker the line with the version alone.
  if (launcher.settings.maker == first.maker && launcher.settings.version == first.version) {
    return line;
  }
  if (launcher.settings.maker.empty()) {
    return Say(MessageId::kPackReadmeLineVersion,
               {Nested("line", std::move(line)), Text("version", launcher.settings.version)});
  }
  return Say(MessageId::kPackReadmeLineMaker,
             {Nested("line", std::move(line)), Text("maker", launcher.settings.maker),
              Text("version", launcher.settings.version)});
}

// The verdict must hold a difference, which is dereferenced here; MakePack calls this only when
// genuine() is false.
void RefuseNotGenuine(std::string_view name, const Verdict& verdict) {
  Refuse(
      Say(MessageId::kFileProblemFix, {Text("file", name), Nested("problem", *verdict.difference),
                                       Nested("fix", Say(MessageId::kFixGenuine))}));
}

// The language of a README's entry name, README.txt or README.TAG.txt in
// any folder of the zip, by its catalogue's own tag; or nothing.
std::optional<Language> ReadmeLanguageOf(std::string_view entry) {
  // A README with a tag that has no catalogue gives nothing, and OpenPack then treats it as a
  // foreign entry.
  const std::string_view file = FileNameOf(entry);
  for (const Language language : CatalogueLanguages()) {
    if (SameIgnoringAsciiCase(file, ReadmeName(language))) return language;
  }
  return std::nullopt;
}

}  // namespace

std::string ReadmeName(Language language) {
  if (language == Language::kEnglish) return "README.txt";
  return "README." + std::string(TagOf(language)) + ".txt";
}

void CheckPackLink(std::string_view field, std::string_view link) {
  const std::string lower = AsciiLowered(link.substr(0, 8));
  const std::size_t scheme = lower.rfind("https://", 0) == 0  ? 8
                             : lower.rfind("http://", 0) == 0 ? 7
                                                              : 0;
  // Spaces, control characters and every byte beyond ASCII are refused. The casts matter where
  // char is signed, as such bytes would compare as negative.
  const bool printable = std::all_of(link.begin(), link.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  // A host: something before the first slash, question mark or hash.
  const std::size_t hostEnd = link.find_first_of("/?#", scheme);
  const bool hasHost =
      scheme != 0 && (hostEnd == std::string_view::npos ? link.size() : hostEnd) > scheme;
  if (!hasHost || !printable || link.size() > kLongestPackLink) {
    Refuse(Say(MessageId::kPackLinkRefused,
               {Text("field", field), Text("longest", std::to_string(kLongestPackLink))}));
  }
}

std::string ReleaseArchiveName(ByteView built) {
  return "run-launchers-" + SettingsOf(ReadLauncher(built, "run-css.exe")).version + "-win32.zip";
}

std::string PackReadme(std::span<const ReadmeLauncher> launchers, Language language,
                       std::string_view archive, const PackTools& tools) {
  // The span must not be empty, as front() has no meaning then; MakePack refuses an empty pack
  // beforehand.
  const LauncherSettings& first = launchers.front().settings;
  const std::string title = Format(TitleOf(first), language);
  // The byte order mark tells editors that the text is UTF-8. It stays out of title, so it adds
  // nothing to the underline.
  std::string text = "\xEF\xBB\xBF" + title + "\n" + std::string(Columns(title), '=') + "\n\n";
  text += Format(Say(MessageId::kPackReadmeIntro), language) + "\n\n";
  for (const ReadmeLauncher& launcher : launchers) {
    text += "  " + Format(LineOf(launcher, first), language) + "\n";
  }
  // The shortcut's example puts the name in quotes of its own; the command
  // needs them around a name with a space.
  const std::string& firstName = launchers.front().fileName;
  const std::string command =
      firstName.find(' ') == std::string::npos ? firstName : "\"" + firstName + "\"";
  const auto section = [&](Message message) { text += "\n" + Format(message, language) + "\n"; };
  section(Say(MessageId::kPackReadmeWhere, {Text("launcher", firstName)}));
  section(Say(MessageId::kPackReadmeFolderNames));
  // Players of a pack get a zip, and the tools from the release archive;
  // those of the release's own folders have the tools in the folder beside.
  if (tools.releaseFolder.empty()) {
    section(Say(MessageId::kPackReadmeCheck, {Text("launcher", command)}));
    section(tools.link.empty() ? Say(MessageId::kPackReadmeTools, {Text("archive", archive)})
                               : Say(MessageId::kPackReadmeToolsLink,
                                     {Text("archive", archive), Text("link", tools.link)}));
  } else {
    section(Say(MessageId::kPackReadmeCheckFolder,
                {Text("launcher", command), Text("tools", tools.releaseFolder)}));
  }
  section(Say(MessageId::kPackReadmeWhatItStarts));
  return WithCrLf(text);
}

void CheckPackFileName(std::string_view field, std::string_view fileName) {
  if (!EndsWithExe(fileName)) {
    Refuse(Say(MessageId::kFileProblem,
               {Text("file", field), Nested("problem", Say(MessageId::kPackNameNotExe))}));
  }
  // The name is known to end in .exe here, so taking off 4 cannot wrap below zero: "run-css.exe"
  // is checked as "run-css".
  CheckFileName(field, fileName.substr(0, fileName.size() - 4));
}

Bytes MakePack(std::span<const PackLauncher> launchers, std::span<const Language> languages,
               ByteView built, const PackTools& tools) {
  if (launchers.empty()) Refuse(Say(MessageId::kPackNoLaunchers));
  if (!tools.link.empty()) CheckPackLink("--link", tools.link);
  std::vector<ZipEntry> entries;
  std::vector<ReadmeLauncher> listed;
  for (const PackLauncher& launcher : launchers) {
    CheckPackFileName(launcher.fileName, launcher.fileName);
    for (const ReadmeLauncher& earlier : listed) {
      // Windows file names ignore case, so Run.exe and run.exe would overwrite each other when
      // unpacked into one folder.
      if (SameIgnoringAsciiCase(earlier.fileName, launcher.fileName)) {
        Refuse(Say(MessageId::kPackSameName, {Text("file", launcher.fileName)}));
      }
    }
    const Verdict verdict = CheckLauncher(launcher.bytes, launcher.fileName, built);
    if (!verdict.genuine()) RefuseNotGenuine(launcher.fileName, verdict);
    listed.push_back(
        {launcher.fileName, SettingsOf(ReadLauncher(launcher.bytes, launcher.fileName))});
    entries.push_back({launcher.fileName, launcher.bytes});
  }
  // English first, then the others in the catalogues' order, each once,
  // however they were asked for: the same pack gives the same bytes.
  std::vector<Language> chosen;
  for (const Language language : CatalogueLanguages()) {
    if (language == Language::kEnglish ||
        std::find(languages.begin(), languages.end(), language) != languages.end()) {
      chosen.push_back(language);
    }
  }
  for (const Language language : chosen) {
    const std::string readme = PackReadme(listed, language, ReleaseArchiveName(built), tools);
    // README names end in .txt and launcher names in .exe, so the two can never clash in the zip.
    entries.push_back({ReadmeName(language), Bytes(readme.begin(), readme.end())});
  }
  return WriteZip(entries);
}

OpenedPack OpenPack(ByteView zip, std::string_view name, ByteView built) {
  // Every entry is read and checked before any is looked at as a launcher.
  std::vector<ZipEntry> entries = ReadZip(zip, name, kLargestLauncher);
  OpenedPack pack;
  std::vector<bool> readmeIn(CatalogueLanguages().size(), false);
  for (const ZipEntry& entry : entries) {
    if (const auto language = ReadmeLanguageOf(entry.name)) {
      readmeIn[static_cast<std::size_t>(*language)] = true;
    } else if (entry.name.back() == '/' || !EndsWithExe(entry.name)) {
      // One foreign entry settles the whole pack: the refusal is returned in the result, not
      // thrown, and the launchers stay unjudged.
      pack.refusal =
          Say(MessageId::kFileProblemFix,
              {Text("file", name),
               Nested("problem", Say(MessageId::kPackForeignEntry, {Text("entry", entry.name)})),
               Nested("fix", Say(MessageId::kFixDoNotUnpack))});
      return pack;
    }
  }
  // Walking the catalogues rather than the entries lists each language once and in a fixed order,
  // even if several folders hold the same README.
  for (const Language language : CatalogueLanguages()) {
    if (readmeIn[static_cast<std::size_t>(language)]) pack.readmeLanguages.push_back(language);
  }
  for (ZipEntry& entry : entries) {
    if (!EndsWithExe(entry.name)) continue;
    // The bytes are moved out of the entry, so from here on only launcher.bytes may be used.
    OpenedPackLauncher launcher{entry.name, std::move(entry.bytes), std::nullopt, {}, {}, {}};
    try {
      launcher.verdict = CheckLauncher(launcher.bytes, launcher.fileName, built);
      launcher.settings = SettingsOf(ReadLauncher(launcher.bytes, launcher.fileName));
      launcher.line = VerdictWithWarning(launcher.verdict, launcher.fileName, launcher.settings);
    } catch (const Refusal& refusal) {
      // A refusal concerns this launcher alone: it is kept as its line, and the loop goes on to
      // the others.
      launcher.unreadable = refusal.message();
      launcher.line = refusal.message();
    }
    pack.launchers.push_back(std::move(launcher));
  }
  // Unreadable launchers count as well, so this refuses only a zip with no .exe entry, such as an
  // empty one or one of READMEs alone.
  if (pack.launchers.empty()) {
    Refuse(Say(MessageId::kFileProblem,
               {Text("file", name), Nested("problem", Say(MessageId::kPackNoLauncher))}));
  }
  return pack;
}

}  // namespace stamp
