// Fuzzes the making of the launcher's eight icon images, and the 256-pixel
// PNG one, from a picture file: PNG, .ico, or an executable's icon group. A
// picture is either refused with a Refusal or gives eight bitmaps of exactly
// the slots' sizes, and a PNG of 256 x 256 pixels in the form that Windows
// reads exactly when its largest image is 256 pixels or more on its longer
// side. Those that
// the tool made, rather than copied from a picture that holds the slots'
// formats already, keep the rules of masks and palettes: a pixel is
// transparent in the mask exactly where its alpha is below 128, and such a
// pixel of an 8-bit image is black.
// The address and undefined-behaviour checks catch any read or write out of
// bounds in the readers and the decoders.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "icon_images.h"
#include "picture.h"

namespace {

const std::vector<stamp::IconSlotFormat>& Slots() {
  static const std::vector<stamp::IconSlotFormat> slots = [] {
    std::vector<stamp::IconSlotFormat> formats;
    for (const std::uint32_t bits : {32u, 8u}) {
      for (const std::uint32_t side : {48u, 32u, 24u, 16u}) {
        formats.push_back({side, bits, stamp::IconBitmapSize(side, bits)});
      }
    }
    return formats;
  }();
  return slots;
}

bool MaskSays(const stamp::ByteView bitmap, std::uint32_t side, std::uint32_t bits, std::uint32_t x,
              std::uint32_t y) {
  const std::size_t colours = 40 + (bits == 8 ? 1024 : 0);
  const std::size_t stride = (std::size_t{side} * bits + 31) / 32 * 4;
  const std::size_t maskStride = (side + 31) / 32 * 4;
  const std::size_t at = colours + stride * side + maskStride * (side - 1 - y) + x / 8;
  return (bitmap[at] >> (7 - x % 8) & 1) != 0;
}

void CheckImage(const stamp::Bytes& bitmap, const stamp::IconSlotFormat& slot) {
  if (bitmap.size() != slot.bytes) std::abort();
  const stamp::RgbaImage pixels = stamp::DecodeIconBitmap(bitmap);
  if (pixels.width != slot.side || pixels.height != slot.side) std::abort();
  for (std::uint32_t y = 0; y < slot.side; ++y) {
    for (std::uint32_t x = 0; x < slot.side; ++x) {
      const std::uint8_t* rgba = pixels.pixels.data() + 4 * (std::size_t{y} * slot.side + x);
      const bool masked = MaskSays(bitmap, slot.side, slot.bits, x, y);
      if (slot.bits == 32) {
        // A 32-bit image with no alpha at all reads its mask instead.
        if (rgba[3] != 0 && masked != (rgba[3] < stamp::kOpaqueAlpha)) std::abort();
      } else if (masked && (rgba[0] != 0 || rgba[1] != 0 || rgba[2] != 0)) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const stamp::Picture picture{"input", stamp::Bytes(data, data + size), std::nullopt};
  try {
    const stamp::MadeIcon made = stamp::MakeIcon(picture, Slots(), true);
    const std::vector<stamp::Bytes>& images = made.images;
    if (images.size() != Slots().size()) std::abort();
    if (made.largeImage) {
      // The PNG is in the form that Windows reads and the genuine check takes,
      // 256 pixels a side; unless copied as it was from the picture, it is
      // the one that its pixels give again.
      if (stamp::LargeIconFormFault(*made.largeImage)) std::abort();
      const stamp::RgbaImage large = stamp::DecodeStoredIconImage(*made.largeImage, "large", {});
      if (large.width != stamp::kLargeIconSide || large.height != stamp::kLargeIconSide) {
        std::abort();
      }
      const stamp::Bytes& png = *made.largeImage;
      const bool copied = std::search(data, data + size, png.begin(), png.end()) != data + size;
      if (!copied && stamp::EncodeLargeIconImage(large) != png) std::abort();
    }
    for (std::size_t index = 0; index < images.size(); ++index) {
      const stamp::Bytes& image = images[index];
      if (image.size() != Slots()[index].bytes) std::abort();
      const bool copied = std::search(data, data + size, image.begin(), image.end()) != data + size;
      if (!copied) CheckImage(image, Slots()[index]);
    }
  } catch (const stamp::Refusal&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
