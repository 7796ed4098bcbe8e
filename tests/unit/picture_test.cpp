// The making of icon images from pictures: which of a picture's images each
// slot is made from, the 8-bit palette's rules, the reading of bitmaps of
// every depth, and the bounds checked before anything is decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "built_launcher.h"
#include "case_name.h"
#include "genuine.h"
#include "icon_images.h"
#include "picture.h"
#include "resource_section.h"

namespace {

using stamp::Bytes;
using stamp::RgbaImage;

struct Rgba {
  std::uint8_t r, g, b, a;
};

RgbaImage Solid(std::uint32_t width, std::uint32_t height, Rgba colour) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t pixel = 0; pixel < width * height; ++pixel) {
    image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b, colour.a});
  }
  return image;
}

std::vector<stamp::IconSlotFormat> LauncherSlots() {
  std::vector<stamp::IconSlotFormat> slots;
  for (const std::uint32_t bits : {32u, 8u}) {
    for (const std::uint32_t side : {48u, 32u, 24u, 16u}) {
      slots.push_back({side, bits, stamp::IconBitmapSize(side, bits)});
    }
  }
  return slots;
}

void Put32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An .ico file of the given bitmaps, each described by its own header.
Bytes IcoOf(const std::vector<Bytes>& bitmaps) {
  Bytes file = {0, 0, 1, 0, static_cast<std::uint8_t>(bitmaps.size()), 0};
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * bitmaps.size());
  for (const Bytes& bitmap : bitmaps) {
    const stamp::BitmapFormat format =
        stamp::ReadBitmapFormat(bitmap, "test", {stamp::MessageId::kPartTheImage});
    file.insert(file.end(),
                {static_cast<std::uint8_t>(format.width), static_cast<std::uint8_t>(format.height),
                 0, 0, 1, 0, static_cast<std::uint8_t>(format.bits), 0});
    Put32(file, static_cast<std::uint32_t>(bitmap.size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(bitmap.size());
  }
  for (const Bytes& bitmap : bitmaps) file.insert(file.end(), bitmap.begin(), bitmap.end());
  return file;
}

Rgba CentreOf(const Bytes& bitmap) {
  const RgbaImage image = stamp::DecodeIconBitmap(bitmap);
  const std::uint8_t* pixel =
      image.pixels.data() + 4 * (std::size_t{image.height / 2} * image.width + image.width / 2);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST(SourceChoiceTest, EachSlotTakesItsOwnSizeElseTheNearestLargerElseTheLargest) {
  // Each size in its own colour, so that a slot's colour tells its source.
  const Rgba red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255},
      grey{90, 90, 90, 255};
  const stamp::Picture picture{"test.ico",
                               IcoOf({stamp::EncodeIconBitmap(Solid(20, 20, red), 32),
                                      stamp::EncodeIconBitmap(Solid(64, 64, green), 32),
                                      stamp::EncodeIconBitmap(Solid(32, 32, blue), 32),
                                      stamp::EncodeIconBitmap(Solid(32, 32, grey), 8)}),
                               std::nullopt};
  const std::vector<Bytes> images = stamp::MakeIconImages(picture, LauncherSlots());
  // 48: the nearest larger, 64. 32: its own size, of the slot's depth. 24:
  // the nearest larger, 32, the deeper of the two. 16: the nearest larger, 20.
  const Rgba expected[] = {green, blue, blue, red, green, grey, blue, red};
  ASSERT_EQ(images.size(), std::size(expected));
  for (std::size_t index = 0; index < images.size(); ++index) {
    const Rgba centre = CentreOf(images[index]);
    EXPECT_EQ((std::vector<int>{centre.r, centre.g, centre.b}),
              (std::vector<int>{expected[index].r, expected[index].g, expected[index].b}))
        << "slot " << index + 1;
  }
}

TEST(SourceChoiceTest, APictureSmallerThanEverySlotIsScaledUp) {
  const stamp::Picture picture{"test", {}, Solid(3, 3, {10, 120, 230, 255})};
  for (const Bytes& image : stamp::MakeIconImages(picture, LauncherSlots())) {
    const Rgba centre = CentreOf(image);
    EXPECT_EQ((std::vector<int>{centre.r, centre.g, centre.b, centre.a}),
              (std::vector<int>{10, 120, 230, 255}));
  }
}

TEST(SourceChoiceTest, AWidePictureIsCentredWithTransparencyAround) {
  // 48 by 16: rows 16 to 31 of the square hold it.
  const std::vector<Bytes> images = stamp::MakeIconImages(
      {"wide", {}, Solid(48, 16, {255, 255, 255, 255})}, {{48, 32, stamp::IconBitmapSize(48, 32)}});
  const RgbaImage square = stamp::DecodeIconBitmap(images[0]);
  for (std::uint32_t y = 0; y < 48; ++y) {
    EXPECT_EQ(square.pixels[4 * (std::size_t{y} * 48 + 5) + 3], y >= 16 && y < 32 ? 255 : 0)
        << "row " << y;
  }
}

// The large image: made from pictures of 256 pixels or more on their longer
// side, from the picture's image of that size when it has one, and not at
// all from smaller ones.
TEST(LargeImageTest, OnlyPicturesOf256PixelsOrMoreGiveIt) {
  const Rgba teal{0, 128, 128, 255};
  struct Case {
    std::uint32_t width, height;
    bool large;
  } cases[] = {
      {255, 255, false}, {256, 256, true}, {300, 120, true}, {120, 255, false}, {64, 4096, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const stamp::MadeIcon made =
        stamp::MakeIcon({"test", {}, Solid(c.width, c.height, teal)}, LauncherSlots(), true);
    EXPECT_EQ(made.images.size(), 8u);
    ASSERT_EQ(made.largeImage.has_value(), c.large);
    if (!c.large) continue;
    const RgbaImage shown = stamp::DecodeStoredIconImage(*made.largeImage, "test", {});
    EXPECT_EQ((std::vector<std::uint32_t>{shown.width, shown.height}),
              (std::vector<std::uint32_t>{256, 256}));
    const std::uint8_t* centre = shown.pixels.data() + 4 * (128 * 256 + 128);
    EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2], centre[3]}),
              (std::vector<int>{0, 128, 128, 255}));
  }
  // Not asked for, it is not made, and the eight images are the same.
  const stamp::Picture large{"test", {}, Solid(512, 512, teal)};
  EXPECT_FALSE(stamp::MakeIcon(large, LauncherSlots(), false).largeImage);
  EXPECT_EQ(stamp::MakeIcon(large, LauncherSlots(), false).images,
            stamp::MakeIcon(large, LauncherSlots(), true).images);
}

