// Fuzzes the zip reader and the opening of packs, in memory. Checks that a
// zip that is read has only entries that the reader allows (at most its
// count, each name one that Windows unpacks as it is, each within the size
// limit), that the entries written again by the core's own writer read back
// the same, and that an opened pack has either its refusal alone or a
// launcher and a verdict line for each; its genuine launchers, packed
// again, open as the same launchers. The address and undefined-behaviour
// checks catch any read or write out of bounds.
//
// STAMP_FUZZ_LAUNCHER names the reference launcher that packs are checked
// against.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pack.h"
#include "zip.h"

namespace {

std::vector<std::uint8_t> builtLauncher;

// Limits small enough that a fuzzed input cannot make the reader fill
// memory, and large enough for a launcher.
constexpr std::size_t kLargestFuzzedEntry = std::size_t{1} << 20;

// Whether a name read is one that Windows unpacks as it is, inside the
// folder it is unpacked into: no backslash, colon or zero byte, and no part
// that is empty, "." or "..", or ends in a dot or a space; a folder's entry
// ends in '/'.
bool SafeName(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string("\\:\0", 3)) != std::string::npos) {
    return false;
  }
  const std::string path = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ') {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* path = std::getenv("STAMP_FUZZ_LAUNCHER");
  std::FILE* file = path == nullptr ? nullptr : std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "zip_fuzzer: set STAMP_FUZZ_LAUNCHER to a built launcher\n");
    std::exit(2);
  }
  std::uint8_t chunk[16384];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    builtLauncher.insert(builtLauncher.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const stamp::ByteView zip(data, size);
  std::vector<stamp::ZipEntry> entries;
  try {
    entries = stamp::ReadZip(zip, "fuzzed.zip", kLargestFuzzedEntry);
  } catch (const stamp::Refusal&) {
    return 0;
  }
  if (entries.size() > stamp::kLargestZipEntryCount) std::abort();
  for (const stamp::ZipEntry& entry : entries) {
    if (!SafeName(entry.name) || entry.bytes.size() > kLargestFuzzedEntry) std::abort();
  }
  // What was read, written again, reads back the same.
  const stamp::Bytes again = stamp::WriteZip(entries);
  const std::vector<stamp::ZipEntry> reread =
      stamp::ReadZip(again, "again.zip", kLargestFuzzedEntry);
  if (reread.size() != entries.size()) std::abort();
  for (std::size_t index = 0; index < entries.size(); ++index) {
    if (reread[index].name != entries[index].name || reread[index].bytes != entries[index].bytes) {
      std::abort();
    }
  }
  try {
    const stamp::OpenedPack pack = stamp::OpenPack(zip, "fuzzed.zip", builtLauncher);
    // A zip that holds anything but launchers and READMEs has its refusal
    // alone; a pack has a launcher at least.
    if (pack.refusal.has_value() != pack.launchers.empty()) std::abort();
    if (pack.refusal && stamp::Format(*pack.refusal, stamp::Language::kEnglish).empty()) {
      std::abort();
    }
    std::vector<stamp::PackLauncher> genuine;
    for (const stamp::OpenedPackLauncher& launcher : pack.launchers) {
      if (stamp::Format(launcher.line, stamp::Language::kEnglish).empty()) std::abort();
      if (launcher.genuine() && launcher.fileName.find_first_of("/\\") == std::string::npos) {
        genuine.push_back({launcher.fileName, launcher.bytes});
      }
    }
    if (!genuine.empty()) {
      const stamp::Language languages[] = {stamp::Language::kEnglish};
      try {
        const stamp::OpenedPack remade = stamp::OpenPack(
            stamp::MakePack(genuine, languages, builtLauncher), "remade.zip", builtLauncher);
        if (remade.launchers.size() != genuine.size()) std::abort();
        for (std::size_t index = 0; index < genuine.size(); ++index) {
          if (remade.launchers[index].bytes != genuine[index].bytes ||
              !remade.launchers[index].genuine()) {
            std::abort();
          }
        }
      } catch (const stamp::Refusal&) {
        // A name that a pack does not take, such as one without .exe's case
        // or with a character that Windows refuses.
      }
    }
  } catch (const stamp::Refusal&) {
  }
  return 0;
}
