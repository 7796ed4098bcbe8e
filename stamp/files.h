// The files that stamp-launcher reads and writes, named by UTF-8 paths. On
// Windows every name goes through the wide-character calls, so that any name
// that Windows allows works whatever the code page; elsewhere the bytes are
// the name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "bytes.h"

namespace stamp {

// Reads a file of at most largest bytes; tooLarge says why a larger one is
// refused, fix what to give instead of a file that is not there.
Bytes ReadWholeFile(const std::string& path, std::size_t largest, MessageId tooLarge,
                    MessageId fix);

// Whether both paths name one existing file.
bool SameFile(const std::string& first, const std::string& second);

// Whether anything, a file or a folder, has that name.
bool Exists(const std::string& path);

// Refuses a TARGET that is a folder, which no file can replace.
void CheckTargetIsNoFolder(const std::string& target);

// Whether an existing file is marked read-only: Windows' attribute, or no
// write permission for anyone on POSIX, which root could write to all the
// same. Such a file is never replaced: Windows will not, and the tool keeps
// the same promise everywhere.
bool IsReadOnly(const std::string& path);

// Writes to a new file beside the target, then puts it in the target's
// place, so that the target is either complete or as it was.
void WriteTarget(const std::string& target, const Bytes& bytes);

// Writes UTF-8 text to out: as characters to a Windows console, which would
// show the bytes in its own code page otherwise, and as the bytes elsewhere.
void WriteText(std::FILE* out, std::string_view text);

}  // namespace stamp
