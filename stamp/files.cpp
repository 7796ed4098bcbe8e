/*
 * Reads whole files up to a size limit, answers questions about paths, and replaces a target in
 * one step, with a Windows and a POSIX branch where the two differ. WriteTarget fills a numbered
 * partial file beside the target, flushes and closes it, and then moves it over the target; a
 * failure after the partial file exists removes it again. Reasons for a failure travel in errno,
 * which the Windows branch of ReplaceFile sets itself, and RefuseFile turns them into a refusal
 * that names the path.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "path_names.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace stamp {
namespace {

std::string Describe(int error) { return std::strerror(error); }

[[noreturn]] void RefuseFile(const std::string& path, Message problem) {
  Refuse(Say(MessageId::kFileProblem, {Text("file", path), Nested("problem", std::move(problem))}));
}

[[noreturn]] void RefuseFile(const std::string& path, MessageId problem, MessageId fix) {
  Refuse(Say(MessageId::kFileProblemFix,
             {Text("file", path), Nested("problem", Say(problem)), Nested("fix", Say(fix))}));
}

#ifdef _WIN32
// The UTF-16 name that the wide-character calls take.
std::wstring Widen(std::string_view text) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before the
  // call.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only counts the UTF-16 units. The size is passed explicitly, so no terminator
  // is counted; the wstring brings its own.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()); }

// The errno value nearest to a failed call's Windows error, for the message.
int ErrorNumberOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}
#endif

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
  return _wfopen(Widen(path).c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

bool IsFolder(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = AttributesOf(path);
  // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing path would
  // pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
  _wremove(Widen(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

std::string FolderOf(const std::string& path) {
  const std::size_t folderLength = path.size() - FileNameOf(path).size();
  // A bare file name leaves nothing in front of it, and "." then stands for the current folder.
  return folderLength == 0 ? std::string(".") : path.substr(0, folderLength);
}

// Exclusive creation fails with EEXIST when the name is taken, so an existing file is never
// overwritten; WriteTarget relies on that error to try its next name. On POSIX the mode 0777, less
// the umask, lets the result be run as a program.
int CreateNewFile(const std::string& path) {
#ifdef _WIN32
  return _wopen(Widen(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0777);
#endif
}

bool WriteAll(int file, const Bytes& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const std::size_t left = bytes.size() - written;
#ifdef _WIN32
    const int step = _write(file, bytes.data() + written, static_cast<unsigned>(left));
#else
    const ssize_t step = write(file, bytes.data() + written, left);
#endif
    // A write may take fewer bytes than it was given, so the loop continues from where the last
    // one stopped; a step of zero counts as failure, or the loop might never end.
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
#ifdef _WIN32
  return _commit(file) == 0;
#else
  // The bytes are flushed to the disk before the caller moves the file into place, so that the
  // target's name does not come to stand for data not yet stored.
  return fsync(file) == 0;
#endif
}

// Puts from in to's place; sets errno when it cannot.
bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return true;
  }
  errno = ErrorNumberOf(GetLastError());
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

Bytes ReadWholeFile(const std::string& path, std::size_t largest, MessageId tooLarge,
                    MessageId fix) {
  // On POSIX a folder may open for reading and fail only at the first read, so it is recognised
  // beforehand and gets its own message.
  if (IsFolder(path)) RefuseFile(path, MessageId::kIsAFolder, fix);
  errno = 0;
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) {
    const int error = errno;
    if (error == ENOENT) RefuseFile(path, MessageId::kNoSuchFile, fix);
    RefuseFile(path, Say(MessageId::kCannotOpen, {Text("reason", Describe(error))}));
  }
  Bytes bytes;
  std::uint8_t chunk[16384];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Tested after each chunk, so an oversized file costs at most one chunk of memory beyond the
    // limit. A file of exactly largest bytes passes.
    if (bytes.size() > largest) {
      std::fclose(file);
      RefuseFile(path, Say(tooLarge));
    }
    // A short count means either the end or an error; ferror tells the two apart after the loop.
    if (got < sizeof chunk) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    RefuseFile(path, Say(MessageId::kCannotRead, {Text("reason", Describe(error))}));
  }
  return bytes;
}

bool SameFile(const std::string& first, const std::string& second) {
#ifdef _WIN32
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for no right to the contents, just enough to query the file, and
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
    HANDLE handle =
        CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  // A file index is unique only within its volume, so the volume's serial number must match as
  // well.
  return identify(first, a) && identify(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
#else
  struct stat a {};
  struct stat b {};
  return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
#endif
}

bool Exists(const std::string& path) {
#ifdef _WIN32
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat status {};
  // lstat does not follow links, so a link whose destination is gone still counts as existing.
  return lstat(path.c_str(), &status) == 0;
#endif
}

void CheckTargetIsNoFolder(const std::string& target) {
  if (!IsFolder(target)) return;
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  // Both "out" and "out/" give the example "out/run-tf2.exe" on POSIX. back() has a character to
  // read because an empty path is not a folder.
  const bool ended = target.back() == '/' || target.back() == kSeparator;
  RefuseFile(target,
             Say(MessageId::kTargetIsAFolder,
                 {Text("example", (ended ? target : target + kSeparator) + "run-tf2.exe")}));
}

bool IsReadOnly(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         (access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
#endif
}

void WriteTarget(const std::string& target, const Bytes& bytes) {
  const std::string folder = FolderOf(target);
  std::string partial;
  int file = -1;
  int error = 0;
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    partial = target + ".partial-" + std::to_string(attempt);
    file = CreateNewFile(partial);
    error = errno;
    // Only a taken name is worth another number; any other error ends the search and is reported
    // below.
    if (file < 0 && error != EEXIST) break;
  }
  if (file < 0) {
    RefuseFile(target, Say(MessageId::kCannotWriteInFolder,
                           {Text("folder", folder), Text("reason", Describe(error))}));
  }
  const bool written = WriteAll(file, bytes);
  error = errno;
#ifdef _WIN32
  // The file is closed before the move because Windows does not move a file over the target while
  // this handle holds it open.
  const bool closed = _close(file) == 0;
#else
  const bool closed = close(file) == 0;
#endif
  if (!written || !closed) {
    RemoveFile(partial);
    RefuseFile(target, Say(MessageId::kCannotWrite, {Text("reason", Describe(error))}));
  }
  if (!ReplaceFile(partial, target)) {
    // Saved before RemoveFile, whose own calls may change errno.
    error = errno;
    RemoveFile(partial);
    RefuseFile(target, Say(MessageId::kCannotReplace, {Text("reason", Describe(error))}));
  }
}

void WriteText(std::FILE* out, std::string_view text) {
#ifdef _WIN32
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so output sent to a file or pipe falls through to
  // the plain bytes below.
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0) {
    // Text still waiting in out's buffer must appear before the text that bypasses that buffer.
    std::fflush(out);
    const std::wstring wide = Widen(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
#endif
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace stamp
