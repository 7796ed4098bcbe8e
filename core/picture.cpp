#include "picture.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "png_encoder.h"
#include "third_party_codecs.h"

namespace stamp {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr MessageId kPictureFix = MessageId::kFixPicture;

// The picture files that the shared decoder reads besides PNG, by their
// first bytes, with the name that a refusal gives them.
struct CodecFormat {
  std::string_view name;
  std::string_view magic;
};
constexpr std::array<CodecFormat, 4> kCodecFormats = {
    {{"JPEG", "\xFF\xD8\xFF"}, {"GIF", "GIF87a"}, {"GIF", "GIF89a"}, {"BMP", "BM"}}};

bool StartsWith(ByteView bytes, ByteView prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool IsPng(ByteView bytes) { return StartsWith(bytes, kPngSignature); }

constexpr std::uint8_t kPngTrueColourAlpha = 6;

// One image of the picture, as its container describes it, before decoding.
struct PictureImage {
  std::uint32_t width, height, bits;
  // A PNG, an icon's bitmap, a JPEG, GIF or BMP file, or decoded pixels.
  enum class Kind { kPng, kBitmap, kCodec, kPixels } kind;
  ByteView bytes;
  const RgbaImage* pixels;
  std::optional<Part> what;  // image 2 of an .ico, nothing for a picture of one image
  // Of a PNG: where its empty data chunks begin, which its single walk found.
  std::vector<std::size_t> emptyDataChunks = {};
  // Of a JPEG, GIF or BMP: its format's name, and of a JPEG the EXIF
  // orientation (1 to 8) that says how its pixels are to be turned.
  std::string_view format = {};
  std::uint32_t orientation = 1;
};

// The orientation tag of a JPEG's EXIF segment (the data after "Exif\0\0"),
// 1 (as stored) when it has none that can be read: a TIFF header, then the
// first directory's 12-byte entries, of which tag 0x0112 holds a SHORT.
std::uint32_t ExifOrientation(ByteView exif) {
  const ByteReader tiff(exif, "", std::nullopt);
  if (!tiff.Holds(0, 8)) return 1;
  const bool bigEndian = exif[0] == 'M' && exif[1] == 'M';
  if (!bigEndian && !(exif[0] == 'I' && exif[1] == 'I')) return 1;
  auto u16 = [&](std::size_t at) {
    return bigEndian ? (std::uint32_t{exif[at]} << 8 | exif[at + 1])
                     : (std::uint32_t{exif[at + 1]} << 8 | exif[at]);
  };
  auto u32 = [&](std::size_t at) {
    return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
  };
  const std::size_t directory = u32(4);
  if (!tiff.Holds(directory, 2)) return 1;
  const std::size_t entries = u16(directory);
  for (std::size_t index = 0; index < entries; ++index) {
    const std::size_t entry = directory + 2 + 12 * index;
    if (!tiff.Holds(entry, 12)) return 1;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      const std::uint32_t orientation = u16(entry + 8);
      return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
  }
  return 1;
}

// The pixels turned as an EXIF orientation says, so that they show as the
// camera was held, as browsers and Windows show them: 2 mirrored, 3 turned
// half round, 4 flipped, 5 mirrored along the diagonal, 6 turned a quarter
// clockwise, 7 mirrored along the other diagonal, 8 a quarter anticlockwise.
RgbaImage Oriented(RgbaImage image, std::uint32_t orientation) {
  if (orientation <= 1 || orientation > 8) return image;
  const std::uint32_t width = image.width, height = image.height;
  const bool swapped = orientation >= 5;
  RgbaImage turned{swapped ? height : width, swapped ? width : height, Bytes(image.pixels.size())};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t toX = x, toY = y;
      switch (orientation) {
        case 2:
          toX = width - 1 - x;
          break;
        case 3:
          toX = width - 1 - x;
          toY = height - 1 - y;
          break;
        case 4:
          toY = height - 1 - y;
          break;
        case 5:
          toX = y;
          toY = x;
          break;
        case 6:
          toX = height - 1 - y;
          toY = x;
          break;
        case 7:
          toX = height - 1 - y;
          toY = width - 1 - x;
          break;
        default:  // 8
          toX = y;
          toY = width - 1 - x;
          break;
      }
      std::copy_n(
          image.pixels.begin() + static_cast<std::ptrdiff_t>(4 * (std::size_t{y} * width + x)), 4,
          turned.pixels.begin() +
              static_cast<std::ptrdiff_t>(4 * (std::size_t{toY} * turned.width + toX)));
    }
  }
  return turned;
}

