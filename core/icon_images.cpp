/*
 * Turns the bitmaps of Windows icons into top-down RGBA pixels, and square RGBA pictures into
 * 32-bit or 8-bit icon bitmaps. Reading goes through one check of the header and lengths, which
 * yields offsets that the decoder then follows without bounds checks of its own. Writing at 8 bits
 * first chooses a palette by counting colours and, if there are too many, cutting the colour space
 * into boxes. A picture that is not square has to be fitted into a square before it is averaged
 * down, scaled or encoded, because those steps judge its size by the width alone. The functions
 * share no state beyond their arguments.
 */
#include "icon_images.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "third_party_codecs.h"

namespace stamp {
namespace {

constexpr std::size_t kBitmapHeaderSize = 40;
// Bounds the arithmetic as well as the picture: 4096 x 4096 pixels of 4 bytes are 64 MiB, so the
// sizes worked out from a header fit even a 32-bit size_t.
constexpr std::uint32_t kLargestSide = 4096;
constexpr std::size_t kPaletteEntries = 256;

// Bitmap rows are padded to whole 32-bit words. A mask row of 48 pixels gives (48 + 31) / 32 = 2
// words, so 8 bytes, though 6 would hold its bits.
std::size_t RowBytes(std::uint32_t width, std::uint32_t bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// The parts of an icon's bitmap, as offsets into it.
struct BitmapLayout {
  // The format's height is that of the picture, half of what the header states. There are no
  // palette entries above 8 bits, and the mask offset may be read from only when hasMask is set.
  BitmapFormat format;
  std::size_t palette, paletteEntries, colours, mask;
  bool hasMask;
};

// Checks fields in the order in which later ones depend on them, then lays palette, colour rows
// and mask end to end. Whoever gets a layout back may read the palette and all colour rows without
// further checks.
BitmapLayout ReadBitmapLayout(ByteView bitmap, std::string_view name, const Part& what) {
  const ByteReader in(bitmap, name, MessageId::kFixIconTool);
  // The code after each call relies on this not returning: the reads and shifts below assume that
  // the checks before them held.
  auto refuse = [&](Message problem) {
    in.RefuseWithFix(Say(MessageId::kImageProblem,
                         {Nested("image", Named(what)), Nested("problem", std::move(problem))}));
  };
  if (!in.Holds(0, kBitmapHeaderSize)) refuse(Say(MessageId::kBitmapCutShort));
  const std::uint32_t headerSize = in.U32(0);
  // Longer headers than the 40-byte one are accepted, since the fields read here lie within the
  // first 40 bytes and the palette is looked for after the stated size.
  if (headerSize < kBitmapHeaderSize || headerSize > bitmap.size()) {
    refuse(Say(MessageId::kBitmapUnknownKind));
  }
  const auto width = static_cast<std::int32_t>(in.U32(4));
  const auto doubledHeight = static_cast<std::int32_t>(in.U32(8));
  const std::uint32_t bits = in.U16(14);
  const std::uint32_t compression = in.U32(16);
  const std::uint32_t coloursUsed = in.U32(32);
  // The stored height counts the colour rows and the mask rows, so it must be even and at least 2:
  // a 32-pixel icon states 64. Negative heights, which mark top-down bitmaps, are refused too, as
  // the decoder assumes bottom-up rows.
  if (width <= 0 || doubledHeight <= 1 || doubledHeight % 2 != 0 ||
      static_cast<std::uint32_t>(width) > kLargestSide ||
      static_cast<std::uint32_t>(doubledHeight / 2) > kLargestSide) {
    refuse(Say(MessageId::kBitmapSize));
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    refuse(Say(MessageId::kBitmapDepth, {Number("bits", bits)}));
  }
  if (compression != 0) refuse(Say(MessageId::kBitmapCompressed));
  BitmapLayout layout{};
  layout.format = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(doubledHeight / 2),
                   bits};
  layout.palette = headerSize;
  if (bits <= 8) {
    // Zero colours used means a full palette, so 16 entries at 4 bits. A shorter palette is
    // allowed and moves the colour rows forward; a longer one than the depth can index is refused.
    layout.paletteEntries = coloursUsed == 0 ? std::size_t{1} << bits : coloursUsed;
    if (layout.paletteEntries > (std::size_t{1} << bits)) refuse(Say(MessageId::kBitmapPalette));
  }
  layout.colours = layout.palette + 4 * layout.paletteEntries;
  layout.mask = layout.colours + RowBytes(layout.format.width, bits) * layout.format.height;
  const std::size_t end = layout.mask + RowBytes(layout.format.width, 1) * layout.format.height;
  if (!in.Holds(0, layout.mask)) refuse(Say(MessageId::kBitmapCutShort));
  layout.hasMask = in.Holds(0, end);
  // Only a 32-bit image can do without its mask: its alpha says it all.
  if (!layout.hasMask && bits != 32) refuse(Say(MessageId::kBitmapCutShort));
  return layout;
}

// The row is the stored one, counted from the bottom, not the picture's y. The leftmost pixel is
// the highest bit: x = 10 reads byte 1, bit 5.
bool MaskBit(ByteView bitmap, const BitmapLayout& layout, std::uint32_t x, std::uint32_t row) {
  const std::size_t at = layout.mask + RowBytes(layout.format.width, 1) * row + x / 8;
  return (bitmap[at] >> (7 - x % 8) & 1) != 0;
}

// An 8-bit image's palette: the distinct colours of its opaque pixels when
// there are few enough, else a median cut of them; black for transparent
// pixels besides when the image has any.
using Colour = std::uint32_t;  // 0xRRGGBB

// Channels 0, 1 and 2 are red, green and blue: channel 1 of 0x123456 is 0x34.
std::uint32_t Channel(Colour colour, int channel) { return colour >> (16 - 8 * channel) & 0xFF; }

// A run of histogram entries, end excluded, with its pixel total and the channel in which its
// colours spread widest. The boxes together cover the histogram without overlap, so sorting within
// one leaves the others' positions valid.
struct Box {
  std::size_t begin, end;  // into the histogram
  std::uint64_t count;
  int axis;
  std::uint32_t range;
};

// Must run again whenever a box's bounds change. The box needs at least one entry: with none, low
// would stay above high and the unsigned subtraction would wrap. On equal ranges the earlier
// channel wins, red before green before blue.
void MeasureBox(Box& box, const std::vector<std::pair<Colour, std::uint32_t>>& histogram) {
  box.count = 0;
  std::array<std::uint32_t, 3> low{255, 255, 255}, high{0, 0, 0};
  for (std::size_t index = box.begin; index < box.end; ++index) {
    box.count += histogram[index].second;
    for (int channel = 0; channel < 3; ++channel) {
      const std::uint32_t value = Channel(histogram[index].first, channel);
      low[static_cast<std::size_t>(channel)] =
          std::min(low[static_cast<std::size_t>(channel)], value);
      high[static_cast<std::size_t>(channel)] =
          std::max(high[static_cast<std::size_t>(channel)], value);
    }
  }
  box.axis = 0;
  box.range = 0;
  for (int channel = 0; channel < 3; ++channel) {
    const std::uint32_t range =
        high[static_cast<std::size_t>(channel)] - low[static_cast<std::size_t>(channel)];
    if (range > box.range) {
      box.range = range;
      box.axis = channel;
    }
  }
}

// Takes the histogram by value because it reorders it. Its colours must be distinct and their
// counts above zero, or the means below could divide by zero.
std::vector<Colour> MedianCut(std::vector<std::pair<Colour, std::uint32_t>> histogram,
                              std::size_t colours) {
  std::vector<Box> boxes;
  boxes.push_back({0, histogram.size(), 0, 0, 0});
  MeasureBox(boxes[0], histogram);
  while (boxes.size() < colours) {
    // Split the box that spans the widest range weighted by its pixels, so
    // that both wide and busy parts of the colour space get colours.
    std::size_t chosen = boxes.size();
    std::uint64_t best = 0;
    for (std::size_t index = 0; index < boxes.size(); ++index) {
      const std::uint64_t score = boxes[index].count * boxes[index].range;
      if (boxes[index].end - boxes[index].begin > 1 && score > best) {
        best = score;
        chosen = index;
      }
    }
    // A box of a single colour cannot be split, so when no other kind is left the palette comes
    // out shorter than asked.
    if (chosen == boxes.size()) break;
    Box& box = boxes[chosen];
    const int axis = box.axis;
    const auto first = histogram.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = histogram.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Ties on the axis are settled by the whole colour. As the colours are distinct, the order is
    // complete and the palette does not depend on how std::sort treats equals.
    std::sort(first, last, [axis](const auto& a, const auto& b) {
      const std::uint32_t keyA = Channel(a.first, axis), keyB = Channel(b.first, axis);
      return keyA != keyB ? keyA < keyB : a.first < b.first;
    });
    // The first colour at which half of the box's pixels lie before it,
    // keeping at least one colour on each side.
    std::uint64_t seen = 0;
    std::size_t split = box.begin + 1;
    // With counts 5, 1, 1, 1 the split falls after the first colour, as 2 * 5 >= 8. With 1, 1, 1,
    // 5 half is never reached before the loop stops one short of the end, which leaves the last
    // colour alone in the upper box.
    for (std::size_t index = box.begin; index + 1 < box.end; ++index) {
      seen += histogram[index].second;
      split = index + 1;
      if (2 * seen >= box.count) break;
    }
    Box upper{split, box.end, 0, 0, 0};
    box.end = split;
    MeasureBox(box, histogram);
    MeasureBox(upper, histogram);
    // This may move the vector's storage, so the reference to the lower box must not be used after
    // it.
    boxes.push_back(upper);
  }
  std::vector<Colour> palette;
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sums{};
    for (std::size_t index = box.begin; index < box.end; ++index) {
      for (int channel = 0; channel < 3; ++channel) {
        sums[static_cast<std::size_t>(channel)] +=
            std::uint64_t{Channel(histogram[index].first, channel)} * histogram[index].second;
      }
    }
    Colour colour = 0;
    for (int channel = 0; channel < 3; ++channel) {
      // The mean is weighted by pixels, not by colours, and rounded to nearest: a sum of 5 over 2
      // pixels gives (5 + 1) / 2 = 3.
      const std::uint64_t mean =
          (sums[static_cast<std::size_t>(channel)] + box.count / 2) / box.count;
      colour |= static_cast<Colour>(mean) << (16 - 8 * channel);
    }
    palette.push_back(colour);
  }
  return palette;
}

// Compares squared RGB distances, at most 3 * 255 * 255 = 195075. The first of equally near
// entries wins, and a colour that is in the palette finds itself at distance 0.
std::size_t NearestEntry(const std::vector<Colour>& palette, Colour colour) {
  std::size_t nearest = 0;
  std::uint32_t best = ~0u;
  for (std::size_t index = 0; index < palette.size(); ++index) {
    std::uint32_t distance = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const int difference = static_cast<int>(Channel(palette[index], channel)) -
                             static_cast<int>(Channel(colour, channel));
      distance += static_cast<std::uint32_t>(difference * difference);
    }
    if (distance < best) {
      best = distance;
      nearest = index;
    }
  }
  return nearest;
}

