// Loads a program's icon through the Windows API, as Explorer does for a
// size, and writes what Windows gives:
//
//   icon_reader PROGRAM SIDE PIXELS
//
// Prints the width and height of the icon that LoadImageW gives for SIDE x
// SIDE from the program's MAINICON, and writes its colour pixels to the
// file PIXELS as 32-bit BGRA rows, the top row first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_reader PROGRAM SIDE PIXELS\n");
    return 2;
  }
  HMODULE program =
      LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (program == nullptr) {
    std::fprintf(stderr, "icon_reader: cannot load the program (error %lu)\n", GetLastError());
    return 2;
  }
  const int side = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  auto* icon = static_cast<HICON>(LoadImageW(program, L"MAINICON", IMAGE_ICON, side, side, 0));
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) {
    std::fprintf(stderr, "icon_reader: no icon (error %lu)\n", GetLastError());
    return 2;
  }
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  std::printf("%ld %ld\n", colour.bmWidth, colour.bmHeight);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = colour.bmWidth;
  format.bmiHeader.biHeight = -colour.bmHeight;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(colour.bmWidth) *
                                    static_cast<std::size_t>(colour.bmHeight) * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(colour.bmHeight),
                             pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != colour.bmHeight) {
    std::fprintf(stderr, "icon_reader: cannot read the pixels\n");
    return 2;
  }
  std::FILE* out = _wfopen(argv[3], L"wb");
  if (out == nullptr || std::fwrite(pixels.data(), 1, pixels.size(), out) != pixels.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "icon_reader: cannot write the pixels\n");
    return 2;
  }
  DestroyIcon(icon);
  return 0;
}