// What a JPEG, GIF or BMP file's header gives before anything is decoded.
struct CodecHeader {
  std::uint32_t width, height;
  std::uint32_t orientation = 1;
};

// The width and height that a JPEG's frame header, a GIF's logical screen
// or a BMP's header gives, read before anything is decoded, whatever their
// size; nothing when the header is not there.
std::optional<CodecHeader> CodecHeaderOf(const ByteReader& in, std::string_view format) {
  if (format == "GIF") {
    if (!in.Holds(0, 10)) return std::nullopt;
    return CodecHeader{in.U16(6), in.U16(8)};
  }
  if (format == "BMP") {
    // The file header, then the bitmap's: OS/2's of 12 bytes with 16-bit
    // sides, or Windows' with 32-bit ones, a negative height for rows that
    // run top down.
    if (!in.Holds(14, 4)) return std::nullopt;
    if (in.U32(14) == 12) {
      if (!in.Holds(18, 4)) return std::nullopt;
      return CodecHeader{in.U16(18), in.U16(20)};
    }
    if (!in.Holds(18, 8)) return std::nullopt;
    const auto width = static_cast<std::int32_t>(in.U32(18));
    const auto height = static_cast<std::int32_t>(in.U32(22));
    if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
    return CodecHeader{static_cast<std::uint32_t>(width),
                       static_cast<std::uint32_t>(height < 0 ? -height : height)};
  }
  // A JPEG: the segments after the start of image, each walked once, up to
  // the first frame header (SOF0 to SOF15, but for DHT, JPG and DAC); an
  // EXIF segment (APP1) before it may give the orientation.
  std::uint32_t orientation = 1;
  for (std::size_t at = 2; in.Holds(at, 4);) {
    if (in.U8(at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = in.U8(at + 1);
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const std::size_t length =
        static_cast<std::size_t>(in.U8(at + 2)) << 8 | static_cast<std::size_t>(in.U8(at + 3));
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 8 || !in.Holds(at + 2, 7)) return std::nullopt;
      const std::uint32_t height = static_cast<std::uint32_t>(in.U8(at + 5)) << 8 | in.U8(at + 6);
      const std::uint32_t width = static_cast<std::uint32_t>(in.U8(at + 7)) << 8 | in.U8(at + 8);
      return CodecHeader{width, height, orientation};
    }
    if (length < 2) return std::nullopt;
    constexpr std::string_view kExif{"Exif\0\0", 6};
    if (marker == 0xE1 && length >= 2 + kExif.size() && in.Holds(at + 4, length - 2) &&
        std::equal(kExif.begin(), kExif.end(),
                   in.bytes().begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      orientation =
          ExifOrientation(in.bytes().subspan(at + 4 + kExif.size(), length - 2 - kExif.size()));
    }
    at += 2 + length;
  }
  return std::nullopt;
}

const CodecFormat* CodecFormatOf(ByteView bytes) {
  for (const CodecFormat& format : kCodecFormats) {
    if (StartsWith(bytes, {reinterpret_cast<const std::uint8_t*>(format.magic.data()),
                           format.magic.size()})) {
      return &format;
    }
  }
  return nullptr;
}

// The PNG chunks that the reading of one picture may walk, in all of its
// images: each chunk is walked once, and an .ico whose thousands of entries
// name PNGs of thousands of chunks is refused before it takes minutes.
class ChunkBudget {
 public:
  void Take(const ByteReader& in, const std::optional<Part>& what);

 private:
  std::size_t left_ = kLargestPngChunkCount;
};

std::uint32_t BigEndian32(ByteView bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 |
         static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool IsEmptyDataChunk(ByteView png, std::size_t at) {
  return BigEndian32(png, at) == 0 && std::memcmp(png.data() + at + 4, "IDAT", 4) == 0;
}

// The problem of one image of a picture of several, or of the picture.
Message OfImage(const std::optional<Part>& what, Message problem) {
  if (!what) return problem;
  return Say(MessageId::kImageProblem, {Nested("image", Named(*what)), Nested("problem", problem)});
}

[[noreturn]] void RefuseTooLarge(const ByteReader& in, const std::optional<Part>& what,
                                 std::uint32_t width, std::uint32_t height) {
  in.Refuse(OfImage(
      what, Say(MessageId::kPictureTooLarge, {Number("width", width), Number("height", height),
                                              Number("largest", kLargestPictureSide)})));
}

void ChunkBudget::Take(const ByteReader& in, const std::optional<Part>& what) {
  if (left_ == 0) {
    in.RefuseWithFix(OfImage(
        what, Say(MessageId::kPngTooManyChunks, {Number("largest", kLargestPngChunkCount)})));
  }
  --left_;
}

// A PNG's size from its header, checked before any pixel is decoded, and
// its chunks walked once.
PictureImage ReadPngHeader(const ByteReader& in, ByteView png, const std::optional<Part>& what,
                           ChunkBudget& budget) {
  const ByteReader header(png, in.name(), std::nullopt);
  if (!header.Holds(0, 33) || header.U32BigEndian(8) != 13 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    in.RefuseWithFix(OfImage(what, Say(MessageId::kPngNoHeader)));
  }
  const std::uint32_t width = header.U32BigEndian(16), height = header.U32BigEndian(20);
  if (width == 0 || height == 0) {
    in.RefuseWithFix(OfImage(what, Say(MessageId::kPngNoPixels)));
  }
  if (width > kLargestPictureSide || height > kLargestPictureSide) {
    RefuseTooLarge(in, what, width, height);
  }
  // Every chunk lies within the file, up to the one that ends the image.
  PictureImage image{width, height, 32, PictureImage::Kind::kPng, png, nullptr, what};
  for (std::size_t at = 8;;) {
    budget.Take(in, what);
    if (!header.Holds(at, 12) || header.U32BigEndian(at) > png.size() - at - 12) {
      in.RefuseWithFix(OfImage(what, Say(MessageId::kPngChunkPastEnd)));
    }
    if (IsEmptyDataChunk(png, at)) image.emptyDataChunks.push_back(at);
    if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) {
      image.bytes = png.first(at + 12);
      break;
    }
    at += 12 + header.U32BigEndian(at);
  }
  return image;
}

// An image of an .ico file or an icon resource: a PNG or a bitmap.
PictureImage ReadIconImage(const ByteReader& in, ByteView bytes, const Part& what,
                           ChunkBudget& budget) {
  if (IsPng(bytes)) return ReadPngHeader(in, bytes, what, budget);
  const BitmapFormat format = ReadBitmapFormat(bytes, in.name(), what);
  return {format.width, format.height, format.bits, PictureImage::Kind::kBitmap,
          bytes,        nullptr,       what};
}

std::vector<PictureImage> ReadIcoFile(const ByteReader& in, ChunkBudget& budget) {
  const std::size_t count = in.U16(4, {MessageId::kPartIconDirectory});
  if (count == 0) in.RefuseWithFix(Say(MessageId::kIcoWithoutImages));
  in.Require(6, 16 * count, {MessageId::kPartIconDirectory});
  std::vector<PictureImage> images;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t entry = 6 + 16 * index;
    const std::size_t size = in.U32(entry + 8);
    const std::size_t offset = in.U32(entry + 12);
    const Part what{MessageId::kPartImage, index + 1};
    in.Require(offset, size, what);
    images.push_back(ReadIconImage(in, in.View(offset, size, what), what, budget));
  }
  return images;
}

