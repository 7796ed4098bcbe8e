// Reads a program's version block through the Windows version API, as
// Explorer's properties page does, and prints what it finds:
//
//   version_reader PROGRAM KEY...
//
// One line a field: the fixed part, every Translation pair, and the value of
// each KEY in the string table 040904e4 in brackets, or "KEY missing".
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: version_reader PROGRAM KEY...\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(argv[1], &ignored);
  void* block = size != 0 ? std::malloc(size) : nullptr;
  if (block == nullptr || !GetFileVersionInfoA(argv[1], 0, size, block)) {
    std::fprintf(stderr, "version_reader: no version block (error %lu)\n", GetLastError());
    return 2;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block, "\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    std::fprintf(stderr, "version_reader: no fixed part\n");
    return 2;
  }
  std::printf("FileVersion %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
              LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
              LOWORD(fixed->dwFileVersionLS));
  std::printf("ProductVersion %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
              LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
              LOWORD(fixed->dwProductVersionLS));
  std::printf("FileFlagsMask 0x%lx\nFileFlags 0x%lx\nFileOS 0x%lx\nFileType 0x%lx\n",
              fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType);
  std::printf("FileSubtype 0x%lx\nFileDate 0x%lx 0x%lx\n", fixed->dwFileSubtype,
              fixed->dwFileDateMS, fixed->dwFileDateLS);

  WORD* pairs = nullptr;
  if (VerQueryValueA(block, "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs),
                     &length)) {
    for (UINT pair = 0; pair < length / 4; ++pair) {
      std::printf("Translation 0x%04x %u\n", pairs[2 * pair], pairs[2 * pair + 1]);
    }
  }
  for (int key = 2; key < argc; ++key) {
    char path[128];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\040904e4\\%s", argv[key]);
    char* value = nullptr;
    if (VerQueryValueA(block, path, reinterpret_cast<void**>(&value), &length)) {
      std::printf("%s [%s]\n", argv[key], value);
    } else {
      std::printf("%s missing\n", argv[key]);
    }
  }
  std::free(block);
  return 0;
}
