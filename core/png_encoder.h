// A PNG writer of the project's own, for the 256-pixel icon image. Windows
// shows a PNG inside an icon only when it is 8-bit RGBA (colour type 6, not
// interlaced), so that is the one form written, whatever the pixels; of the
// ways to filter its rows and pack them with Deflate, the smallest file is
// kept. Integers alone, so that every build gives the same bytes for the
// same pixels.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace stamp {

// A PNG of width x height 8-bit RGBA pixels, straight alpha, the top row
// first: the header, one data chunk and the end, nothing else.
Bytes EncodePng(ByteView rgba, std::uint32_t width, std::uint32_t height);

// The check value that ends a zlib stream: the Adler-32 of the bytes packed.
std::uint32_t Adler32(ByteView bytes);

}  // namespace stamp
