// make-icon: writes the launcher's eight icon images, made from a picture
// as stamp-launcher's --icon makes them, as an .ico file. The committed
// resources/launcher.ico is made with it from resources/launcher-icon.png.
#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "launcher_layout.h"
#include "picture.h"

namespace {

// Writes the lowest size bytes of value, low byte first, as the .ico format stores its numbers:
// 134 in four bytes becomes 86 00 00 00 in hex. Higher bytes are dropped without an error, so a
// side of 256 written in one byte becomes 0, which .ico readers take as 256.
void Append(stamp::Bytes& bytes, std::uint32_t value, int size) {
  for (int byte = 0; byte < size; ++byte)
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 * byte));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make-icon PICTURE OUT.ico\n", stderr);
    return 2;
  }
  try {
    const std::vector<stamp::IconSlotFormat>& formats = stamp::LauncherIconFormats();
    const std::vector<stamp::Bytes> images =
        stamp::MakeIconImages({argv[1],
                               stamp::ReadWholeFile(argv[1], stamp::kLargestPictureFile,
                                                    stamp::MessageId::kPictureFileTooLarge,
                                                    stamp::MessageId::kFixPicture),
                               std::nullopt},
                              formats);
    stamp::Bytes icon;
    Append(icon, 0, 2);
    Append(icon, 1, 2);
    Append(icon, static_cast<std::uint32_t>(images.size()), 2);
    // Image data starts after the 6-byte header and one 16-byte entry for each image; with eight
    // images the first lies at 6 + 16 * 8 = 134.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t index = 0; index < images.size(); ++index) {
      Append(icon, formats[index].side, 1);
      Append(icon, formats[index].side, 1);
      Append(icon, 0, 2);  // no colour count, as for 8 bits and above
      Append(icon, 1, 2);
      Append(icon, formats[index].bits, 2);
      Append(icon, static_cast<std::uint32_t>(images[index].size()), 4);
      Append(icon, offset, 4);
      offset += static_cast<std::uint32_t>(images[index].size());
    }
    // The images must follow in the order of their entries and with no gaps, because the offsets
    // were summed that way.
    for (const stamp::Bytes& image : images) icon.insert(icon.end(), image.begin(), image.end());
    // The target is written only once the whole icon is built, so a refused picture leaves it
    // untouched.
    stamp::WriteTarget(argv[2], icon);
  } catch (const stamp::Refusal& refusal) {
    std::fprintf(stderr, "make-icon: %s\n", refusal.what());
    return 2;
  }
  return 0;
}