TEST(LargeImageTest, AnIconWithA256PixelImageGivesItsPixels) {
  // 16 and 256 pixels, each in its own colour: the large image is the 256
  // one itself, not scaled from another.
  RgbaImage patterned = Solid(256, 256, {200, 30, 30, 255});
  for (std::size_t pixel = 0; pixel < 256 * 256; pixel += 7) patterned.pixels[4 * pixel + 3] = 0;
  const stamp::Picture picture{"test.ico",
                               IcoOf({stamp::EncodeIconBitmap(Solid(16, 16, {0, 0, 200, 255}), 32),
                                      stamp::EncodeIconBitmap(patterned, 32)}),
                               std::nullopt};
  const stamp::MadeIcon made = stamp::MakeIcon(picture, LauncherSlots(), true);
  ASSERT_TRUE(made.largeImage);
  EXPECT_EQ(stamp::DecodeStoredIconImage(*made.largeImage, "test", {}).pixels, patterned.pixels);
}

// The PNG of the large image holds exactly its pixels, whatever they are and
// whichever colour type stores them: runs longer than a match, noise that the
// codes must carry as literals, rows that repeat further back than the window
// reaches, a few colours with transparency, opaque pixels.
TEST(LargeImageTest, ThePngHoldsExactlyThePixels) {
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  struct Case {
    std::string name;
    std::uint32_t width, height;
    // 0 one colour, 1 noise, 2 a gradient, 3 noise rows repeated, 4 few
    // colours of every alpha, 5 opaque noise
    int kind;
  } cases[] = {{"OnePixel", 1, 1, 1},
               {"OneColour", 256, 256, 0},
               {"Noise", 256, 256, 1},
               {"Gradient", 256, 256, 2},
               {"FarRepeats", 4096, 8, 3},
               {"OneLongRow", 4096, 1, 1},
               {"FewColoursSeeThrough", 256, 256, 4},
               {"OpaqueNoise", 256, 256, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage image{c.width, c.height, Bytes(std::size_t{4} * c.width * c.height)};
    for (std::size_t at = 0; at < image.pixels.size(); ++at) {
      const std::size_t row = at / (4 * c.width);
      switch (c.kind) {
        case 0:
          image.pixels[at] = static_cast<std::uint8_t>(at % 4 == 3 ? 255 : 40 * (at % 4));
          break;
        case 1:
          image.pixels[at] = next();
          break;
        case 2:
          image.pixels[at] = static_cast<std::uint8_t>((at / 4) % c.width + row);
          break;
        case 3:
          image.pixels[at] = row % 2 == 0 ? next() : image.pixels[at - 4 * c.width];
          break;
        case 4:
          image.pixels[at] =
              static_cast<std::uint8_t>(at % 4 == 3 ? 85 * (next() % 4) : next() % 3);
          break;
        default:
          image.pixels[at] = at % 4 == 3 ? 255 : next();
      }
    }
    const Bytes png = stamp::EncodeLargeIconImage(image);
    const RgbaImage decoded = stamp::DecodeStoredIconImage(png, "test", {});
    EXPECT_EQ((std::vector<std::uint32_t>{decoded.width, decoded.height}),
              (std::vector<std::uint32_t>{c.width, c.height}));
    EXPECT_TRUE(decoded.pixels == image.pixels);
    if (c.kind == 0) {
      EXPECT_LT(png.size(), 1000u) << "one colour packs to almost nothing";
    }
  }
}

struct PaletteCase {
  std::string name;
  std::uint32_t opaqueColours;  // distinct colours, black first when withBlack
  bool withBlack, withTransparent;
};

void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }

