#include "stamp_command.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"
#include "settings_rules.h"
#include "stamping.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stamp {
namespace {

constexpr std::size_t kLargestSource = 64 << 20;

constexpr const char* kHelp =
    "usage: stamp-launcher SOURCE.exe TARGET.exe [--options TEXT] [--program NAME.exe]\n"
    "                      [--description TEXT] [--maker TEXT] [--version A.B.C.D]\n"
    "                      [--icon PICTURE]\n"
    "\n"
    "Copies the launcher SOURCE.exe to TARGET.exe with only the named settings rewritten\n"
    "in place; everything else stays byte for byte as it is.\n"
    "\n"
    "  --options TEXT      the options the program gets before the launcher's arguments\n"
    "                      (1 to 255 characters, no space at either end)\n"
    "  --program NAME.exe  the program to start, beside the launcher (up to 63\n"
    "                      characters, a file name ending in .exe; hl2.exe as built)\n"
    "  --description TEXT  the version block's FileDescription (up to 60 characters)\n"
    "  --maker TEXT        CompanyName and LegalCopyright (up to 60 characters)\n"
    "  --version A.B.C.D   the file version, four numbers from 0 to 65535\n"
    "  --icon PICTURE      the application icon, made from a PNG (up to 4096 pixels a\n"
    "                      side), an .ico, or a program or DLL with an icon (up to 32 MB)\n"
    "  --help              this text\n"
    "\n"
    "Each value may also follow its flag after '=', as in --options=\"-game tf\".\n"
    "Texts are printable ASCII without \" or \\. Exits with 0 when TARGET.exe is written,\n"
    "and with 2, writing nothing, when anything is wrong.\n";

// A problem worth one line to the user; ends the command with kRefused.
[[noreturn]] void Refuse(const std::string& message) { throw Refusal(message); }

std::string Describe(int error) { return std::strerror(error); }

// Reads a file of at most largest bytes; tooLarge says why a larger one is
// refused, fix what to give instead of a file that is not there.
Bytes ReadWholeFile(const std::string& path, std::size_t largest, std::string_view tooLarge,
                    std::string_view fix) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    const int error = errno;
    if (error == ENOENT) {
      Refuse(path + ": no such file; " + std::string(fix));
    }
    Refuse(path + ": cannot be opened (" + Describe(error) + "); check its name and permissions");
  }
  Bytes bytes;
  std::uint8_t chunk[16384];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > largest) {
      std::fclose(file);
      Refuse(path + ": " + std::string(tooLarge));
    }
    if (got < sizeof chunk) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    Refuse(path + ": cannot be read (" + Describe(error) + "); give a file, not a folder");
  }
  return bytes;
}

// Whether both paths name one existing file.
bool SameFile(const std::string& first, const std::string& second) {
#ifdef _WIN32
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION a{}, b{};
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

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

int CreateNewFile(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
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
    if (step <= 0) return false;
    written += static_cast<std::size_t>(step);
  }
#ifdef _WIN32
  return _commit(file) == 0;
#else
  return fsync(file) == 0;
#endif
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Writes to a new file beside the target, then puts it in the target's
// place, so that the target is either complete or as it was.
void WriteTarget(const std::string& target, const Bytes& bytes) {
  const std::string folder = FolderOf(target);
  std::string partial;
  int file = -1;
  int error = 0;
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    partial = target + ".partial-" + std::to_string(attempt);
    file = CreateNewFile(partial);
    error = errno;
    if (file < 0 && error != EEXIST) break;
  }
  if (file < 0) {
    Refuse(target + ": cannot write in the folder " + folder + " (" + Describe(error) +
           "); give a TARGET in a folder that exists and that you may write to");
  }
  const bool written = WriteAll(file, bytes);
  error = errno;
#ifdef _WIN32
  const bool closed = _close(file) == 0;
#else
  const bool closed = close(file) == 0;
#endif
  if (!written || !closed) {
    std::remove(partial.c_str());
    Refuse(target + ": cannot be written (" + Describe(error) + "); free some space and try again");
  }
  if (!ReplaceFile(partial, target)) {
    error = errno;
    std::remove(partial.c_str());
    Refuse(target + ": cannot be replaced (" + Describe(error) +
           "); close any program that holds it, or give another TARGET");
  }
}

