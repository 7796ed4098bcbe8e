// Reads a program's version block through the Windows version API, as
// Explorer's properties page does, and prints what it finds:
//
//   version_reader PROGRAM KEY...
//
// One line a field: the fixed part, every Translation pair, and the value of
// each KEY in the string table 040904e4 in brackets, or "KEY missing". It
// reads through the wide calls, as Explorer does, and prints the values in
// UTF-8, so that texts of any script show as Windows holds them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string Utf8Of(const wchar_t* wide, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: version_reader PROGRAM KEY...\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  void* block = size != 0 ? std::malloc(size) : nullptr;
  if (block == nullptr || !GetFileVersionInfoW(argv[1], 0, size, block)) {
    std::fprintf(stderr, "version_reader: no version block (error %lu)\n", GetLastError());
    return 2;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &length) ||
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
  if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&pairs),
                     &length)) {
    for (UINT pair = 0; pair < length / 4; ++pair) {
      std::printf("Translation 0x%04x %u\n", pairs[2 * pair], pairs[2 * pair + 1]);
    }
  }
  for (int key = 2; key < argc; ++key) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + argv[key];
    const std::string name = Utf8Of(argv[key], -1);
    wchar_t* value = nullptr;
    // The length in characters, up to the zero that ends the value.
    if (VerQueryValueW(block, path.c_str(), reinterpret_cast<void**>(&value), &length)) {
      std::printf("%s [%s]\n", name.substr(0, name.size() - 1).c_str(),
                  Utf8Of(value, static_cast<int>(wcsnlen(value, length))).c_str());
    } else {
      std::printf("%s missing\n", name.substr(0, name.size() - 1).c_str());
    }
  }
  std::free(block);
  return 0;
}
