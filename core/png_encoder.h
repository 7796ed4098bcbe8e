// A PNG writer of the project's own, for the 256-pixel icon image: the
// smallest of the files that it can make of the pixels, each colour type
// that holds them exactly (RGBA, RGB when every pixel is opaque, a palette
// when there are at most 256 colours), unfiltered or with each row's filter
// chosen, and packed in Deflate's two ways. Integers alone, so that every build gives the same
// bytes for the same pixels.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace stamp {

// A PNG of width x height 8-bit RGBA pixels, straight alpha, the top row
// first.
Bytes EncodePng(ByteView rgba, std::uint32_t width, std::uint32_t height);

}  // namespace stamp