Colour ColourAt(const RgbaImage& image, std::size_t pixel) {
  const std::uint8_t* rgba = image.pixels.data() + 4 * pixel;
  return static_cast<Colour>(rgba[0]) << 16 | static_cast<Colour>(rgba[1]) << 8 | rgba[2];
}

// The palette, and each pixel's entry in it.
std::pair<std::vector<Colour>, std::vector<std::uint8_t>> ChoosePalette(const RgbaImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  std::vector<Colour> opaque;
  bool anyTransparent = false;
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    if (image.pixels[4 * pixel + 3] < kOpaqueAlpha) {
      anyTransparent = true;
    } else {
      opaque.push_back(ColourAt(image, pixel));
    }
  }
  // Sorting brings equal colours together, so one pass can count them, and puts black, the
  // smallest value, at the front if it occurs.
  std::sort(opaque.begin(), opaque.end());
  std::vector<std::pair<Colour, std::uint32_t>> histogram;
  for (const Colour colour : opaque) {
    if (histogram.empty() || histogram.back().first != colour) {
      histogram.emplace_back(colour, 0);
    }
    ++histogram.back().second;
  }
  // Transparent pixels need a black entry: one of the image's own colours,
  // or one kept free for them.
  const bool blackIsOpaqueColour = !histogram.empty() && histogram.front().first == 0;
  const bool needsBlack = anyTransparent && !blackIsOpaqueColour;
  std::vector<Colour> palette;
  // With 256 opaque colours and a black entry still needed, the total is 257, so the colours are
  // cut to 255 instead.
  if (histogram.size() + (needsBlack ? 1 : 0) <= kPaletteEntries) {
    for (const auto& [colour, count] : histogram) palette.push_back(colour);
  } else {
    // A cut box's mean is rarely black itself, so room is kept for it.
    palette = MedianCut(histogram, kPaletteEntries - (anyTransparent ? 1 : 0));
  }
  // This cannot exceed 256 entries: the exact palette was measured with black included, and the
  // cut one was made an entry short when there are transparent pixels.
  if (anyTransparent && std::find(palette.begin(), palette.end(), 0u) == palette.end()) {
    palette.push_back(0);
  }
  // Without transparent pixels black may be missing, and this is then one past the end; it is used
  // for transparent pixels alone, for which the entry is there by now.
  const auto black =
      static_cast<std::size_t>(std::find(palette.begin(), palette.end(), 0u) - palette.begin());
  std::vector<std::uint8_t> entries(pixels);
  for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
    const bool transparent = image.pixels[4 * pixel + 3] < kOpaqueAlpha;
    const std::size_t entry = transparent ? black : NearestEntry(palette, ColourAt(image, pixel));
    entries[pixel] = static_cast<std::uint8_t>(entry);
  }
  return {std::move(palette), std::move(entries)};
}

}  // namespace