class PaletteTest : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteTest, TransparentPixelsAreBlackAndOpaqueOnesKeepTheirColoursWhenTheyFit) {
  const PaletteCase& c = GetParam();
  RgbaImage image = Solid(48, 48, {0, 0, 0, 0});
  // Colours spread over the cube, one pixel each, then transparent pixels.
  for (std::uint32_t index = 0; index < c.opaqueColours; ++index) {
    std::uint8_t* pixel = image.pixels.data() + 4 * index;
    const std::uint32_t value = c.withBlack && index == 0 ? 0 : index * 40503u % 0xFFFFFFu + 1;
    pixel[0] = static_cast<std::uint8_t>(value >> 16);
    pixel[1] = static_cast<std::uint8_t>(value >> 8);
    pixel[2] = static_cast<std::uint8_t>(value);
    pixel[3] = 255;
  }
  const std::uint32_t painted = c.withTransparent ? c.opaqueColours : 48 * 48;
  for (std::uint32_t index = c.opaqueColours; index < painted; ++index) {
    std::copy_n(image.pixels.begin(), 4, image.pixels.begin() + 4 * index);
  }
  const Bytes bitmap = stamp::EncodeIconBitmap(image, 8);
  ASSERT_EQ(bitmap.size(), stamp::IconBitmapSize(48, 8));
  const RgbaImage decoded = stamp::DecodeIconBitmap(bitmap);
  std::set<std::uint32_t> palette;
  for (std::size_t entry = 0; entry < 256; ++entry) {
    const std::uint8_t* at = bitmap.data() + 40 + 4 * entry;
    palette.insert(static_cast<std::uint32_t>(at[2]) << 16 | at[1] << 8 | at[0]);
  }
  const bool fits = c.opaqueColours + (c.withTransparent && !c.withBlack ? 1 : 0) <= 256;
  for (std::size_t pixel = 0; pixel < 48 * 48; ++pixel) {
    const std::uint8_t* in = image.pixels.data() + 4 * pixel;
    const std::uint8_t* out = decoded.pixels.data() + 4 * pixel;
    if (in[3] < stamp::kOpaqueAlpha) {
      ASSERT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{0, 0, 0, 0}))
          << "pixel " << pixel;
    } else if (fits) {
      ASSERT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}),
                (std::vector<int>{in[0], in[1], in[2], 255}))
          << "pixel " << pixel;
    } else {
      ASSERT_EQ(out[3], 255);
    }
  }
  if (!fits) {
    EXPECT_GT(palette.size(), 200u) << "a cut palette uses its room";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PaletteTest,
    testing::Values(PaletteCase{"FewColoursAndTransparency", 40, false, true},
                    PaletteCase{"FullPaletteWithoutTransparency", 256, false, false},
                    PaletteCase{"BlackSharedWithTransparency", 256, true, true},
                    PaletteCase{"ManyColoursWithBlackAndTransparency", 900, true, true},
                    PaletteCase{"ManyColoursAndTransparency", 900, false, true},
                    PaletteCase{"AllTransparent", 0, false, true}),
    CaseName<PaletteCase>);

