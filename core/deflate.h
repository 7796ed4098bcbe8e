// A deflate compressor (RFC 1951) of the project's own, for PNG images and
// zip entries: LZ77 over a 32 KiB window with a one-byte lazy look-ahead, and
// each block coded with the fixed Huffman codes or with codes made for it,
// whichever is shorter. It uses integers alone, so that every build gives
// the same bytes for the same input.
#pragma once

#include "bytes.h"

namespace stamp {

// How the data is packed: with matches of earlier bytes, or as literals
// alone, which can code noise such as a photo's more tightly; the PNG
// encoder tries both and keeps the smaller.
enum class DeflateMatches { kFind, kNone };

// The raw deflate stream of data: no zlib header or check value.
Bytes Deflate(ByteView data, DeflateMatches matches = DeflateMatches::kFind);

}  // namespace stamp
