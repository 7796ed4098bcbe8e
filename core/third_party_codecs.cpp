#include "third_party_codecs.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "deflate.h"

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

// The writer's zlib stream: a header for the slowest setting, the deflated
// data and its Adler-32 check value.
unsigned char* ZlibStream(unsigned char* data, int size, int* streamSize, int /*quality*/) {
  const stamp::Bytes deflated = stamp::Deflate({data, static_cast<std::size_t>(size)});
  std::uint32_t low = 1, high = 0;
  for (int index = 0; index < size; ++index) {
    low = (low + data[index]) % 65521;
    high = (high + low) % 65521;
  }
  const std::uint32_t check = high << 16 | low;
  const std::size_t length = deflated.size() + 6;
  auto* stream = static_cast<unsigned char*>(std::malloc(length));
  if (stream == nullptr) return nullptr;
  stream[0] = 0x78;
  stream[1] = 0xDA;
  std::memcpy(stream + 2, deflated.data(), deflated.size());
  for (int byte = 0; byte < 4; ++byte) {
    stream[length - 4 + static_cast<std::size_t>(byte)] =
        static_cast<unsigned char>(check >> (24 - 8 * byte));
  }
  *streamSize = static_cast<int>(length);
  return stream;
}

}  // namespace

#define STBI_MALLOC(size) AllocateDecoderBlock(size)
#define STBI_REALLOC(block, size) ResizeDecoderBlock(block, size)
#define STBI_FREE(block) std::free(block)

// PNG alone, from memory, without the decoder's own SIMD paths or file access.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_SIMD
#define STBI_NO_THREAD_LOCALS
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBIW_ZLIB_COMPRESS ZlibStream
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace stamp {

bool DecodePngPixels(ByteView png, std::uint32_t& width, std::uint32_t& height, Bytes& pixels,
                     std::string& failure) {
  int x = 0, y = 0, channels = 0;
  decoderBlockRefused = false;
  stbi_uc* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &x, &y,
                                           &channels, STBI_rgb_alpha);
  if (decoded == nullptr) {
    failure = decoderBlockRefused ? "" : stbi_failure_reason();
    return false;
  }
  width = static_cast<std::uint32_t>(x);
  height = static_cast<std::uint32_t>(y);
  pixels.assign(decoded, decoded + std::size_t{4} * width * height);
  stbi_image_free(decoded);
  return true;
}

Bytes EncodePngPixels(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
  Bytes smallest;
  // The filter for all rows (none, sub, up, average, Paeth), then the
  // writer's own choice row by row; the first of equal size is kept.
  for (const int filter : {0, 1, 2, 3, 4, -1}) {
    stbi_write_force_png_filter = filter;
    int size = 0;
    unsigned char* png =
        stbi_write_png_to_mem(rgba, static_cast<int>(4 * width), static_cast<int>(width),
                              static_cast<int>(height), 4, &size);
    if (png == nullptr) throw std::bad_alloc();
    if (smallest.empty() || static_cast<std::size_t>(size) < smallest.size()) {
      smallest.assign(png, png + size);
    }
    std::free(png);
  }
  return smallest;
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

}  // namespace stamp
