// The launcher maker page's way into the stamp-launcher core: plain C
// functions that take and give UTF-8 texts and byte buffers, so that the
// page's script needs nothing of Emscripten but its heap and UTF-8 reads. Every
// rule, message and conversion is the core's; this file only keeps the
// page's state between calls.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_programs.h"
#include "genuine.h"
#include "icon_images.h"
#include "launcher_layout.h"
#include "messages.h"
#include "pack.h"
#include "page_catalogue.h"
#include "picture.h"
#include "settings_rules.h"
#include "stamping.h"
#include "steam_games.h"
#include "unicode_text.h"
#include "zip.h"

namespace {

// A launcher that downloads are stamped over, and how the core names it in
// its messages.
struct Base {
  stamp::Bytes bytes;
  std::string name;
};

// run-css.exe as built, which the page carries.
Base builtLauncher;
// A launcher that the user opened, to stamp over instead of the built one:
// without its signature, if it had one. What the page found it to be is
// kept as a message, to be worded again in another language.
std::optional<Base> openedLauncher;
bool openedWasSigned = false;
bool fromOpened = false;

// What a player is told of the file opened last, whether it was opened or
// refused: a verdict for the launcher, one for each launcher of a pack, or
// the refusal. Each is kept as a message, to be worded again in another
// language, with its kind, which the page shows as a mark and a word.
enum class VerdictKind { kGenuine, kRunsCommands, kNotGenuine };
struct ShownVerdict {
  VerdictKind kind;
  stamp::Message line;
  // The pack that the line's launcher keeps from being opened, whose name the
  // page's words put around it; "" for a line of its own.
  std::string refusedPack;
};
std::vector<ShownVerdict> shownVerdicts;

// Whether a picture is chosen; the picture itself is not kept.
bool pictureChosen = false;
// The base with the chosen picture written into its icon slots, or the base
// itself. The slots do not overlap and every stamp recomputes the checksum,
// so stamping the texts onto it gives the bytes of stamping all at once,
// without scaling the picture again at every key press.
stamp::Bytes pictureLauncher;

// The last launcher stamped, read back as Windows will read it.
struct Stamped {
  stamp::Bytes bytes;
  stamp::LauncherTexts texts;
  stamp::LauncherSettings settings;
  std::vector<stamp::RgbaImage> icons;
};
Stamped stamped;

// The pack's launchers as last stamped, in the order of the page's rows,
// and the last pack made of them.
struct PackRow {
  std::string fileName;  // with .exe
  Stamped launcher;
};
std::vector<PackRow> packRows;
stamp::Bytes packBytes;

// What the pack opened last held: each launcher's file name and settings, in
// the zip's order, and the languages of its READMEs.
std::vector<stamp::ReadmeLauncher> openedPackLaunchers;
std::vector<stamp::Language> openedPackLanguages;
// Whether its launchers differ in their icon, maker or version, which the
// page's rows share.
bool openedPackDiffers = false;

// The language that the page shows, in which the core words its refusals.
stamp::Language language = stamp::Language::kEnglish;

// The text that the last call gave back; it lives until the next call.
std::string answer;

const char* Answer(std::string text) {
  answer = std::move(text);
  return answer.c_str();
}

// Runs work and gives "" when it succeeds, or the line that refused it.
template <typename Work>
const char* Attempt(Work&& work) {
  try {
    work();
    return Answer("");
  } catch (const stamp::Refusal& refusal) {
    return Answer(stamp::Format(refusal.message(), language));
  } catch (const std::bad_alloc&) {
    return Answer(stamp::Format(stamp::Say(stamp::MessageId::kPageOutOfMemory), language));
  }
}

const Base& CurrentBase() { return fromOpened && openedLauncher ? *openedLauncher : builtLauncher; }

// A launcher's bytes read as Windows will read them, or the refusal.
Stamped ReadBackOf(stamp::Bytes bytes, std::string_view name) {
  Stamped read;
  read.texts = stamp::ReadLauncher(bytes, name);
  read.settings = stamp::SettingsOf(read.texts);
  for (const stamp::IconImage& image : read.texts.icons) {
    read.icons.push_back(
        stamp::DecodeStoredIconImage(image.bytes, name, {stamp::MessageId::kPartTheImage}));
  }
  read.bytes = std::move(bytes);
  return read;
}

void ReadBack(stamp::Bytes bytes, std::string_view name) {
  stamped = ReadBackOf(std::move(bytes), name);
}

// The current base with picture as its icon.
stamp::Bytes WithPicture(stamp::Picture picture) {
  const Base& base = CurrentBase();
  stamp::Changes change;
  change.icon = std::move(picture);
  return stamp::StampLauncher(base.bytes, base.name, change);
}

// A picture as the page hands it over: the bytes of a PNG, ICO, JPEG, GIF,
// BMP, EXE or DLL when width is 0, or else width x height RGBA pixels that
// the browser decoded (WebP, SVG).
stamp::Picture PictureOf(const char* name, const std::uint8_t* bytes, std::size_t size,
                         std::uint32_t width, std::uint32_t height) {
  stamp::Picture picture;
  picture.name = name;
  // The page reads WebP and SVG besides through the browser, and says so.
  picture.fix = stamp::MessageId::kFixPicturePage;
  if (width == 0) {
    picture.file.assign(bytes, bytes + size);
  } else {
    picture.pixels = stamp::RgbaImage{width, height, stamp::Bytes(bytes, bytes + size)};
  }
  return picture;
}

// A file's name without its .exe ending, in any case.
std::string WithoutExeEnding(std::string name) {
  if (stamp::EndsWithExe(name)) name.erase(name.size() - 4);
  return name;
}

const stamp::RgbaImage* Icon(std::size_t index) {
  return index < stamped.icons.size() ? &stamped.icons[index] : nullptr;
}

const stamp::RgbaImage* PackIcon(std::size_t row, std::size_t index) {
  if (row >= packRows.size()) return nullptr;
  const std::vector<stamp::RgbaImage>& icons = packRows[row].launcher.icons;
  return index < icons.size() ? &icons[index] : nullptr;
}

// A text of a launcher's settings by the page's key for it, as the
// launcher holds it.
std::string RawSettingsText(const stamp::LauncherSettings& settings, std::string_view key) {
  if (key == "options") return settings.options;
  if (key == "program") return settings.program;
  if (key == "program-folder") return stamp::ProgramFolder(settings.program);
  // The folder where a program's path below the launcher's begins: the one
  // that the launcher is put beside.
  if (key == "program-top-folder") {
    const std::size_t end = settings.program.find('\\');
    return end == std::string::npos ? std::string() : settings.program.substr(0, end);
  }
  if (key == "description") return settings.description;
  if (key == "maker") return settings.maker;
  if (key == "version") return settings.version;
  if (key == "command-line") return settings.program + " " + settings.options + " ";
  return "";
}

// A text of a launcher's settings by the page's key for it, as it is
// shown: a launcher opened may come from an enemy, so its hidden characters
// are escapes, and a text that stamping could write is itself.
std::string SettingsText(const stamp::LauncherSettings& settings, std::string_view key) {
  return stamp::Printable(RawSettingsText(settings, key));
}

std::string PageText(std::string_view id, const std::vector<stamp::MessageArgument>& arguments) {
  return stamp::FormatById(stamp::kPageCatalogue, id, language, arguments).value_or("");
}

// Whether two launchers' icons are the same images.
bool SameIcons(const std::vector<stamp::IconImage>& one,
               const std::vector<stamp::IconImage>& other) {
  if (one.size() != other.size()) return false;
  for (std::size_t index = 0; index < one.size(); ++index) {
    if (one[index].width != other[index].width || one[index].height != other[index].height ||
        one[index].bits != other[index].bits || one[index].bytes != other[index].bytes) {
      return false;
    }
  }
  return true;
}

// Whether the genuine launchers of a pack differ in what the page's rows
// share: the icon, the maker or the version.
bool DiffersInShared(const stamp::OpenedPack& pack) {
  const stamp::OpenedPackLauncher& first = pack.launchers.front();
  const std::vector<stamp::IconImage> firstIcons =
      stamp::ReadLauncher(first.bytes, first.fileName).icons;
  for (const stamp::OpenedPackLauncher& launcher : pack.launchers) {
    if (launcher.settings.maker != first.settings.maker ||
        launcher.settings.version != first.settings.version ||
        !SameIcons(stamp::ReadLauncher(launcher.bytes, launcher.fileName).icons, firstIcons)) {
      return true;
    }
  }
  return false;
}

// A genuine launcher that starts a program that runs commands is told apart
// from one that starts a game, as its verdict's warning is.
VerdictKind KindOf(bool genuine, const stamp::LauncherSettings& settings) {
  if (!genuine) return VerdictKind::kNotGenuine;
  return stamp::CommandProgramWarning(settings.program) ? VerdictKind::kRunsCommands
                                                        : VerdictKind::kGenuine;
}

std::string Worded(const ShownVerdict& verdict) {
  if (verdict.refusedPack.empty()) return stamp::Format(verdict.line, language);
  return PageText("pack.refused",
                  {stamp::Text("pack", verdict.refusedPack),
                   stamp::ShownText("verdict", stamp::Format(verdict.line, language))});
}

// The lines that keep a pack from being opened: the refusal of a zip that
// holds anything else than launchers and READMEs, or each launcher that is
// not genuine; none when all are.
std::vector<ShownVerdict> PackRefusals(const stamp::OpenedPack& pack, std::string_view name) {
  if (pack.refusal) return {{VerdictKind::kNotGenuine, *pack.refusal, ""}};
  std::vector<ShownVerdict> refusals;
  for (const stamp::OpenedPackLauncher& launcher : pack.launchers) {
    if (!launcher.genuine()) {
      refusals.push_back({VerdictKind::kNotGenuine, launcher.line, std::string(name)});
    }
  }
  return refusals;
}

// Runs work, which opens a file, and gives "" or the refusal, as Attempt does;
// a refusal is the file's verdict too. Memory that runs out is no verdict.
template <typename Work>
const char* AttemptToOpen(Work&& work) {
  shownVerdicts.clear();
  return Attempt([&] {
    try {
      work();
    } catch (const stamp::Refusal& refusal) {
      shownVerdicts = {{VerdictKind::kNotGenuine, refusal.message(), ""}};
      throw;
    }
  });
}

// The form's settings as stamping takes them; the picture is the one chosen
// or the base's own.
stamp::Changes FormChanges(const char* options, const char* description, const char* maker,
                           const char* program, const char* version) {
  stamp::Changes changes;
  changes.options = options;
  changes.description = description;
  changes.maker = maker;
  changes.program = program;
  changes.version = stamp::ParseFileVersion("the version", version);
  return changes;
}

}  // namespace

