// Whether a launcher is genuine: the code that the build made, with only
// what stamping writes changed. Every byte outside the slots (the checksum,
// the option and program slots, the version block's strings and numbers and
// the icon images) must equal the same byte of the launcher that the build
// made. A launcher with a 256-pixel image must hold it in the form that
// stamping writes (an 8-bit RGBA PNG of 256 x 256, however deflated), and is
// compared with the built one given that image: its entry in the icon group
// and the resource tree laid out for it must be stamping's bytes exactly.
// A signed launcher may differ besides in its security directory
// entry and one certificate table that it points at, at the end of the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.h"
#include "messages.h"
#include "stamping.h"

namespace stamp {

struct Verdict {
  // The release whose code the built launcher is: its file version as built.
  std::string release;
  // A certificate table follows the image.
  bool isSigned = false;
  // Where the file's own image ends: the signature, if any, begins there.
  std::size_t imageSize = 0;
  // What differs, first at which offset, worded for a player; nothing when
  // the launcher is genuine.
  std::optional<Message> difference;

  bool genuine() const { return !difference; }
};

// Compares a launcher with the built one. Refuses, naming it by name, bytes
// that are not a launcher at all, as reading it as SOURCE does.
Verdict CheckLauncher(ByteView image, std::string_view name, ByteView built);

// The line that says what a launcher is: genuine, with its release, whether
// it is signed and what it starts, or not genuine and why.
Message VerdictLine(const Verdict& verdict, std::string_view file,
                    const LauncherSettings& settings);

// A SOURCE to stamp over.
struct SourceLauncher {
  // Its bytes, without the certificate table and with the security entry
  // cleared when it was signed: a stamp would break the signature.
  Bytes bytes;
  // What it was found to be: genuine, and perhaps signed.
  Verdict verdict;
};

// Checks a SOURCE; refuses, with the verdict, one whose code is not genuine.
SourceLauncher CheckSource(ByteView image, std::string_view name, ByteView built);

}  // namespace stamp