// Runs the whole layout check, so a bitmap with a sound header but missing colour rows is refused
// here too.
BitmapFormat ReadBitmapFormat(ByteView bitmap, std::string_view name, const Part& what) {
  return ReadBitmapLayout(bitmap, name, what).format;
}

RgbaImage DecodeIconBitmap(ByteView bitmap, std::string_view name, const Part& what) {
  const BitmapLayout layout = ReadBitmapLayout(bitmap, name, what);
  const auto [width, height, bits] = layout.format;
  RgbaImage image{width, height, Bytes(std::size_t{4} * width * height)};
  const std::size_t stride = RowBytes(width, bits);
  bool anyAlpha = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t row = height - 1 - y;  // rows are stored bottom-up
    const std::uint8_t* colours = bitmap.data() + layout.colours + stride * row;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* out = image.pixels.data() + 4 * (std::size_t{y} * width + x);
      std::uint32_t blue = 0, green = 0, red = 0, alpha = 255;
      if (bits >= 24) {
        const std::uint8_t* pixel = colours + x * (bits / 8);
        blue = pixel[0];
        green = pixel[1];
        red = pixel[2];
        if (bits == 32) alpha = pixel[3];
      } else {
        const std::size_t bit = std::size_t{x} * bits;
        // Indices of 1, 4 or 8 bits never straddle bytes, and the first pixel sits in the high
        // bits. At 4 bits, x = 2 reads byte 1 shifted by 4, and x = 3 the same byte shifted by 0.
        const std::uint32_t index = colours[bit / 8] >> (8 - bits - bit % 8) & ((1u << bits) - 1);
        // An entry past a short palette reads as black.
        if (index < layout.paletteEntries) {
          const std::uint8_t* entry = bitmap.data() + layout.palette + 4 * index;
          blue = entry[0];
          green = entry[1];
          red = entry[2];
        }
      }
      // Reading the mask needs no test here, since the layout check refuses images below 32 bits
      // that lack one. A 32-bit image's mask is left aside unless its alpha turns out to be zero
      // throughout.
      if (bits != 32 && MaskBit(bitmap, layout, x, row)) alpha = 0;
      anyAlpha = anyAlpha || (bits == 32 && alpha != 0);
      out[0] = static_cast<std::uint8_t>(red);
      out[1] = static_cast<std::uint8_t>(green);
      out[2] = static_cast<std::uint8_t>(blue);
      out[3] = static_cast<std::uint8_t>(alpha);
    }
  }
  // A 32-bit image whose alpha is zero throughout was written by a tool that
  // relies on the mask.
  if (bits == 32 && !anyAlpha) {
    // This has to wait until every pixel has been seen, as a single non-zero alpha means that the
    // alpha channel counts. With no mask either, the image becomes fully opaque.
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const bool transparent = layout.hasMask && MaskBit(bitmap, layout, x, height - 1 - y);
        image.pixels[4 * (std::size_t{y} * width + x) + 3] = transparent ? 0 : 255;
      }
    }
  }
  return image;
}