extern "C" {

// A text of the page as the core takes it: the UTF-16 code units of a
// JavaScript string, count of them, as UTF-8 in memory of its own, which the
// page frees; a lone surrogate stays one that the checks refuse. Gives null
// when memory runs out.
EMSCRIPTEN_KEEPALIVE char* maker_text_of_utf16(const char16_t* units, std::size_t count) {
  try {
    const std::string text = stamp::Utf8Of(std::u16string_view(units, count));
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The languages of the catalogues, English first, as lines of the tag and
// the language's name in its own words (the page's text language.name),
// separated by a tab, each ended by a line feed.
EMSCRIPTEN_KEEPALIVE const char* maker_languages() {
  std::string lines;
  for (const stamp::Language each : stamp::CatalogueLanguages()) {
    lines += std::string(stamp::TagOf(each)) + "\t" +
             stamp::FormatById(stamp::kPageCatalogue, "language.name", each, {}).value_or("") +
             "\n";
  }
  return Answer(std::move(lines));
}

// Makes the language of a tag such as "ru" or "pt-BR" the one that the core
// words its refusals and the page's texts in; gives the tag of the language
// taken, "en" for one without a catalogue.
EMSCRIPTEN_KEEPALIVE const char* maker_set_language(const char* tag) {
  language = stamp::LanguageOfTag(tag).value_or(stamp::Language::kEnglish);
  return Answer(std::string(stamp::TagOf(language)));
}

// A text of the page in its language, by its id in the page's catalogue;
// arguments holds its named arguments as NAME=VALUE, each ended by a line
// feed. A value of digits is a number, which chooses the plural form of
// {count}; any other is put in as it is, since the page's values are texts
// that are shown already (the core's refusals, the page's own texts). Gives
// "" for an id that the catalogue does not have.
EMSCRIPTEN_KEEPALIVE const char* maker_page_text(const char* id, const char* arguments) {
  std::vector<stamp::MessageArgument> named;
  std::string_view rest = arguments;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    const std::string_view pair = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
    const bool digits = !value.empty() && value.size() < 10 &&
                        value.find_first_not_of("0123456789") == std::string_view::npos;
    named.push_back(digits ? stamp::Number(name, std::stoul(std::string(value)))
                           : stamp::ShownText(name, value));
  }
  const std::optional<std::string> text =
      stamp::FormatById(stamp::kPageCatalogue, id, language, named);
  return Answer(text.value_or(""));
}

// Takes the built launcher's bytes; gives "" or why they are no launcher.
EMSCRIPTEN_KEEPALIVE const char* maker_set_base(const char* name, const std::uint8_t* bytes,
                                                std::size_t size) {
  return Attempt([&] {
    Base base{stamp::Bytes(bytes, bytes + size), name};
    ReadBack(base.bytes, base.name);
    builtLauncher = std::move(base);
    pictureLauncher = builtLauncher.bytes;
  });
}

// Opens a launcher that the user made, read as stamp-launcher reads its
// SOURCE: gives "" and makes it the base of every later stamp, with its own
// icon, or gives the refusal naming the file and keeps everything but the
// verdict shown as it was. Its settings are then those of maker_result_text.
EMSCRIPTEN_KEEPALIVE const char* maker_open_launcher(const char* name, const std::uint8_t* bytes,
                                                     std::size_t size) {
  return AttemptToOpen([&] {
    const stamp::ByteView image(bytes, size);
    stamp::SourceLauncher source = stamp::CheckSource(image, name, builtLauncher.bytes);
    Base opened{std::move(source.bytes), name};
    ReadBack(opened.bytes, opened.name);
    shownVerdicts = {{KindOf(true, stamped.settings),
                      stamp::VerdictWithWarning(source.verdict, name, stamped.settings), ""}};
    openedWasSigned = source.verdict.isSigned;
    openedLauncher = std::move(opened);
    fromOpened = true;
    pictureChosen = false;
    pictureLauncher = openedLauncher->bytes;
  });
}

// Whether a file has the layout of a launcher, genuine or not: a dropped
// launcher is opened (or refused), any other file is a picture.
EMSCRIPTEN_KEEPALIVE bool maker_is_launcher(const std::uint8_t* bytes, std::size_t size) {
  try {
    stamp::ReadLauncherLayout(stamp::ByteView(bytes, size), "");
    return true;
  } catch (...) {
    return false;
  }
}

// What the page found the file opened last to be, in the page's language:
// the verdict of a launcher (genuine, with its release, signed or not, what
// it starts and a warning for a program that runs commands), one for each
// launcher of a pack, or the refusal of a file that is not opened, one line
// for each launcher that is not genuine. Each has its kind: "genuine",
// "runs-commands" or "not-genuine". None before a file is opened, nor when
// memory ran out.
EMSCRIPTEN_KEEPALIVE std::size_t maker_verdict_count() { return shownVerdicts.size(); }
EMSCRIPTEN_KEEPALIVE const char* maker_verdict_kind(std::size_t index) {
  if (index >= shownVerdicts.size()) return Answer("");
  switch (shownVerdicts[index].kind) {
    case VerdictKind::kGenuine:
      return Answer("genuine");
    case VerdictKind::kRunsCommands:
      return Answer("runs-commands");
    case VerdictKind::kNotGenuine:
      break;
  }
  return Answer("not-genuine");
}
EMSCRIPTEN_KEEPALIVE const char* maker_verdict_text(std::size_t index) {
  return Answer(index < shownVerdicts.size() ? Worded(shownVerdicts[index]) : "");
}

// The warning of the command line for a download stamped over a signed
// launcher, which the download is not, or "": fileName is the download's
// name without .exe.
EMSCRIPTEN_KEEPALIVE const char* maker_signature_warning(const char* fileName) {
  if (!fromOpened || !openedWasSigned || !openedLauncher) return Answer("");
  return Answer(stamp::Format(stamp::Say(stamp::MessageId::kSignatureDropped,
                                         {stamp::Text("source", openedLauncher->name),
                                          stamp::Text("target", std::string(fileName) + ".exe")}),
                              language));
}

// Chooses the base: the opened launcher (when one was opened) or the built
// one. A chosen picture's icon goes onto the new base: taken from the icon
// made of it, whose eight images and 256-pixel image the core copies byte for
// byte, so that it is the icon the picture itself gives. Gives "" or the
// refusal.
EMSCRIPTEN_KEEPALIVE const char* maker_use_opened(bool opened) {
  return Attempt([&] {
    const bool before = fromOpened;
    fromOpened = opened && openedLauncher.has_value();
    try {
      if (pictureChosen) {
        stamp::Picture icon;
        icon.name = "the icon made of the picture";
        icon.file = pictureLauncher;
        pictureLauncher = WithPicture(std::move(icon));
      } else {
        pictureLauncher = CurrentBase().bytes;
      }
    } catch (...) {
      fromOpened = before;
      throw;
    }
  });
}

// The file name to save an opened launcher under at first: its own, without
// .exe; "" while none is open.
EMSCRIPTEN_KEEPALIVE const char* maker_opened_name() {
  return Answer(openedLauncher ? WithoutExeEnding(openedLauncher->name) : "");
}

// Checks one field of the form by the command line's rule; label is the
// field's name as the page shows it, which begins the message. Gives "" for
// a good value.
EMSCRIPTEN_KEEPALIVE const char* maker_check(const char* field, const char* label,
                                             const char* text) {
  const std::string_view kind = field;
  return Attempt([&] {
    if (kind == "options") {
      stamp::CheckOptions(label, text);
    } else if (kind == "description") {
      stamp::CheckDescription(label, text);
    } else if (kind == "maker") {
      stamp::CheckMaker(label, text);
    } else if (kind == "program") {
      stamp::CheckProgram(label, text);
    } else if (kind == "file-name") {
      stamp::CheckFileName(label, text);
    } else if (kind == "version") {
      stamp::ParseFileVersion(label, text);
    } else if (kind == "link") {
      stamp::CheckPackLink(label, text);
    } else {
      stamp::Refuse(stamp::Say(stamp::MessageId::kPageUnknownField, {stamp::Text("field", kind)}));
    }
  });
}

// The warning that the command line gives for a file name that Windows takes
// for an installer, or "".
EMSCRIPTEN_KEEPALIVE const char* maker_installer_warning(const char* fileName) {
  const std::optional<stamp::Message> warning =
      stamp::InstallerWarning(std::string(fileName) + ".exe");
  return Answer(warning ? stamp::Format(*warning, language) : "");
}

// The warning that the command line gives for a launcher, fileName without
// .exe, that starts a program that runs commands rather than a game, or "".
EMSCRIPTEN_KEEPALIVE const char* maker_command_warning(const char* fileName, const char* program) {
  const std::optional<stamp::Message> warning = stamp::CommandProgramWarning(program);
  if (!warning) return Answer("");
  return Answer(stamp::Format(stamp::Say(stamp::MessageId::kFileProblem,
                                         {stamp::Text("file", std::string(fileName) + ".exe"),
                                          stamp::Nested("problem", *warning)}),
                              language));
}

// The options that the launcher gets when "Choose the game's program" makes
// program its program in place of oldProgram: the Steam game's own, as the
// command line gives them without --options, or "" when they stay.
EMSCRIPTEN_KEEPALIVE const char* maker_steam_options(const char* program, const char* oldProgram,
                                                     const char* oldOptions) {
  const std::optional<std::string> options =
      stamp::SteamOptionsFor(program, oldProgram, oldOptions);
  return Answer(options && *options != oldOptions ? *options : "");
}

// The Steam games' choices of "Start from": a line each (ended by a line
// feed) of the file name, program, options and description, separated by
// tabs.
EMSCRIPTEN_KEEPALIVE const char* maker_steam_presets() {
  std::string rows;
  for (const stamp::SteamGame& game : stamp::SteamGames()) {
    rows += std::string(game.launcherName) + "\t" + std::string(game.program) + "\t" +
            std::string(game.options) + "\t" + std::string(game.description) + "\n";
  }
  return Answer(std::move(rows));
}

// Makes the chosen picture the launcher's icon: the bytes of a PNG, ICO,
// JPEG, GIF, BMP, EXE or DLL when width is 0, or else width x height RGBA
// pixels that the browser decoded. Gives "" or why the picture cannot be used; the picture chosen
// before then stays.
EMSCRIPTEN_KEEPALIVE const char* maker_set_picture(const char* name, const std::uint8_t* bytes,
                                                   std::size_t size, std::uint32_t width,
                                                   std::uint32_t height) {
  return Attempt([&] {
    pictureLauncher = WithPicture(PictureOf(name, bytes, size, width, height));
    pictureChosen = true;
  });
}

// Why a picture cannot be the icon, as maker_set_picture words it, or "";
// the icon stays as it is. For a refusal shown when the language changes.
EMSCRIPTEN_KEEPALIVE const char* maker_picture_problem(const char* name, const std::uint8_t* bytes,
                                                       std::size_t size, std::uint32_t width,
                                                       std::uint32_t height) {
  return Attempt([&] { WithPicture(PictureOf(name, bytes, size, width, height)); });
}

// The largest side of a picture that the core takes; the page scales larger
// photos down to it before handing over their pixels.
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_largest_picture_side() {
  return stamp::kLargestPictureSide;
}

// Goes back to the base launcher's own icon.
EMSCRIPTEN_KEEPALIVE void maker_clear_picture() {
  pictureChosen = false;
  pictureLauncher = CurrentBase().bytes;
}

// Stamps every setting of the form onto the base and its picture, and reads
// the result back for the preview. Gives "" or the refusal.
EMSCRIPTEN_KEEPALIVE const char* maker_stamp(const char* options, const char* description,
                                             const char* maker, const char* program,
                                             const char* version) {
  return Attempt([&] {
    const stamp::Changes changes = FormChanges(options, description, maker, program, version);
    const std::string& name = CurrentBase().name;
    ReadBack(stamp::StampLauncher(pictureLauncher, name, changes), name);
  });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* maker_result_bytes() { return stamped.bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t maker_result_size() { return stamped.bytes.size(); }

// A text of the last stamped launcher, as read back from its bytes: the
// form's fields, the version block's strings as Windows' file properties show
// them, where the program is looked for, and the line that the launcher hands
// to the shell before its own arguments.
EMSCRIPTEN_KEEPALIVE const char* maker_result_text(const char* key) {
  const std::string_view kind = key;
  const stamp::LauncherSettings& settings = stamped.settings;
  if (kind == "copyright") {
    return Answer(stamp::Printable(stamp::WithoutPadding(stamped.texts.legalCopyright)));
  }
  return Answer(SettingsText(settings, kind));
}

// The icon images of the last stamped launcher, in the icon group's order,
// decoded from their stored bitmaps to RGBA.
EMSCRIPTEN_KEEPALIVE std::size_t maker_icon_count() { return stamped.icons.size(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_icon_width(std::size_t index) {
  return Icon(index) ? Icon(index)->width : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_icon_height(std::size_t index) {
  return Icon(index) ? Icon(index)->height : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_icon_bits(std::size_t index) {
  return index < stamped.texts.icons.size() ? stamped.texts.icons[index].bits : 0;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* maker_icon_pixels(std::size_t index) {
  return Icon(index) ? Icon(index)->pixels.data() : nullptr;
}

// Packs. The page's rows are stamped one by one onto the base with the
// chosen picture, as the single launcher is, and packed by the core.

// Forgets the rows stamped before.
EMSCRIPTEN_KEEPALIVE void maker_pack_clear() { packRows.clear(); }

// Stamps a row of the pack and keeps it after the others: fileName without
// .exe. Gives "" or the refusal.
EMSCRIPTEN_KEEPALIVE const char* maker_pack_add(const char* fileName, const char* options,
                                                const char* description, const char* maker,
                                                const char* program, const char* version) {
  return Attempt([&] {
    const stamp::Changes changes = FormChanges(options, description, maker, program, version);
    const std::string& name = CurrentBase().name;
    PackRow row{std::string(fileName) + ".exe",
                ReadBackOf(stamp::StampLauncher(pictureLauncher, name, changes), name)};
    packRows.push_back(std::move(row));
  });
}

EMSCRIPTEN_KEEPALIVE std::size_t maker_pack_count() { return packRows.size(); }

// A text of a stamped row, as read back from its bytes, by the keys of
// maker_result_text.
EMSCRIPTEN_KEEPALIVE const char* maker_pack_row_text(std::size_t row, const char* key) {
  if (row >= packRows.size()) return Answer("");
  return Answer(SettingsText(packRows[row].launcher.settings, key));
}

// The icon images of a stamped row, as those of maker_icon_*.
EMSCRIPTEN_KEEPALIVE std::size_t maker_pack_icon_count(std::size_t row) {
  return row < packRows.size() ? packRows[row].launcher.icons.size() : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_pack_icon_width(std::size_t row, std::size_t index) {
  return PackIcon(row, index) ? PackIcon(row, index)->width : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_pack_icon_height(std::size_t row, std::size_t index) {
  return PackIcon(row, index) ? PackIcon(row, index)->height : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_pack_icon_bits(std::size_t row, std::size_t index) {
  if (row >= packRows.size() || index >= packRows[row].launcher.texts.icons.size()) return 0;
  return packRows[row].launcher.texts.icons[index].bits;
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* maker_pack_icon_pixels(std::size_t row,
                                                                std::size_t index) {
  return PackIcon(row, index) ? PackIcon(row, index)->pixels.data() : nullptr;
}

// Makes the pack of the rows stamped, with a README in English and in each
// language of tags (each ended by a line feed), which gives link ("" for
// none) as where players get the tools. Gives "" or the refusal.
EMSCRIPTEN_KEEPALIVE const char* maker_pack_make(const char* tags, const char* link) {
  return Attempt([&] {
    std::vector<stamp::Language> languages;
    std::string_view rest = tags;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      const std::optional<stamp::Language> each = stamp::LanguageOfTag(rest.substr(0, end));
      rest.remove_prefix(end + 1);
      if (each) languages.push_back(*each);
    }
    std::vector<stamp::PackLauncher> launchers;
    for (const PackRow& row : packRows) launchers.push_back({row.fileName, row.launcher.bytes});
    packBytes = stamp::MakePack(launchers, languages, builtLauncher.bytes, {link, ""});
  });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* maker_pack_bytes() { return packBytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t maker_pack_size() { return packBytes.size(); }

// Whether a file is a zip, which the page opens as a pack.
EMSCRIPTEN_KEEPALIVE bool maker_is_zip(const std::uint8_t* bytes, std::size_t size) {
  return stamp::LooksLikeZip(stamp::ByteView(bytes, size));
}

// Opens a pack: when every launcher in it is genuine, the first becomes the
// opened launcher, as maker_open_launcher opens one, with its icon; the
// others' settings and the READMEs' languages are kept for the page to fill
// its rows with, and each launcher's verdict is shown. Gives "" or the
// refusal, naming each launcher that is not genuine, with its verdict, one
// line each, and keeps everything but the verdicts shown as it was.
EMSCRIPTEN_KEEPALIVE const char* maker_open_pack(const char* name, const std::uint8_t* bytes,
                                                 std::size_t size) {
  std::vector<ShownVerdict> refusals;
  const char* problem = AttemptToOpen([&] {
    stamp::OpenedPack pack =
        stamp::OpenPack(stamp::ByteView(bytes, size), name, builtLauncher.bytes);
    refusals = PackRefusals(pack, name);
    if (!refusals.empty()) return;
    const stamp::OpenedPackLauncher& first = pack.launchers.front();
    stamp::SourceLauncher source =
        stamp::CheckSource(first.bytes, first.fileName, builtLauncher.bytes);
    Base opened{std::move(source.bytes), first.fileName};
    Stamped read = ReadBackOf(opened.bytes, opened.name);
    std::vector<ShownVerdict> verdicts;
    std::vector<stamp::ReadmeLauncher> launchers;
    for (const stamp::OpenedPackLauncher& launcher : pack.launchers) {
      verdicts.push_back({KindOf(true, launcher.settings), launcher.line, ""});
      launchers.push_back({launcher.fileName, launcher.settings});
    }
    const bool differs = DiffersInShared(pack);
    stamped = std::move(read);
    openedPackDiffers = differs;
    shownVerdicts = std::move(verdicts);
    openedPackLaunchers = std::move(launchers);
    openedPackLanguages = std::move(pack.readmeLanguages);
    openedWasSigned = source.verdict.isSigned;
    openedLauncher = std::move(opened);
    fromOpened = true;
    pictureChosen = false;
    pictureLauncher = openedLauncher->bytes;
  });
  if (refusals.empty()) return problem;
  shownVerdicts = std::move(refusals);
  std::string lines;
  for (const ShownVerdict& refusal : shownVerdicts) {
    if (!lines.empty()) lines += "\n";
    lines += Worded(refusal);
  }
  return Answer(std::move(lines));
}

// The launchers of the pack opened last: their count, and a text of each by
// the keys of maker_result_text and "file-name", its name without .exe.
EMSCRIPTEN_KEEPALIVE std::size_t maker_opened_pack_count() { return openedPackLaunchers.size(); }
EMSCRIPTEN_KEEPALIVE const char* maker_opened_pack_text(std::size_t index, const char* key) {
  if (index >= openedPackLaunchers.size()) return Answer("");
  const stamp::ReadmeLauncher& launcher = openedPackLaunchers[index];
  if (std::string_view(key) == "file-name") return Answer(WithoutExeEnding(launcher.fileName));
  return Answer(SettingsText(launcher.settings, key));
}

// Whether the launchers of the pack opened last differ in their icon, maker
// or version, which the page gives them all from the first.
EMSCRIPTEN_KEEPALIVE bool maker_opened_pack_differs() { return openedPackDiffers; }

// The tags of the languages of the READMEs in the pack opened last, each
// ended by a line feed.
EMSCRIPTEN_KEEPALIVE const char* maker_opened_pack_languages() {
  std::string tags;
  for (const stamp::Language each : openedPackLanguages)
    tags += std::string(stamp::TagOf(each)) + "\n";
  return Answer(std::move(tags));
}

// The three ways to start a launcher, as rows of a pack: its program and
// options as they are, with -fullscreen, and with -windowed -noborder; the
// file names are its own with the way added, the descriptions its own with
// the way worded in the page's language. Gives the rows as lines (each
// ended by a line feed) of the file name, program, options and description,
// separated by tabs; a tab or line feed that a field holds is a space.
EMSCRIPTEN_KEEPALIVE const char* maker_three_ways(const char* fileName, const char* program,
                                                  const char* options, const char* description) {
  struct Way {
    std::string_view suffix, options, wording;
  };
  static constexpr Way kWays[] = {
      {"", "", ""},
      {"-fullscreen", "-fullscreen", "pack.three.fullscreen"},
      {"-windowed-noborder", "-windowed -noborder", "pack.three.windowed"}};
  const auto field = [](std::string text) {
    for (char& each : text) {
      if (each == '\t' || each == '\n') each = ' ';
    }
    return text;
  };
  const std::string own = options, ownDescription = description;
  std::string rows;
  for (const Way& way : kWays) {
    std::string wayOptions = own;
    if (!way.options.empty()) wayOptions += (own.empty() ? "" : " ") + std::string(way.options);
    std::string wayDescription = ownDescription;
    if (!way.wording.empty() && !ownDescription.empty()) {
      wayDescription = PageText(way.wording, {stamp::Text("description", ownDescription)});
    }
    rows += field(std::string(fileName) + std::string(way.suffix)) + "\t" + field(program) + "\t" +
            field(wayOptions) + "\t" + field(wayDescription) + "\n";
  }
  return Answer(std::move(rows));
}

}  // extern "C"