std::vector<PictureImage> ReadExecutableIcon(const ByteReader& in, ChunkBudget& budget) {
  PeFile file(in.bytes(), in.name(), in.fix());
  const std::vector<ResourceName> groups = file.ResourceNames(kIconGroupType);
  auto noIcon = [&] { in.RefuseWithFix(Say(MessageId::kNoIcon)); };
  if (groups.empty()) noIcon();
  // The first group, as Windows shows it for the file.
  const auto group =
      file.FindResource(kIconGroupType, groups.front(), {MessageId::kStructureIconGroup});
  if (!group) noIcon();
  std::vector<PictureImage> images;
  for (const IconGroupEntry& entry : ReadIconGroup(file, *group)) {
    const Part what{MessageId::kStructureIconImage, entry.id};
    const auto data = file.FindResource(kIconType, {entry.id, {}}, what);
    if (!data) in.RefuseWithFix(Say(MessageId::kIconGroupNamesMissingImage));
    images.push_back(ReadIconImage(in, in.View(data->offset, data->size, what), what, budget));
  }
  if (images.empty()) noIcon();
  return images;
}

std::vector<PictureImage> ReadPictureImages(const Picture& picture, const ByteReader& in) {
  if (picture.pixels) {
    const RgbaImage& pixels = *picture.pixels;
    // The size first, so that the count of bytes cannot overflow.
    if (pixels.width > kLargestPictureSide || pixels.height > kLargestPictureSide) {
      RefuseTooLarge(in, std::nullopt, pixels.width, pixels.height);
    }
    if (pixels.width == 0 || pixels.height == 0 ||
        pixels.pixels.size() != std::size_t{4} * pixels.width * pixels.height) {
      in.RefuseWithFix(Say(MessageId::kPictureNoPixels));
    }
    return {
        {pixels.width, pixels.height, 32, PictureImage::Kind::kPixels, {}, &pixels, std::nullopt}};
  }
  const ByteView bytes = picture.file;
  if (bytes.size() > kLargestPictureFile) {
    in.Refuse(Say(MessageId::kPictureFileTooLarge));
  }
  ChunkBudget budget;
  if (IsPng(bytes)) return {ReadPngHeader(in, bytes, std::nullopt, budget)};
  if (const CodecFormat* format = CodecFormatOf(bytes)) {
    // The size first, from the header alone; turned, as it will show.
    const auto header = CodecHeaderOf(in, format->name);
    if (!header || header->width == 0 || header->height == 0) {
      in.RefuseWithFix(Say(MessageId::kPictureDamaged, {Text("format", format->name),
                                                        Text("reason", "no size in its header")}));
    }
    const bool swapped = header->orientation >= 5;
    const std::uint32_t width = swapped ? header->height : header->width;
    const std::uint32_t height = swapped ? header->width : header->height;
    if (width > kLargestPictureSide || height > kLargestPictureSide) {
      RefuseTooLarge(in, std::nullopt, width, height);
    }
    PictureImage image{width, height, 32, PictureImage::Kind::kCodec, bytes, nullptr, std::nullopt};
    image.format = format->name;
    image.orientation = header->orientation;
    return {image};
  }
  if (in.Holds(0, 4) && in.U16(0) == 0 && in.U16(2) == 1) return ReadIcoFile(in, budget);
  if (in.Holds(0, 2) && in.U16(0) == 0x5A4D) return ReadExecutableIcon(in, budget);
  in.RefuseWithFix(Say(MessageId::kNotAPicture));
}

