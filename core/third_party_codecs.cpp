#include "third_party_codecs.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The decoder's blocks are bounded: a PNG of 4096 by 4096 pixels at 16 bits
// a channel needs 128 MiB for its unpacked rows, and a file whose data would
// unpack to more is damaged, however small it is.
constexpr std::size_t kLargestDecoderBlock = std::size_t{136} << 20;
bool decoderBlockRefused = false;

void* AllocateDecoderBlock(std::size_t size) {
  if (size > kLargestDecoderBlock) {
    decoderBlockRefused = true;
    return nullptr;
  }
  return std::malloc(size);
}

void* ResizeDecoderBlock(void* block, std::size_t size) {
  if (size > kLargestDecoderBlock) {
    decoderBlockRefused = true;
    return nullptr;
  }
  return std::realloc(block, size);
}

}  // namespace

#define STBI_MALLOC(size) AllocateDecoderBlock(size)
#define STBI_REALLOC(block, size) ResizeDecoderBlock(block, size)
#define STBI_FREE(block) std::free(block)

// PNG, JPEG, GIF and BMP, from memory, without the decoder's own SIMD paths
// or file access: the same pixels in every build, the tool's and the page's.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_SIMD
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace stamp {

bool DecodePicturePixels(ByteView file, std::uint32_t& width, std::uint32_t& height, Bytes& pixels,
                         std::string& failure) {
  int x = 0, y = 0, channels = 0;
  decoderBlockRefused = false;
  // The decoder gives up on some damage (a deflate block of the reserved
  // type) without a reason: an earlier one is cleared, and none is told as
  // corrupt data.
  stbi__g_failure_reason = nullptr;
  stbi_uc* decoded = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &x, &y,
                                           &channels, STBI_rgb_alpha);
  if (decoded == nullptr) {
    const char* reason = stbi_failure_reason();
    failure = decoderBlockRefused ? "" : reason != nullptr ? reason : "corrupt data";
    return false;
  }
  width = static_cast<std::uint32_t>(x);
  height = static_cast<std::uint32_t>(y);
  pixels.assign(decoded, decoded + std::size_t{4} * width * height);
  stbi_image_free(decoded);
  return true;
}

bool ResizeRgba(const std::uint8_t* input, std::uint32_t inputWidth, std::uint32_t inputHeight,
                std::uint8_t* output, std::uint32_t outputWidth, std::uint32_t outputHeight,
                ScaleFilter filter) {
  const stbir_filter chosen = filter == ScaleFilter::kBox ? STBIR_FILTER_BOX
                              : outputWidth < inputWidth  ? STBIR_FILTER_MITCHELL
                                                          : STBIR_FILTER_CATMULLROM;
  return stbir_resize_uint8_generic(
             input, static_cast<int>(inputWidth), static_cast<int>(inputHeight),
             static_cast<int>(4 * inputWidth), output, static_cast<int>(outputWidth),
             static_cast<int>(outputHeight), static_cast<int>(4 * outputWidth), 4, 3, 0,
             STBIR_EDGE_CLAMP, chosen, STBIR_COLORSPACE_LINEAR, nullptr) == 1;
}

InflateResult InflateBytes(ByteView deflated, std::size_t size, Bytes& inflated) {
  // The decoder fills its bit buffer up to four bytes past the code that it
  // decodes, and refuses a code that needs bits it has not loaded when the
  // buffer's end is near: four zero bytes after the data give it that room.
  // They are not data: the bits that it took are counted afterwards, and a
  // stream that needed any bit past its own bytes is damaged.
  constexpr std::size_t kReadAhead = 4;
  Bytes padded(deflated.begin(), deflated.end());
  padded.resize(deflated.size() + kReadAhead, 0);
  // One byte more than stated is room to tell data that gives more.
  inflated.assign(size + 1, 0);
  stbi__zbuf stream{};
  stream.zbuffer = padded.data();
  stream.zbuffer_end = padded.data() + padded.size();
  // The bits read are the bytes loaded less those still in the buffer.
  const auto bitsRead = [&] {
    return static_cast<std::size_t>(stream.zbuffer - padded.data()) * 8 -
           static_cast<std::size_t>(stream.num_bits);
  };
  // The decoder gives up on a block of the reserved type without a reason,
  // so the reason of an earlier failure is cleared first.
  stbi__g_failure_reason = nullptr;
  if (stbi__do_zlib(&stream, reinterpret_cast<char*>(inflated.data()), static_cast<int>(size + 1),
                    0, 0) == 0) {
    const char* reason = stbi_failure_reason();
    // Data cut short goes on decoding the zeros after it: what it gives
    // past its size from those is damage, not more data.
    return reason != nullptr && std::string_view(reason) == "output buffer limit" &&
                   bitsRead() <= 8 * deflated.size()
               ? InflateResult::kPastSize
               : InflateResult::kDamaged;
  }
  const auto got = static_cast<std::size_t>(stream.zout - stream.zout_start);
  if (got > size) return InflateResult::kPastSize;
  // The final block must end in the data's last byte.
  if (got < size || (bitsRead() + 7) / 8 != deflated.size()) return InflateResult::kDamaged;
  inflated.resize(size);
  return InflateResult::kDone;
}

}  // namespace stamp
