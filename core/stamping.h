// Stamping: a finished launcher's bytes with new settings written into its
// slots in place, its resource section laid out anew when the icon's
// 256-pixel image comes, goes or changes, and the settings read back from a
// launcher's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "picture.h"
#include "settings_rules.h"

namespace stamp {

// What to write; an absent field keeps what the source holds.
struct Changes {
  std::optional<std::string> options;
  std::optional<std::string> description;
  std::optional<std::string> maker;  // CompanyName and LegalCopyright
  std::optional<std::string> program;
  std::optional<FileVersion> version;
  std::optional<Picture> icon;
};

// One image of a launcher's icon, as stored.
struct IconImage {
  std::uint32_t width, height, bits;
  Bytes bytes;
};

// What a launcher holds in its slots, as read back from its bytes.
struct LauncherTexts {
  std::string options;
  std::string program;
  std::string companyName;
  std::string fileDescription;
  std::string fileVersion;
  std::string legalCopyright;
  FileVersion fixedFileVersion;
  std::vector<IconImage> icons;  // in the order of the icon group, the 256-pixel PNG last
};

// A launcher's settings as the flags that would make them give them: the
// texts without their padding, the version as A.B.C.D, the maker as
// CompanyName holds it.
struct LauncherSettings {
  std::string program;
  std::string options;
  std::string description;
  std::string maker;
  std::string version;
};

LauncherSettings SettingsOf(const LauncherTexts& texts);

// A string of the version block as Windows shows it: without the spaces that
// pad it to its slot's width.
std::string WithoutPadding(std::string text);

// Reads the slots of a launcher; refuses, naming it by source, bytes that are
// not a 32-bit launcher of this project.
LauncherTexts ReadLauncher(ByteView image, std::string_view source);

struct LauncherLayout;
// The same for a launcher whose layout has been read.
LauncherTexts TextsOf(ByteView image, const LauncherLayout& layout);
// Its texts and file version alone, without the icon's images.
LauncherTexts SlotTextsOf(ByteView image, const LauncherLayout& layout);

// The source's bytes with the changes written in place and the checksum
// recomputed. A picture of 256 pixels or more gives the icon a ninth image
// of that size, a smaller one takes it out; without a picture the source's
// stays. Refuses a source that is no launcher or is damaged, a bad
// setting (named by its command-line flag), and a picture that cannot be
// read. The stamped bytes are read back before they are given: they have
// the source's layout.
Bytes StampLauncher(ByteView image, std::string_view source, const Changes& changes);

}  // namespace stamp