const std::uint8_t kColours[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
// The colours that a bitmap of the depth can tell apart: two at 1 bit.
std::size_t Distinct(std::uint16_t bits) { return bits == 1 ? 2 : 4; }
const int kRows[2][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}};  // the top row first

// A 4 by 2 bitmap at the given depth whose pixels are kRows' colours, the
// last pixel of the top row masked.
Bytes SmallBitmap(std::uint16_t bits) {
  Bytes bitmap;
  Put32(bitmap, 40);
  Put32(bitmap, 4);
  Put32(bitmap, 4);
  bitmap.insert(bitmap.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  for (int field = 0; field < 6; ++field) Put32(bitmap, 0);
  if (bits <= 8) {
    for (std::size_t entry = 0; entry < (std::size_t{1} << bits); ++entry) {
      const std::uint8_t* c = kColours[entry % 4];
      bitmap.insert(bitmap.end(), {c[2], c[1], c[0], 0});
    }
  }
  for (int row = 1; row >= 0; --row) {  // stored bottom-up
    Bytes packed;
    std::uint32_t accumulator = 0;
    int filled = 0;
    for (const int colour : kRows[row]) {
      const auto index =
          static_cast<std::uint32_t>(static_cast<std::size_t>(colour) % Distinct(bits));
      if (bits == 24) {
        packed.insert(packed.end(), {kColours[index][2], kColours[index][1], kColours[index][0]});
        continue;
      }
      accumulator = accumulator << bits | index;
      filled += bits;
      if (filled % 8 == 0) {
        packed.push_back(static_cast<std::uint8_t>(accumulator));
        accumulator = 0;
      }
    }
    if (filled % 8 != 0) {
      packed.push_back(static_cast<std::uint8_t>(accumulator << (8 - filled % 8)));
    }
    packed.resize((packed.size() + 3) / 4 * 4);
    bitmap.insert(bitmap.end(), packed.begin(), packed.end());
  }
  // Mask rows, bottom first: the top row's last pixel is transparent.
  bitmap.insert(bitmap.end(), {0, 0, 0, 0, 0x10, 0, 0, 0});
  return bitmap;
}

TEST(BitmapReadingTest, EveryDepthReadsItsPaletteOrColoursAndItsMask) {
  for (const int depth : {1, 4, 8, 24}) {
    const auto bits = static_cast<std::uint16_t>(depth);
    SCOPED_TRACE("bits " + std::to_string(bits));
    const RgbaImage image = stamp::DecodeIconBitmap(SmallBitmap(bits));
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 2u);
    std::vector<int> expected;
    for (int row = 0; row < 2; ++row) {
      for (int x = 0; x < 4; ++x) {
        const std::uint8_t* c = kColours[static_cast<std::size_t>(kRows[row][x]) % Distinct(bits)];
        expected.insert(expected.end(), {c[0], c[1], c[2], row == 0 && x == 3 ? 0 : 255});
      }
    }
    EXPECT_EQ(std::vector<int>(image.pixels.begin(), image.pixels.end()), expected);
  }
}

