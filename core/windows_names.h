// File names as Windows takes them when it unpacks a zip, after Microsoft's
// "Naming Files, Paths, and Namespaces": which names it would create under
// another name or not at all, and when two names are one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stamp {

// Whether Windows creates a file or folder of exactly this name, one part of
// a path: not empty, "." or "..", without a control character, a backslash
// or another character that Windows refuses (< > : " / | ? *), not ending in
// a dot or a space (which Windows drops), not a device name, not of the
// form of a short name such as RUN~1.EXE (which may name another file), and
// at most 255 UTF-16 units long, the most that its file systems take.
bool WindowsKeepsName(std::string_view part);

// Whether Windows takes a name for a device: CON, PRN, AUX, NUL, COM0 to
// COM9 and LPT0 to LPT9 (also with the superscript digits 1, 2 and 3), in
// any case, alone or followed by spaces or an extension, as in "nul.txt".
bool IsDeviceName(std::string_view part);

// The UTF-8 text with each character replaced by its simple case folding,
// by which Windows' comparisons of file names hold two names for one file.
std::string CaseFolded(std::string_view text);

// The names of a zip's entries as the files and folders that unpacking them
// makes, compared as Windows compares them, after CaseFolded. The names are
// sorted once, never each compared with every other, so that the time
// grows with their length and count alone.
class WindowsNameSet {
 public:
  // Adds an entry's name, parts apart by '/', a folder's ending in '/'; its
  // parts must be ones that WindowsKeepsName takes.
  void Add(std::string_view name);

  // Of the names added, the first (by the order they were added in) that
  // is the same file or folder as another, or needs as its folder a name
  // that another made a file, or the other way round; or nothing.
  std::optional<std::size_t> FirstClash() const;

 private:
  struct Added {
    std::string folded;  // without a folder's '/'
    bool folder;
  };
  std::vector<Added> added_;
};

}  // namespace stamp
