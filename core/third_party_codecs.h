// The libraries that decode pictures (PNG, JPEG, GIF and BMP), scale pixels
// and inflate (stb_image and stb_image_resize), behind functions of the
// project's own, so that only one file compiles them.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

namespace stamp {

// Decodes a PNG, a JPEG, the first frame of a GIF or a BMP to 8-bit RGBA, or
// gives nothing and sets failure to the decoder's reason, or to "" when its
// data unpacks to more than its size. A PNG's chunks must lie within it, and
// none may be an empty IDAT chunk, which the decoder copies from a buffer
// that it has not made.
bool DecodePicturePixels(ByteView file, std::uint32_t& width, std::uint32_t& height, Bytes& pixels,
                         std::string& failure);

enum class ScaleFilter { kBox, kSharp };

// Scales RGBA pixels with alpha weighting. The sharp filter is Mitchell's
// when shrinking and Catmull-Rom's when growing; the box filter averages.
// False when memory runs out.
bool ResizeRgba(const std::uint8_t* input, std::uint32_t inputWidth, std::uint32_t inputHeight,
                std::uint8_t* output, std::uint32_t outputWidth, std::uint32_t outputHeight,
                ScaleFilter filter);

enum class InflateResult { kDone, kPastSize, kDamaged };

// Inflates raw deflate data that should give exactly size bytes, its final
// block ending in its last byte: kPastSize when it would give more,
// kDamaged when it cannot be read, gives fewer, needs more data than it has
// or has bytes after its final block.
InflateResult InflateBytes(ByteView deflated, std::size_t size, Bytes& inflated);

}  // namespace stamp
