#include "png_encoder.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "deflate.h"

namespace stamp {
namespace {

constexpr std::uint8_t kTrueColourAlpha = 6;
constexpr std::size_t kBytesPerPixel = 4;
// The filters tried: none, and each row's own choice (-1); as optimisers
// find, one of the two gives the smallest file, and the other filters for
// all rows add time rather than bytes.
constexpr int kFilterChoices[] = {0, -1};

void PutBigEndian32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, std::string_view type, ByteView data) {
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(ByteView(out).subspan(start)));
}

std::uint8_t Paeth(int left, int up, int upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left), toUp = std::abs(estimate - up),
            toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return static_cast<std::uint8_t>(left);
  return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
}

// One row with filter type applied, after its filter byte.
void FilterRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t length,
               std::size_t pixel, int type, Bytes& out) {
  out.push_back(static_cast<std::uint8_t>(type));
  for (std::size_t at = 0; at < length; ++at) {
    const int left = at >= pixel ? row[at - pixel] : 0;
    const int up = previous != nullptr ? previous[at] : 0;
    const int upLeft = previous != nullptr && at >= pixel ? previous[at - pixel] : 0;
    int predicted = 0;
    switch (type) {
      case 1:
        predicted = left;
        break;
      case 2:
        predicted = up;
        break;
      case 3:
        predicted = (left + up) / 2;
        break;
      case 4:
        predicted = Paeth(left, up, upLeft);
        break;
      default:
        break;
    }
    out.push_back(static_cast<std::uint8_t>(row[at] - predicted));
  }
}

// The filtered rows: one filter type for all (0 to 4), or, for -1, each
// row's type chosen as the one whose bytes, taken as signed, sum least.
Bytes Filtered(ByteView rgba, std::uint32_t width, std::uint32_t height, int type) {
  const std::size_t length = std::size_t{width} * kBytesPerPixel;
  Bytes out;
  out.reserve((length + 1) * height);
  Bytes trial;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + length * y;
    const std::uint8_t* previous = y > 0 ? row - length : nullptr;
    int chosen = type;
    if (type < 0) {
      std::uint64_t best = ~std::uint64_t{0};
      for (int candidate = 0; candidate <= 4; ++candidate) {
        trial.clear();
        FilterRow(row, previous, length, kBytesPerPixel, candidate, trial);
        std::uint64_t sum = 0;
        for (std::size_t at = 1; at < trial.size(); ++at) {
          sum += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(trial[at])));
        }
        if (sum < best) {
          best = sum;
          chosen = candidate;
        }
      }
    }
    FilterRow(row, previous, length, kBytesPerPixel, chosen, out);
  }
  return out;
}

// The zlib stream of data packed as Deflate packs it.
Bytes ZlibStream(ByteView data, DeflateMatches matches) {
  Bytes stream = {0x78, 0xDA};
  const Bytes deflated = Deflate(data, matches);
  stream.insert(stream.end(), deflated.begin(), deflated.end());
  PutBigEndian32(stream, Adler32(data));
  return stream;
}

}  // namespace

std::uint32_t Adler32(ByteView bytes) {
  std::uint32_t low = 1, high = 0;
  for (const std::uint8_t byte : bytes) {
    low = (low + byte) % 65521;
    high = (high + low) % 65521;
  }
  return high << 16 | low;
}

Bytes EncodePng(ByteView rgba, std::uint32_t width, std::uint32_t height) {
  Bytes header;
  PutBigEndian32(header, width);
  PutBigEndian32(header, height);
  // 8 bits a sample, RGBA, deflate, the standard filters, not interlaced.
  header.insert(header.end(), {8, kTrueColourAlpha, 0, 0, 0});
  std::optional<Bytes> smallest;
  for (const int filter : kFilterChoices) {
    const Bytes rows = Filtered(rgba, width, height, filter);
    for (const DeflateMatches matches : {DeflateMatches::kFind, DeflateMatches::kNone}) {
      Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      PutChunk(png, "IHDR", header);
      PutChunk(png, "IDAT", ZlibStream(rows, matches));
      PutChunk(png, "IEND", {});
      if (!smallest || png.size() < smallest->size()) smallest = std::move(png);
    }
  }
  return std::move(*smallest);
}

}  // namespace stamp
