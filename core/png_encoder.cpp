#include "png_encoder.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "deflate.h"

namespace stamp {
namespace {

constexpr std::uint8_t kTrueColour = 2, kIndexed = 3, kTrueColourAlpha = 6;
constexpr std::size_t kPaletteSize = 256;

// The pixels in one colour type: each row's bytes, without filters.
struct Representation {
  std::uint8_t colourType;
  std::size_t bytesPerPixel;
  Bytes rows;  // height rows of width * bytesPerPixel bytes
  Bytes palette, transparency;
};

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
Bytes Filtered(const Representation& image, std::uint32_t width, std::uint32_t height, int type) {
  const std::size_t length = std::size_t{width} * image.bytesPerPixel;
  Bytes out;
  out.reserve((length + 1) * height);
  Bytes trial;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.rows.data() + length * y;
    const std::uint8_t* previous = y > 0 ? row - length : nullptr;
    int chosen = type;
    if (type < 0) {
      std::uint64_t best = ~std::uint64_t{0};
      for (int candidate = 0; candidate <= 4; ++candidate) {
        trial.clear();
        FilterRow(row, previous, length, image.bytesPerPixel, candidate, trial);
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
    FilterRow(row, previous, length, image.bytesPerPixel, chosen, out);
  }
  return out;
}

// The zlib stream of data packed as Deflate packs it.
Bytes ZlibStream(ByteView data, DeflateMatches matches) {
  Bytes stream = {0x78, 0xDA};
  const Bytes deflated = Deflate(data, matches);
  stream.insert(stream.end(), deflated.begin(), deflated.end());
  std::uint32_t low = 1, high = 0;
  for (const std::uint8_t byte : data) {
    low = (low + byte) % 65521;
    high = (high + low) % 65521;
  }
  PutBigEndian32(stream, high << 16 | low);
  return stream;
}

std::vector<Representation> RepresentationsOf(ByteView rgba) {
  std::vector<Representation> made;
  const std::size_t pixels = rgba.size() / 4;
  bool opaque = true;
  for (std::size_t pixel = 0; pixel < pixels && opaque; ++pixel)
    opaque = rgba[4 * pixel + 3] == 255;
  if (opaque) {
    Representation rgb{kTrueColour, 3, {}, {}, {}};
    rgb.rows.reserve(3 * pixels);
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
      rgb.rows.insert(rgb.rows.end(), rgba.begin() + static_cast<std::ptrdiff_t>(4 * pixel),
                      rgba.begin() + static_cast<std::ptrdiff_t>(4 * pixel + 3));
    }
    made.push_back(std::move(rgb));
  } else {
    made.push_back({kTrueColourAlpha, 4, Bytes(rgba.begin(), rgba.end()), {}, {}});
  }
  // A palette of the distinct colours, the transparent ones first so that
  // the transparency chunk stays short, each kind in the order of its value.
  auto colourAt = [&](std::size_t pixel) {
    return std::uint32_t{rgba[4 * pixel + 3]} << 24 | std::uint32_t{rgba[4 * pixel]} << 16 |
           std::uint32_t{rgba[4 * pixel + 1]} << 8 | rgba[4 * pixel + 2];
  };
  std::vector<std::uint32_t> colours;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    colours.push_back(colourAt(pixel));
    if (pixel % 4096 == 4095 || pixel + 1 == pixels) {
      std::sort(colours.begin(), colours.end());
      colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
      if (colours.size() > kPaletteSize) return made;
    }
  }
  Representation indexed{kIndexed, 1, {}, {}, {}};
  for (const std::uint32_t colour : colours) {
    indexed.palette.insert(indexed.palette.end(), {static_cast<std::uint8_t>(colour >> 16),
                                                   static_cast<std::uint8_t>(colour >> 8),
                                                   static_cast<std::uint8_t>(colour)});
    if (colour >> 24 != 255)
      indexed.transparency.push_back(static_cast<std::uint8_t>(colour >> 24));
  }
  indexed.rows.reserve(pixels);
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    const auto found = std::lower_bound(colours.begin(), colours.end(), colourAt(pixel));
    indexed.rows.push_back(static_cast<std::uint8_t>(found - colours.begin()));
  }
  made.push_back(std::move(indexed));
  return made;
}

}  // namespace

Bytes EncodePng(ByteView rgba, std::uint32_t width, std::uint32_t height) {
  std::optional<Bytes> smallest;
  for (const Representation& image : RepresentationsOf(rgba)) {
    // No filter, and each row's own choice: as optimisers find, one of the
    // two gives the smallest file, and the other filters for all rows add
    // time rather than bytes.
    const int filters[] = {0, -1};
    for (const int filter : filters) {
      const Bytes rows = Filtered(image, width, height, filter);
      for (const DeflateMatches matches : {DeflateMatches::kFind, DeflateMatches::kNone}) {
        Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes header;
        PutBigEndian32(header, width);
        PutBigEndian32(header, height);
        header.insert(header.end(), {8, image.colourType, 0, 0, 0});
        PutChunk(png, "IHDR", header);
        if (image.colourType == kIndexed) {
          PutChunk(png, "PLTE", image.palette);
          if (!image.transparency.empty()) PutChunk(png, "tRNS", image.transparency);
        }
        PutChunk(png, "IDAT", ZlibStream(rows, matches));
        PutChunk(png, "IEND", {});
        if (!smallest || png.size() < smallest->size()) smallest = std::move(png);
      }
    }
  }
  return std::move(*smallest);
}

}  // namespace stamp
