// A deflate compressor (RFC 1951) of the project's own: LZ77 over a 32 KiB
// window with lazy matching, and each block coded with Huffman codes made for
// it. It uses integers alone, so that every build gives the same bytes for
// the same input.
#pragma once

#include "bytes.h"

namespace stamp {

// How the data is packed: with matches of earlier bytes, or as literals
// alone, which codes noise such as a photo's more tightly.
enum class DeflateMatches { kFind, kNone };

// The raw deflate stream of data: no zlib header or check value.
Bytes Deflate(ByteView data, DeflateMatches matches = DeflateMatches::kFind);

}  // namespace stamp