// Full palette room is counted at 8 bits however few colours are used. A side of 16 takes 40 +
// 1024 + 64 = 1128 bytes at 32 bits and 40 + 1024 + 256 + 64 = 1384 at 8.
std::size_t IconBitmapSize(std::uint32_t side, std::uint32_t bits) {
  return kBitmapHeaderSize + (bits == 8 ? 4 * kPaletteEntries : 0) + RowBytes(side, bits) * side +
         RowBytes(side, 1) * side;
}

// Expects equal width and height, and 32 or 8 bits. It counts on a new buffer being zero: the
// compression field, row padding, unused palette entries and clear mask bits are not written.
Bytes EncodeIconBitmap(const RgbaImage& square, std::uint32_t bits) {
  const std::uint32_t side = square.width;
  Bytes bitmap(IconBitmapSize(side, bits));
  const std::size_t stride = RowBytes(side, bits);
  Put32(bitmap, 0, kBitmapHeaderSize);
  Put32(bitmap, 4, side);
  Put32(bitmap, 8, 2 * side);  // the colour rows and the mask
  Put16(bitmap, 12, 1);
  Put16(bitmap, 14, bits);
  Put32(bitmap, 20, static_cast<std::uint32_t>(stride * side));
  std::size_t colours = kBitmapHeaderSize;
  std::vector<std::uint8_t> entries;
  if (bits == 8) {
    // States the full 256 entries even when fewer are chosen, so that a reader finds the colour
    // rows after the whole palette room.
    Put32(bitmap, 32, kPaletteEntries);
    auto [palette, indices] = ChoosePalette(square);
    for (std::size_t index = 0; index < palette.size(); ++index) {
      // Palette entries are stored blue, green, red and a zero byte, the reverse of the channel
      // numbers.
      bitmap[colours + 4 * index] = static_cast<std::uint8_t>(Channel(palette[index], 2));
      bitmap[colours + 4 * index + 1] = static_cast<std::uint8_t>(Channel(palette[index], 1));
      bitmap[colours + 4 * index + 2] = static_cast<std::uint8_t>(Channel(palette[index], 0));
    }
    colours += 4 * kPaletteEntries;
    entries = std::move(indices);
  }
  const std::size_t mask = colours + stride * side;
  const std::size_t maskStride = RowBytes(side, 1);
  for (std::uint32_t y = 0; y < side; ++y) {
    const std::uint32_t row = side - 1 - y;
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::size_t pixel = std::size_t{y} * side + x;
      const std::uint8_t* rgba = square.pixels.data() + 4 * pixel;
      if (bits == 32) {
        std::uint8_t* out = bitmap.data() + colours + stride * row + 4 * x;
        out[0] = rgba[2];
        out[1] = rgba[1];
        out[2] = rgba[0];
        out[3] = rgba[3];
      } else {
        bitmap[colours + stride * row + x] = entries[pixel];
      }
      // The mask is written at both depths. At 8 bits it is all that tells a transparent pixel
      // from an opaque black one, since both can share a palette entry.
      if (rgba[3] < kOpaqueAlpha) {
        bitmap[mask + maskStride * row + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return bitmap;
}

RgbaImage FitIntoSquare(const RgbaImage& image) {
  if (image.width == image.height) return image;
  const std::uint32_t side = std::max(image.width, image.height);
  RgbaImage square{side, side, Bytes(std::size_t{4} * side * side)};
  // One of these is zero. An odd remainder goes to the right or the bottom: a 5 x 2 image gets one
  // empty row above and two below.
  const std::uint32_t left = (side - image.width) / 2, top = (side - image.height) / 2;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(
        image.pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{4} * y * image.width),
        std::size_t{4} * image.width,
        square.pixels.begin() +
            static_cast<std::ptrdiff_t>(std::size_t{4} * ((top + y) * std::size_t{side} + left)));
  }
  return square;
}

namespace {

RgbaImage Resize(const RgbaImage& square, std::uint32_t side, ScaleFilter filter) {
  RgbaImage scaled{side, side, Bytes(std::size_t{4} * side * side)};
  // A failed resize is thrown as std::bad_alloc, so callers never receive a partly filled image.
  if (!ResizeRgba(square.pixels.data(), square.width, square.height, scaled.pixels.data(), side,
                  side, filter)) {
    throw std::bad_alloc();
  }
  return scaled;
}

}  // namespace

RgbaImage ScaleSquare(const RgbaImage& square, std::uint32_t side) {
  // An image already of the right size keeps its exact pixels, with no pass through the filter.
  if (square.width == side) return square;
  return Resize(square, side, ScaleFilter::kSharp);
}

RgbaImage AverageDown(RgbaImage square, std::uint32_t largestSide) {
  // For a largest side of 48 the target is 384, and pictures up to 768 wide are left alone; one of
  // 1024 is averaged to 384. For 16 the floor of 256 applies, with the limit at 512.
  const std::uint32_t averaged = std::max<std::uint32_t>(256, 8 * largestSide);
  if (square.width <= 2 * averaged) return square;
  return Resize(square, averaged, ScaleFilter::kBox);
}

}  // namespace stamp
