// The launcher maker page's way into the stamp-launcher core: plain C
// functions that take and give UTF-8 texts and byte buffers, so that the
// page's script needs nothing of Emscripten but its heap and UTF-8 copies. Every
// rule, message and conversion is the core's; this file only keeps the
// page's state between calls.
#include <emscripten/emscripten.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "icon_images.h"
#include "picture.h"
#include "settings_rules.h"
#include "stamping.h"

namespace {

// A launcher that downloads are stamped over, and how the core names it in
// its messages.
struct Base {
  stamp::Bytes bytes;
  std::string name;
};

// run-css.exe as built, which the page carries.
Base builtLauncher;
// A launcher that the user opened, to stamp over instead of the built one.
std::optional<Base> openedLauncher;
bool fromOpened = false;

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
    return Answer(refusal.what());
  } catch (const std::bad_alloc&) {
    return Answer("out of memory; close other tabs or give a smaller picture");
  }
}

const Base& CurrentBase() { return fromOpened && openedLauncher ? *openedLauncher : builtLauncher; }

// The version block pads its strings with spaces to fixed widths; Windows
// shows them without, and so does the form.
std::string WithoutPadding(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ReadBack(stamp::Bytes bytes, std::string_view name) {
  Stamped next;
  next.texts = stamp::ReadLauncher(bytes, name);
  next.settings = stamp::SettingsOf(next.texts);
  for (const stamp::IconImage& image : next.texts.icons) {
    next.icons.push_back(stamp::DecodeIconBitmap(image.bytes));
  }
  next.bytes = std::move(bytes);
  stamped = std::move(next);
}

// The current base with picture as its icon.
stamp::Bytes WithPicture(stamp::Picture picture) {
  const Base& base = CurrentBase();
  stamp::Changes change;
  change.icon = std::move(picture);
  return stamp::StampLauncher(base.bytes, base.name, change);
}

// A file's name without its .exe ending, in any case.
std::string WithoutExeEnding(std::string name) {
  constexpr std::string_view kEnding = ".exe";
  if (name.size() < kEnding.size()) return name;
  const std::size_t at = name.size() - kEnding.size();
  for (std::size_t index = 0; index < kEnding.size(); ++index) {
    if (std::tolower(static_cast<unsigned char>(name[at + index])) != kEnding[index]) return name;
  }
  name.erase(at);
  return name;
}

const stamp::RgbaImage* Icon(std::size_t index) {
  return index < stamped.icons.size() ? &stamped.icons[index] : nullptr;
}

}  // namespace

extern "C" {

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
// icon, or gives the refusal naming the file and keeps everything as it was.
// Its settings are then those of maker_result_text.
EMSCRIPTEN_KEEPALIVE const char* maker_open_launcher(const char* name, const std::uint8_t* bytes,
                                                     std::size_t size) {
  return Attempt([&] {
    Base opened{stamp::Bytes(bytes, bytes + size), name};
    ReadBack(opened.bytes, opened.name);
    openedLauncher = std::move(opened);
    fromOpened = true;
    pictureChosen = false;
    pictureLauncher = openedLauncher->bytes;
  });
}

// Chooses the base: the opened launcher (when one was opened) or the built
// one. A chosen picture's icon goes onto the new base: taken from the icon
// made of it, whose eight images the core copies byte for byte, so that it
// is the icon the picture itself gives. Gives "" or the refusal.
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
    } else {
      throw stamp::Refusal("the page asked about an unknown field " + std::string(kind));
    }
  });
}

// The warning that the command line gives for a file name that Windows takes
// for an installer, or "".
EMSCRIPTEN_KEEPALIVE const char* maker_installer_warning(const char* fileName) {
  const std::optional<std::string> warning =
      stamp::InstallerWarning(std::string(fileName) + ".exe");
  return Answer(warning ? *warning : "");
}

// Makes the chosen picture the launcher's icon: the bytes of a PNG, ICO, EXE
// or DLL when width is 0, or else width x height RGBA pixels that the browser
// decoded. Gives "" or why the picture cannot be used; the picture chosen
// before then stays.
EMSCRIPTEN_KEEPALIVE const char* maker_set_picture(const char* name, const std::uint8_t* bytes,
                                                   std::size_t size, std::uint32_t width,
                                                   std::uint32_t height) {
  return Attempt([&] {
    stamp::Picture picture;
    picture.name = name;
    if (width == 0) {
      picture.file.assign(bytes, bytes + size);
    } else {
      picture.pixels = stamp::RgbaImage{width, height, stamp::Bytes(bytes, bytes + size)};
    }
    pictureLauncher = WithPicture(std::move(picture));
    pictureChosen = true;
  });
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
    stamp::Changes changes;
    changes.options = options;
    changes.description = description;
    changes.maker = maker;
    changes.program = program;
    changes.version = stamp::ParseFileVersion("the version", version);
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
  if (kind == "options") return Answer(settings.options);
  if (kind == "program") return Answer(settings.program);
  if (kind == "program-folder") return Answer(stamp::ProgramFolder(settings.program));
  if (kind == "description") return Answer(settings.description);
  if (kind == "maker") return Answer(settings.maker);
  if (kind == "copyright") return Answer(WithoutPadding(stamped.texts.legalCopyright));
  if (kind == "version") return Answer(settings.version);
  if (kind == "command-line") return Answer(settings.program + " " + settings.options + " ");
  return Answer("");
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

}  // extern "C"