RgbaImage Decode(const PictureImage& image, const ByteReader& in) {
  switch (image.kind) {
    case PictureImage::Kind::kPixels:
      return *image.pixels;
    case PictureImage::Kind::kBitmap:
      return DecodeIconBitmap(image.bytes, in.name(),
                              image.what.value_or(Part{MessageId::kPartTheImage}));
    case PictureImage::Kind::kCodec:
    case PictureImage::Kind::kPng:
      break;
  }
  // An empty IDAT chunk carries nothing, and the decoder cannot take one:
  // the PNG goes to it without them, the runs between them copied whole.
  Bytes repacked;
  if (!image.emptyDataChunks.empty()) {
    std::size_t from = 0;
    for (const std::size_t empty : image.emptyDataChunks) {
      repacked.insert(repacked.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                      image.bytes.begin() + static_cast<std::ptrdiff_t>(empty));
      from = empty + 12;
    }
    repacked.insert(repacked.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    image.bytes.end());
  }
  RgbaImage decoded;
  std::string failure;
  if (!DecodePicturePixels(image.emptyDataChunks.empty() ? image.bytes : ByteView(repacked),
                           decoded.width, decoded.height, decoded.pixels, failure)) {
    if (failure == "outofmem") throw std::bad_alloc();
    if (image.kind == PictureImage::Kind::kCodec) {
      in.RefuseWithFix(
          Say(MessageId::kPictureDamaged, {Text("format", image.format), Text("reason", failure)}));
    }
    in.RefuseWithFix(OfImage(
        image.what, Say(failure.empty() ? MessageId::kPngDamagedUnpacks : MessageId::kPngDamaged,
                        {Text("reason", failure)})));
  }
  return Oriented(std::move(decoded), image.orientation);
}

