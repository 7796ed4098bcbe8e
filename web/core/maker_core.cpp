// The launcher maker page's way into the stamp-launcher core: plain C
// functions that take and give UTF-8 texts and byte buffers, so that the
// page's script needs nothing of Emscripten but its heap and UTF-8 copies. Every
// rule, message and conversion is the core's; this file only keeps the
// page's state between calls.
#include <emscripten/emscripten.h>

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

// How the core names the base launcher in its messages.
constexpr std::string_view kBaseName = "run-css.exe";

// The launcher that every download is stamped from: run-css.exe as built.
stamp::Bytes baseLauncher;
// The base with the chosen picture written into its icon slots, or the base
// itself. The slots do not overlap and every stamp recomputes the checksum,
// so stamping the texts onto it gives the bytes of stamping all at once,
// without scaling the picture again at every key press.
stamp::Bytes pictureLauncher;

// The last launcher stamped, read back as Windows will read it.
struct Stamped {
  stamp::Bytes bytes;
  stamp::LauncherTexts texts;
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

// The version block pads its strings with spaces to fixed widths; Windows
// shows them without, and so does the form.
std::string WithoutPadding(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void ReadBack(stamp::Bytes bytes) {
  Stamped next;
  next.texts = stamp::ReadLauncher(bytes, kBaseName);
  for (const stamp::IconImage& image : next.texts.icons) {
    next.icons.push_back(stamp::DecodeIconBitmap(image.bytes));
  }
  next.bytes = std::move(bytes);
  stamped = std::move(next);
}

const stamp::RgbaImage* Icon(std::size_t index) {
  return index < stamped.icons.size() ? &stamped.icons[index] : nullptr;
}

}  // namespace

extern "C" {

// Takes the base launcher's bytes; gives "" or why they are no launcher.
EMSCRIPTEN_KEEPALIVE const char* maker_set_base(const std::uint8_t* bytes, std::size_t size) {
  return Attempt([&] {
    stamp::Bytes base(bytes, bytes + size);
    ReadBack(base);
    baseLauncher = base;
    pictureLauncher = std::move(base);
  });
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
    stamp::Changes changes;
    changes.icon = std::move(picture);
    pictureLauncher = stamp::StampLauncher(baseLauncher, kBaseName, changes);
  });
}

// The largest side of a picture that the core takes; the page scales larger
// photos down to it before handing over their pixels.
EMSCRIPTEN_KEEPALIVE std::uint32_t maker_largest_picture_side() {
  return stamp::kLargestPictureSide;
}

// Goes back to the base launcher's own icon.
EMSCRIPTEN_KEEPALIVE void maker_clear_picture() { pictureLauncher = baseLauncher; }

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
    ReadBack(stamp::StampLauncher(pictureLauncher, kBaseName, changes));
  });
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* maker_result_bytes() { return stamped.bytes.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t maker_result_size() { return stamped.bytes.size(); }

// A text of the last stamped launcher, as read back from its bytes: the
// form's fields, the version block's strings as Windows' file properties show
// them, and the line that the launcher hands to the shell before its own
// arguments.
EMSCRIPTEN_KEEPALIVE const char* maker_result_text(const char* key) {
  const std::string_view kind = key;
  const stamp::LauncherTexts& texts = stamped.texts;
  if (kind == "options") return Answer(texts.options);
  if (kind == "program") return Answer(texts.program);
  if (kind == "description") return Answer(WithoutPadding(texts.fileDescription));
  if (kind == "company") return Answer(WithoutPadding(texts.companyName));
  if (kind == "copyright") return Answer(WithoutPadding(texts.legalCopyright));
  if (kind == "version") return Answer(stamp::FormatFileVersion(texts.fixedFileVersion));
  if (kind == "command-line") return Answer(texts.program + " " + texts.options + " ");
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