struct Command {
  std::vector<std::string> files;
  Changes changes;
  std::optional<std::string> icon;
  bool help = false;
};

Command ParseArguments(std::span<const std::string_view> arguments) {
  Command command;
  const std::string seeHelp = "; see stamp-launcher --help";
  std::optional<std::string> version;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string_view argument = arguments[index];
    if (argument == "--help" || argument == "-h") {
      command.help = true;
      return command;
    }
    if (argument.size() < 2 || argument.substr(0, 2) != "--") {
      if (!argument.empty() && argument[0] == '-' && argument.size() > 1) {
        Refuse("unknown option " + std::string(argument) + seeHelp);
      }
      command.files.emplace_back(argument);
      continue;
    }
    // --flag VALUE, or --flag=VALUE.
    const std::size_t equals = argument.find('=');
    const std::string_view flag = argument.substr(0, equals);
    std::optional<std::string>* slot = nullptr;
    if (flag == "--options") slot = &command.changes.options;
    if (flag == "--description") slot = &command.changes.description;
    if (flag == "--maker") slot = &command.changes.maker;
    if (flag == "--version") slot = &version;
    if (flag == "--program") slot = &command.changes.program;
    if (flag == "--icon") slot = &command.icon;
    if (slot == nullptr) {
      Refuse("unknown option " + std::string(flag) + seeHelp);
    }
    if (equals == std::string_view::npos && index + 1 >= arguments.size()) {
      Refuse(std::string(flag) + " needs a value" + seeHelp);
    }
    if (slot->has_value()) {
      Refuse(std::string(flag) + " is given twice; give it once");
    }
    *slot = std::string(equals == std::string_view::npos ? arguments[++index]
                                                         : argument.substr(equals + 1));
  }
  if (command.files.size() != 2) {
    Refuse("give SOURCE.exe and TARGET.exe" + seeHelp);
  }
  if (version) command.changes.version = ParseFileVersion("--version", *version);
  return command;
}

int Run(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err) {
  Command command = ParseArguments(arguments);
  if (command.help) {
    std::fputs(kHelp, out);
    return kDone;
  }
  const std::string& source = command.files[0];
  const std::string& target = command.files[1];
  const Bytes image = ReadWholeFile(
      source, kLargestSource,
      "is far too large for a launcher; give the path of a launcher such as run-css.exe",
      "give the path of a launcher such as run-css.exe");
  if (command.icon) {
    command.changes.icon = Picture{
        *command.icon,
        ReadWholeFile(*command.icon, kLargestPictureFile,
                      "is larger than 32 MB; stamp-launcher takes pictures of at most 32 MB",
                      "give a PNG, an .ico, or a program or DLL that has an icon"),
        std::nullopt};
  }
  if (target == source || SameFile(source, target)) {
    Refuse(target + ": is SOURCE itself; give another TARGET, SOURCE is never changed");
  }
  const Bytes stamped = StampLauncher(image, source, command.changes);
  WriteTarget(target, stamped);
  if (const auto warning = InstallerWarning(target)) {
    std::fprintf(err, "stamp-launcher: warning: %s\n", warning->c_str());
  }
  return kDone;
}

}  // namespace

int RunStampCommand(std::span<const std::string_view> arguments, std::FILE* out, std::FILE* err) {
  try {
    return Run(arguments, out, err);
  } catch (const Refusal& refusal) {
    std::fprintf(err, "stamp-launcher: %s\n", refusal.what());
  } catch (const std::bad_alloc&) {
    std::fputs("stamp-launcher: out of memory\n", err);
  }
  return kRefused;
}

}  // namespace stamp