// Whether the picture holds exactly one bitmap of each slot's format and
// size, and nothing else but perhaps one image of 256 pixels; then those
// bitmaps are copied as they are, and that image is the large one.
struct ExactImages {
  std::vector<Bytes> images;
  std::optional<std::size_t> large;
};

std::optional<ExactImages> ExactSlotImages(const std::vector<PictureImage>& images,
                                           const std::vector<IconSlotFormat>& slots) {
  if (images.size() != slots.size() && images.size() != slots.size() + 1) return std::nullopt;
  ExactImages chosen;
  std::vector<bool> used(images.size());
  for (const IconSlotFormat& slot : slots) {
    bool found = false;
    for (std::size_t index = 0; index < images.size() && !found; ++index) {
      const PictureImage& image = images[index];
      if (!used[index] && image.kind == PictureImage::Kind::kBitmap && image.width == slot.side &&
          image.height == slot.side && image.bits == slot.bits &&
          image.bytes.size() == slot.bytes) {
        used[index] = true;
        found = true;
        chosen.images.emplace_back(image.bytes.begin(), image.bytes.end());
      }
    }
    if (!found) return std::nullopt;
  }
  for (std::size_t index = 0; index < images.size(); ++index) {
    if (used[index]) continue;
    if (images[index].width != kLargeIconSide || images[index].height != kLargeIconSide) {
      return std::nullopt;
    }
    chosen.large = index;
  }
  return chosen;
}

// The picture's image that a slot is made from: one of its size (of its
// depth if there is one, else the deepest); else the smallest larger one;
// else the largest. Ties go to the deeper image, then the earlier.
std::size_t ChooseSource(const std::vector<PictureImage>& images, const IconSlotFormat& slot) {
  auto side = [](const PictureImage& image) { return std::max(image.width, image.height); };
  auto rank = [&](const PictureImage& image) {
    const bool exact = image.width == slot.side && image.height == slot.side;
    const std::uint32_t extent = side(image);
    // Lower is better: exact first, then larger ones nearest first, then
    // smaller ones largest first.
    const std::uint64_t distance = exact                ? 0
                                   : extent > slot.side ? 1 + (extent - slot.side)
                                                        : 0x10000 + (slot.side - extent);
    const std::uint32_t depth = exact && image.bits == slot.bits ? 0 : 64 - image.bits;
    return distance << 8 | depth;
  };
  std::size_t best = 0;
  for (std::size_t index = 1; index < images.size(); ++index) {
    if (rank(images[index]) < rank(images[best])) best = index;
  }
  return best;
}

}  // namespace

