// File names as Windows takes them when it unpacks a zip, after Microsoft's
// "Naming Files, Paths, and Namespaces": which names it would create under
// another name or not at all, and when two names are one file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace stamp {

// Whether Windows creates a file or folder of exactly this name, one part of
// a path: not empty, "." or "..", without a control character, a backslash
// or another character that Windows refuses (< > : " / | ? *), not ending in
// a dot or a space (which Windows drops), not a device name, and not of the
// form of a short name such as RUN~1.EXE (which may name another file).
bool WindowsKeepsName(std::string_view part);

// Whether Windows takes a name for a device: CON, PRN, AUX, NUL, COM0 to
// COM9 and LPT0 to LPT9 (also with the superscript digits 1, 2 and 3), in
// any case, alone or followed by spaces or an extension, as in "nul.txt".
bool IsDeviceName(std::string_view part);

// The UTF-8 text with each character replaced by its simple case folding,
// by which Windows' comparisons of file names hold two names for one file.
std::string CaseFolded(std::string_view text);

// The names of a zip's entries as the files and folders that unpacking them
// makes. Each part is folded and hashed once, so adding names takes time in
// proportion to their length.
class WindowsNameSet {
 public:
  // Adds an entry's name, parts apart by '/', a folder's ending in '/'; its
  // parts must be ones that WindowsKeepsName takes. False when it names a
  // file or folder that an earlier name made, or needs a folder where an
  // earlier name made a file, or the other way round.
  bool Add(std::string_view name);

 private:
  struct Node {
    std::uint32_t id;
    bool folder;
    bool named;  // by an entry of its own, not only as another's folder
  };
  // By the folder's id and the part folded.
  std::unordered_map<std::string, Node> nodes_;
};

}  // namespace stamp
