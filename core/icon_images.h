// The images of a Windows icon: device-independent bitmaps with an AND mask,
// read in any of the depths that icon tools write, and made in the two
// formats of the launcher's icon slots from RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bytes.h"

namespace stamp {

// Pixels in RGBA order, straight alpha, the top row first.
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  Bytes pixels;
};

// A pixel counts as transparent in the AND mask, and in an 8-bit image,
// exactly where its alpha is below this.
inline constexpr std::uint8_t kOpaqueAlpha = 128;

// The size and depth that a bitmap's header gives.
struct BitmapFormat {
  std::uint32_t width, height, bits;
};

// Reads the header of an icon's bitmap; refuses, naming what, a header that
// is not an uncompressed bitmap of 1, 4, 8, 24 or 32 bits.
BitmapFormat ReadBitmapFormat(ByteView bitmap, std::string_view name, const Part& what);

// An icon's bitmap as RGBA: 32-bit images keep their alpha (or take the mask
// when every alpha is zero, as older tools write them); the others are
// opaque where the mask is clear.
RgbaImage DecodeIconBitmap(ByteView bitmap, std::string_view name = "the icon image",
                           const Part& what = {MessageId::kPartTheImage});

// The bytes of a side-by-side icon bitmap of the given depth (32 or 8),
// header, palette, colour rows and mask, as the launcher's slots hold it.
std::size_t IconBitmapSize(std::uint32_t side, std::uint32_t bits);

// The slot bitmap of a square image: at 32 bits its BGRA pixels, at 8 bits
// a 256-colour palette chosen from its own colours. The mask marks the
// pixels whose alpha is below kOpaqueAlpha; at 8 bits they are black.
Bytes EncodeIconBitmap(const RgbaImage& square, std::uint32_t bits);

// The image fitted inside a square, centred, transparent around.
RgbaImage FitIntoSquare(const RgbaImage& image);

// A square image scaled to side pixels a side with a sharp filter, with
// premultiplied alpha so that transparent pixels lend no colour to the edges.
RgbaImage ScaleSquare(const RgbaImage& square, std::uint32_t side);

// A square image of far more pixels than an image of largestSide needs,
// averaged down to eight times that (at least 256): the sharp filter's
// result from it is as good as from the full picture, at a fraction of the
// cost. Other images are given back as they are.
RgbaImage AverageDown(RgbaImage square, std::uint32_t largestSide);

}  // namespace stamp