std::vector<IconGroupEntry> ReadIconGroup(PeFile& file, const ResourceData& group) {
  const ByteReader& in = file.reader();
  auto refuse = [&] { file.Refuse(Say(MessageId::kIconGroupShape)); };
  if (group.size < 6 || in.U16(group.offset + 2, {MessageId::kPartIconGroup}) != 1) refuse();
  const std::size_t count = in.U16(group.offset + 4, {MessageId::kPartIconGroup});
  if (group.size < 6 + 14 * count) refuse();
  file.RecordStructure(group.offset, 6 + 14 * count, {MessageId::kStructureIconGroup});
  std::vector<IconGroupEntry> entries;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t entry = group.offset + 6 + 14 * index;
    const std::uint32_t width = in.U8(entry), height = in.U8(entry + 1);
    entries.push_back({width == 0 ? 256 : width, height == 0 ? 256 : height, in.U16(entry + 6),
                       in.U32(entry + 8), in.U16(entry + 12)});
  }
  return entries;
}

bool IsPngImage(ByteView image) { return IsPng(image); }

Bytes EncodeLargeIconImage(const RgbaImage& square) {
  return EncodePng(square.pixels, square.width, square.height);
}

std::optional<std::size_t> LargeIconFormFault(ByteView png) {
  const ByteReader in(png, "the 256-pixel image", std::nullopt);
  if (!IsPng(png)) return 0;
  // The header: 256 x 256, 8 bits a sample, RGBA, deflate, the standard
  // filters, not interlaced.
  constexpr std::size_t kHeaderData = 16, kHeaderLength = 13;
  if (!in.Holds(8, 12 + kHeaderLength) || in.U32BigEndian(8) != kHeaderLength ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0) {
    return 8;
  }
  constexpr std::array<std::uint8_t, kHeaderLength> kExpectedHeader = {
      0, 0, 1, 0, 0, 0, 1, 0, 8, kPngTrueColourAlpha, 0, 0, 0};
  const auto header = png.subspan(kHeaderData, kHeaderLength);
  const auto wrong = std::mismatch(header.begin(), header.end(), kExpectedHeader.begin());
  if (wrong.first != header.end()) {
    return kHeaderData + static_cast<std::size_t>(wrong.first - header.begin());
  }
  // The chunks, each walked once: the header, one or more data chunks in a
  // row, and the end, which is the file's last byte; each with its CRC.
  Bytes stream;
  std::size_t firstData = 0;
  enum class Expect { kHeaderChunk, kData, kDataOrEnd } expect = Expect::kHeaderChunk;
  for (std::size_t at = 8, chunks = 1;; ++chunks) {
    if (chunks > kLargestPngChunkCount || !in.Holds(at, 12) ||
        in.U32BigEndian(at) > png.size() - at - 12)
      return at;
    const std::size_t length = in.U32BigEndian(at);
    const auto type = png.subspan(at + 4, 4);
    auto is = [&](const char* name) { return std::memcmp(type.data(), name, 4) == 0; };
    if (in.U32BigEndian(at + 8 + length) != Crc32(png.subspan(at + 4, 4 + length))) {
      return at + 4;  // the first byte that the check value covers
    }
    if (expect == Expect::kHeaderChunk) {
      expect = Expect::kData;
    } else if (is("IDAT")) {
      if (expect == Expect::kData) firstData = at + 8;
      stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
      expect = Expect::kDataOrEnd;
    } else if (expect == Expect::kDataOrEnd && is("IEND") && length == 0) {
      if (at + 12 != png.size()) return at + 12;
      break;
    } else {
      return at + 4;
    }
    at += 12 + length;
  }
  // The zlib stream: deflate with a window of at most 32 KiB and no preset
  // dictionary, then the Adler-32 of the rows.
  constexpr std::size_t kRowBytes = 1 + 4 * kLargeIconSide;
  if (stream.size() < 6 || (stream[0] & 0x0F) != 8 || stream[0] >> 4 > 7 ||
      (stream[0] << 8 | stream[1]) % 31 != 0 || (stream[1] & 0x20) != 0) {
    return firstData;
  }
  Bytes rows;
  const auto deflated = ByteView(stream).subspan(2, stream.size() - 6);
  if (InflateBytes(deflated, kRowBytes * kLargeIconSide, rows) != InflateResult::kDone ||
      BigEndian32(stream, stream.size() - 4) != Adler32(rows)) {
    return firstData;
  }
  for (std::size_t row = 0; row < kLargeIconSide; ++row) {
    if (rows[kRowBytes * row] > 4) return firstData;
  }
  return std::nullopt;
}

