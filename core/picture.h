// Pictures that can become a launcher's icon: a PNG, an .ico, a JPEG, the
// first frame of a GIF, a BMP, or a Windows executable or DLL with an icon,
// or pixels that something else decoded; and
// the making of the icon slots' eight images from them, and of the 256-pixel
// image that a picture of that size or more gives besides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "icon_images.h"
#include "pe_file.h"

namespace stamp {

// Bounds of the work for one picture, checked before anything is decoded.
inline constexpr std::uint32_t kLargestPictureSide = 4096;
inline constexpr std::size_t kLargestPictureFile = std::size_t{32} << 20;
// The PNG chunks walked for one picture, in all of its images, and in the
// 256-pixel image's form: far more than any encoder writes (libpng's data
// chunks of 8 KB make 4,096 of a 32 MB file), few enough to walk at once.
inline constexpr std::size_t kLargestPngChunkCount = 65536;

struct Picture {
  std::string name;                 // for messages
  Bytes file;                       // PNG, ICO, JPEG, GIF, BMP, EXE or DLL; unless pixels are given
  std::optional<RgbaImage> pixels;  // already decoded, as a browser decodes WebP or SVG
  // What a refusal tells the user to give instead: the formats that the
  // reader the picture came through takes (the page's browser takes more).
  MessageId fix = MessageId::kFixPicture;
};

// One entry of an icon group in a Windows executable.
struct IconGroupEntry {
  std::uint32_t width, height, bits, bytes, id;
};

// The entries of an icon group resource (GRPICONDIR), which is recorded as a
// structure of the file. Refuses a group that is cut short.
std::vector<IconGroupEntry> ReadIconGroup(PeFile& file, const ResourceData& group);

// The format of one slot of the launcher's icon: a square of side pixels at
// 32 or 8 bits, of exactly bytes bytes.
struct IconSlotFormat {
  std::uint32_t side, bits;
  std::size_t bytes;
};

// The 256 x 256 image of an icon, stored PNG-compressed as Windows reads it.
inline constexpr std::uint32_t kLargeIconSide = 256;

// The images made of a picture: a bitmap for each slot, and the 256-pixel
// PNG when one was asked for and the picture is that large.
struct MadeIcon {
  std::vector<Bytes> images;
  std::optional<Bytes> largeImage;
};

// One bitmap for each slot, in the slots' order. A picture whose images are
// exactly the slots' formats gives its images unchanged; otherwise each slot
// takes the picture's image of its size, or scales the nearest larger one
// (or the largest) down or up. Refuses, naming the picture, what cannot be
// read or is too large.
std::vector<Bytes> MakeIconImages(const Picture& picture, const std::vector<IconSlotFormat>& slots);

// The slots' bitmaps as MakeIconImages makes them and, when makeLargeImage,
// the 256-pixel image: made from the picture's image of 256 pixels or the
// smallest larger one, fitted into a square and scaled with the sharp
// filter, or none when the picture's largest image is smaller on its longer
// side. A picture of exactly the slots' images and a 256-pixel one besides
// gives the slots' images unchanged, and that one too when it keeps the form
// that stamping writes (see LargeIconFormFault), else written anew.
MadeIcon MakeIcon(const Picture& picture, const std::vector<IconSlotFormat>& slots,
                  bool makeLargeImage);

// The stored form of a 256-pixel square: a PNG, the same for the same pixels.
Bytes EncodeLargeIconImage(const RgbaImage& square);

// Where a 256-pixel image breaks the form that stamping writes and Windows
// reads, as an offset into it, or nothing when it keeps it: a PNG of
// 256 x 256 pixels, 8-bit RGBA, not interlaced, of a header, data chunks and
// an end alone, each with its right check value, whose zlib stream is whole
// and inflates to exactly the rows of that size, each with a filter type of
// 0 to 4. How its data was deflated is free, so that the image of any
// encoder counts. Its header is read before anything is inflated.
std::optional<std::size_t> LargeIconFormFault(ByteView png);

// Whether an icon's image is stored as a PNG.
bool IsPngImage(ByteView image);

// An icon's image as stored, a PNG or a bitmap, as RGBA; refuses, naming
// what, one that cannot be read.
RgbaImage DecodeStoredIconImage(ByteView image, std::string_view name, const Part& what);

}  // namespace stamp