TEST(BitmapReadingTest, A32BitImageKeepsItsAlphaThroughEncoding) {
  RgbaImage image = Solid(16, 16, {0, 0, 0, 0});
  for (std::size_t pixel = 0; pixel < 256; ++pixel) {
    const auto value = static_cast<std::uint8_t>(pixel);
    std::copy_n(
        std::vector<std::uint8_t>{value, static_cast<std::uint8_t>(255 - value), 7, value}.begin(),
        4, image.pixels.begin() + static_cast<std::ptrdiff_t>(4 * pixel));
  }
  EXPECT_EQ(stamp::DecodeIconBitmap(stamp::EncodeIconBitmap(image, 32)).pixels, image.pixels);
}

struct RefusedPicture {
  std::string name;
  Bytes file;
  std::string message;
};

void PrintTo(const RefusedPicture& c, std::ostream* out) { *out << c.name; }

Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return png;
}

// A PNG header, then count empty text chunks and the end.
Bytes ManyChunks(std::size_t count) {
  Bytes png = PngHeader(1, 1);
  for (std::size_t chunk = 0; chunk < count; ++chunk) {
    png.insert(png.end(), {0, 0, 0, 0, 't', 'E', 'X', 't', 0, 0, 0, 0});
  }
  png.insert(png.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
  return png;
}

class RefusedPictureTest : public testing::TestWithParam<RefusedPicture> {};

TEST_P(RefusedPictureTest, IsRefusedWithOneLineNamingIt) {
  const RefusedPicture& c = GetParam();
  try {
    stamp::MakeIconImages({"logo.png", c.file, std::nullopt}, LauncherSlots());
    FAIL() << "accepted";
  } catch (const stamp::Refusal& refusal) {
    const std::string message = refusal.what();
    EXPECT_EQ(message.rfind("logo.png: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, RefusedPictureTest,
    testing::Values(
        RefusedPicture{"WiderThan4096", PngHeader(4097, 16),
                       "is 4097x16 pixels; scale it down to at most 4096 pixels a side"},
        RefusedPicture{"HugeDeclaredSize", PngHeader(0x7FFFFFFF, 0x7FFFFFFF),
                       "at most 4096 pixels a side"},
        RefusedPicture{"NoPixels", PngHeader(0, 5), "is a damaged PNG (it has no pixels)"},
        RefusedPicture{"HeaderOnly", PngHeader(64, 64), "is a truncated PNG"},
        RefusedPicture{"ChunkPastTheEnd",
                       [] {
                         Bytes png = PngHeader(64, 64);
                         png.insert(png.end(), {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 0, 0});
                         return png;
                       }(),
                       "is a truncated PNG (a chunk runs past its end)"},
        RefusedPicture{"LargerThan32MB", Bytes((std::size_t{32} << 20) + 1),
                       "is larger than 32 MB"},
        RefusedPicture{"Unknown", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
                       "is not a picture in a format that can be read; give a PNG, ICO, JPEG, "
                       "GIF or BMP picture, or a program or DLL that has an icon"},
        // The other formats' sizes, from their headers alone, before any
        // decoding: a JPEG's frame after another segment, a GIF's screen, a
        // BMP of rows top down.
        RefusedPicture{"JpegOf5000", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0,    4,    0, 0, 0xFF, 0xC2, 0,
                                           11,   8,    0x13, 0x88, 0x13, 0x88, 1, 1, 0x11, 0},
                       "is 5000x5000 pixels; scale it down to at most 4096 pixels a side"},
        RefusedPicture{"GifOf5000", Bytes{'G', 'I', 'F', '8', '9', 'a', 0x88, 0x13, 16, 0},
                       "is 5000x16 pixels; scale it down"},
        RefusedPicture{"BmpOf5000",
                       [] {
                         Bytes bmp(54);
                         bmp[0] = 'B';
                         bmp[1] = 'M';
                         bmp[14] = 40;
                         bmp[18] = 16;
                         const auto height = static_cast<std::uint32_t>(-5000);
                         for (int at = 0; at < 4; ++at) {
                           bmp[22 + static_cast<std::size_t>(at)] =
                               static_cast<std::uint8_t>(height >> (8 * at));
                         }
                         return bmp;
                       }(),
                       "is 16x5000 pixels; scale it down"},
        RefusedPicture{"JpegWithoutFrame", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xD9},
                       "is a damaged or truncated JPEG picture"},
        RefusedPicture{"GifCutShort", Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0},
                       "is a damaged or truncated GIF picture"},
        // Chunks are counted in all of a picture's images: a PNG of more
        // chunks than any encoder writes, and an .ico whose two entries name
        // one PNG of fewer.
        RefusedPicture{"PngOfTooManyChunks", ManyChunks(65536),
                       "is a damaged PNG (it has more than 65536 chunks)"},
        RefusedPicture{"IcoOfTooManyChunksInAll",
                       [] {
                         const Bytes png = ManyChunks(40000);
                         Bytes ico = {0, 0, 1, 0, 2, 0};
                         for (int entry = 0; entry < 2; ++entry) {
                           ico.insert(ico.end(), {0, 0, 0, 0, 1, 0, 32, 0});
                           Put32(ico, static_cast<std::uint32_t>(png.size()));
                           Put32(ico, 6 + 2 * 16);
                         }
                         ico.insert(ico.end(), png.begin(), png.end());
                         return ico;
                       }(),
                       "image 2 is a damaged PNG (it has more than 65536 chunks)"},
        RefusedPicture{"IcoWithoutImages", Bytes{0, 0, 1, 0, 0, 0},
                       "is an .ico file without images"},
        RefusedPicture{"ExecutableWithoutIcon", Bytes{'M', 'Z'}, "is not a Windows executable"}),
    CaseName<RefusedPicture>);

// --- The 256-pixel image judged by its form ----------------------------------

// The rows of a 256 x 256 RGBA image, each after its filter byte, the filter
// types taken in turn: what any encoder may write.
Bytes LargeRows(std::size_t rows = 256, std::size_t rowBytes = 1 + 4 * 256) {
  Bytes data(rows * rowBytes);
  for (std::size_t row = 0; row < rows; ++row) {
    data[row * rowBytes] = static_cast<std::uint8_t>(row % 5);
    for (std::size_t at = 1; at < rowBytes; ++at) {
      data[row * rowBytes + at] = static_cast<std::uint8_t>((at * 7 + row * 3) % 251);
    }
  }
  return data;
}

void PutBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

Bytes PngChunk(std::string_view type, const Bytes& data) {
  Bytes chunk;
  PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBigEndian(chunk, stamp::Crc32(stamp::ByteView(chunk).subspan(4)));
  return chunk;
}

struct PngHeaderFields {
  std::uint32_t width = 256, height = 256;
  std::uint8_t depth = 8, colourType = 6, interlace = 0;
};

Bytes HeaderChunk(const PngHeaderFields& fields) {
  Bytes data;
  PutBigEndian(data, fields.width);
  PutBigEndian(data, fields.height);
  data.insert(data.end(), {fields.depth, fields.colourType, 0, 0, fields.interlace});
  return PngChunk("IHDR", data);
}

// zlib's own stream of data, with its level, window and strategy.
Bytes Zlib(const Bytes& data, int level = 9, int windowBits = 15,
           int strategy = Z_DEFAULT_STRATEGY) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  Bytes out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<Bytes::value_type*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A PNG of the header, the zlib stream cut into data chunks of at most
// chunkSize bytes, and the chunks given before the end.
Bytes PngOf(const PngHeaderFields& fields, const Bytes& stream, std::size_t chunkSize = SIZE_MAX,
            const Bytes& beforeData = {}, const Bytes& beforeEnd = {}) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Bytes header = HeaderChunk(fields);
  png.insert(png.end(), header.begin(), header.end());
  png.insert(png.end(), beforeData.begin(), beforeData.end());
  for (std::size_t at = 0; at < stream.size(); at += chunkSize) {
    const Bytes chunk = PngChunk(
        "IDAT", Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                      stream.begin() +
                          static_cast<std::ptrdiff_t>(std::min(stream.size(), at + chunkSize))));
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  png.insert(png.end(), beforeEnd.begin(), beforeEnd.end());
  const Bytes end = PngChunk("IEND", {});
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

// Another encoder's PNGs of the form: zlib's levels, windows, strategies and
// data chunks of libpng's size, or one byte each.
TEST(LargeIconFormTest, AnyEncodersDeflateChoicesKeepTheForm) {
  const Bytes rows = LargeRows();
  const struct {
    std::string name;
    Bytes png;
  } cases[] = {
      {"ThisEncoder", stamp::EncodeLargeIconImage(Solid(256, 256, {10, 20, 30, 128}))},
      {"ZlibBest", PngOf({}, Zlib(rows))},
      {"ZlibStored", PngOf({}, Zlib(rows, 0))},
      {"ZlibFastSmallWindow", PngOf({}, Zlib(rows, 1, 9))},
      {"ZlibHuffmanOnly", PngOf({}, Zlib(rows, 6, 15, Z_HUFFMAN_ONLY))},
      {"ZlibRunsOnly", PngOf({}, Zlib(rows, 9, 15, Z_RLE))},
      {"ZlibFixedCodes", PngOf({}, Zlib(rows, 9, 15, Z_FIXED))},
      {"LibpngSizedDataChunks", PngOf({}, Zlib(rows), 8192)},
      {"OneByteDataChunks", PngOf({}, Zlib(Bytes(rows.size())), 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stamp::LargeIconFormFault(c.png), std::nullopt);
  }
}

// What breaks the form, and where it is told: each at the first byte of the
// part that breaks it, before any data is inflated for a wrong header.
TEST(LargeIconFormTest, EverythingElseIsToldWhereItBreaksIt) {
  const Bytes rows = LargeRows();
  const Bytes stream = Zlib(rows);
  const std::size_t firstData = 8 + 25 + 8;
  Bytes cutShort = stream;
  cutShort.resize(stream.size() - 5);
  Bytes wrongChecksum = stream;
  wrongChecksum.back() ^= 1;
  // A byte between the final block and the Adler-32, which a reader that
  // stops at the final block would never see.
  Bytes afterFinalBlock = stream;
  afterFinalBlock.insert(afterFinalBlock.end() - 4, 0);
  Bytes presetDictionary = stream;
  presetDictionary[1] = static_cast<std::uint8_t>((presetDictionary[1] | 0x20) & ~0x1F);
  presetDictionary[1] = static_cast<std::uint8_t>(
      presetDictionary[1] + 31 - (presetDictionary[0] << 8 | presetDictionary[1]) % 31);
  Bytes filterFive = rows;
  filterFive[1025 * 100] = 5;
  Bytes wrongCrc = PngOf({}, stream);
  wrongCrc[firstData + 100] ^= 0x40;
  Bytes afterEnd = PngOf({}, stream);
  afterEnd.push_back(0);
  const Bytes text = PngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'});
  const Bytes good = PngOf({}, stream);
  const std::size_t end = good.size() - 12;
  // A stream of the rows of a 4096-pixel square: were it inflated before its
  // header is read, it would take 64 MB.
  const Bytes huge = Zlib(Bytes(std::size_t{4096} * (1 + 4 * 4096)));
  const struct {
    std::string name;
    Bytes png;
    std::size_t fault;
  } cases[] = {
      {"NotAPng", Bytes(64, 'x'), 0},
      {"SixteenBitDepth", PngOf({.depth = 16}, Zlib(LargeRows(256, 1 + 8 * 256))), 24},
      {"Interlaced", PngOf({.interlace = 1}, stream), 28},
      {"Palette",
       PngOf({.colourType = 3}, Zlib(LargeRows(256, 257)), SIZE_MAX,
             PngChunk("PLTE", Bytes(3 * 256))),
       25},
      {"TrueColourWithoutAlpha", PngOf({.colourType = 2}, Zlib(LargeRows(256, 769))), 25},
      {"FourThousandPixelsWide", PngOf({.width = 4096, .height = 4096}, huge), 18},
      {"SmallerThan256", PngOf({.width = 255}, stream), 18},
      {"ChunkBeforeData", PngOf({}, stream, SIZE_MAX, text), firstData - 4},
      {"ChunkAfterData", PngOf({}, stream, SIZE_MAX, {}, text), end + 4},
      {"WrongCheckValueOfAChunk", wrongCrc, firstData - 4},
      {"BytesAfterTheEnd", afterEnd, good.size()},
      {"NoEnd", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(end)), end},
      {"NoData", PngOf({}, {}), firstData - 4},
      {"StreamCutShort", PngOf({}, cutShort), firstData},
      {"WrongAdler32", PngOf({}, wrongChecksum), firstData},
      {"ByteAfterTheFinalBlock", PngOf({}, afterFinalBlock), firstData},
      {"PresetDictionary", PngOf({}, presetDictionary), firstData},
      {"FilterTypeFive", PngOf({}, Zlib(filterFive)), firstData},
      {"RowsMissing", PngOf({}, Zlib(LargeRows(255))), firstData},
      {"RowsToSpare", PngOf({}, Zlib(LargeRows(257))), firstData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stamp::LargeIconFormFault(c.png), c.fault);
  }
}

// In a launcher's slot, laid out as stamping lays it out: another encoder's
// image is genuine, one out of the form is not, and the verdict points into it.
TEST(LargeIconFormTest, TheGenuineCheckTakesAnyEncodersImageOfTheForm) {
  const Bytes rows = LargeRows();
  const Bytes stream = Zlib(rows);
  const stamp::ByteView built = stamp::BuiltLauncher();
  const struct {
    std::string name;
    Bytes png;
    bool genuine;
  } cases[] = {
      {"ThisEncoder", stamp::EncodeLargeIconImage(Solid(256, 256, {200, 0, 0, 255})), true},
      {"ZlibInDataChunksOfLibpng", PngOf({}, stream, 8192), true},
      {"ZlibStored", PngOf({}, Zlib(rows, 0)), true},
      {"SixteenBitDepth", PngOf({.depth = 16}, Zlib(LargeRows(256, 1 + 8 * 256))), false},
      {"StreamCutShort", PngOf({}, Bytes(stream.begin(), stream.end() - 5)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes launcher = stamp::WithLargeIconImage(built, "test.exe", c.png);
    const stamp::Verdict verdict = stamp::CheckLauncher(launcher, "test.exe", built);
    EXPECT_EQ(verdict.genuine(), c.genuine);
    if (!c.genuine) {
      const std::string line = stamp::Format(*verdict.difference, stamp::Language::kEnglish);
      EXPECT_NE(line.find("its resources differ"), std::string::npos) << line;
    }
  }
}

}  // namespace