RgbaImage DecodeStoredIconImage(ByteView image, std::string_view name, const Part& what) {
  if (!IsPng(image)) return DecodeIconBitmap(image, name, what);
  const ByteReader in(image, name, kPictureFix);
  ChunkBudget budget;
  return Decode(ReadPngHeader(in, image, what, budget), in);
}

namespace {

// The 256-pixel image of an icon whose other images are the slots': kept as
// it is when it is already in the form that stamping writes, so that
// stamping with a launcher's own icon gives its bytes back; else written
// anew from its pixels.
Bytes LargeImageOf(const PictureImage& image, const ByteReader& in) {
  if (image.kind == PictureImage::Kind::kPng && !LargeIconFormFault(image.bytes)) {
    return Bytes(image.bytes.begin(), image.bytes.end());
  }
  return EncodeLargeIconImage(Decode(image, in));
}

}  // namespace

MadeIcon MakeIcon(const Picture& picture, const std::vector<IconSlotFormat>& slots,
                  bool makeLargeImage) {
  const ByteReader in(picture.file, picture.name, picture.fix);
  const std::vector<PictureImage> images = ReadPictureImages(picture, in);
  MadeIcon made;
  if (auto exact = ExactSlotImages(images, slots)) {
    made.images = std::move(exact->images);
    if (makeLargeImage && exact->large) made.largeImage = LargeImageOf(images[*exact->large], in);
    return made;
  }

  std::vector<std::size_t> sources;
  for (const IconSlotFormat& slot : slots) sources.push_back(ChooseSource(images, slot));
  // The large image's source, when the picture has one large enough.
  std::optional<std::size_t> largeSource;
  if (makeLargeImage) {
    const std::size_t source = ChooseSource(images, {kLargeIconSide, 32, 0});
    if (std::max(images[source].width, images[source].height) >= kLargeIconSide) {
      largeSource = source;
    }
  }
  made.images.resize(slots.size());
  // One source image decoded at a time, for every slot made from it, so that
  // at most one large picture is held in memory.
  for (std::size_t source = 0; source < images.size(); ++source) {
    const bool forSlots = std::find(sources.begin(), sources.end(), source) != sources.end();
    if (!forSlots && largeSource != source) continue;
    RgbaImage fitted = FitIntoSquare(Decode(images[source], in));
    if (largeSource == source) {
      made.largeImage = EncodeLargeIconImage(ScaleSquare(fitted, kLargeIconSide));
    }
    if (!forSlots) continue;
    std::uint32_t largestSide = 0;
    for (std::size_t index = 0; index < slots.size(); ++index) {
      if (sources[index] == source) largestSide = std::max(largestSide, slots[index].side);
    }
    const RgbaImage square = AverageDown(std::move(fitted), largestSide);
    // Both depths of a size are made from one scaling.
    std::vector<std::pair<std::uint32_t, RgbaImage>> scaled;
    for (std::size_t index = 0; index < slots.size(); ++index) {
      if (sources[index] != source) continue;
      const std::uint32_t side = slots[index].side;
      auto found = std::find_if(scaled.begin(), scaled.end(),
                                [side](const auto& entry) { return entry.first == side; });
      if (found == scaled.end()) {
        scaled.emplace_back(side, ScaleSquare(square, side));
        found = scaled.end() - 1;
      }
      made.images[index] = EncodeIconBitmap(found->second, slots[index].bits);
      if (made.images[index].size() != slots[index].bytes) {
        Refuse(Say(MessageId::kMadeImageSize, {Number("number", index + 1)}));
      }
    }
  }
  return made;
}

std::vector<Bytes> MakeIconImages(const Picture& picture,
                                  const std::vector<IconSlotFormat>& slots) {
  return MakeIcon(picture, slots, false).images;
}

}  // namespace stamp
