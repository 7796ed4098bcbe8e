#include "stamping.h"

#include <algorithm>

#include "launcher_layout.h"
#include "pe_file.h"
#include "resource_section.h"
#include "version_block.h"

namespace stamp {
namespace {

void WriteSlotText(Bytes& image, std::size_t offset, std::size_t room, std::string_view text) {
  const auto slot = image.begin() + static_cast<std::ptrdiff_t>(offset);
  std::fill_n(slot, room, 0);
  std::copy(text.begin(), text.end(), slot);
}

std::optional<Bytes> LargeIconOf(ByteView image, const LauncherLayout& layout) {
  if (!layout.largeIcon) return std::nullopt;
  const auto bytes = image.subspan(layout.largeIcon->offset, layout.largeIcon->format.bytes);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

LauncherTexts ReadLauncher(ByteView image, std::string_view source) {
  return TextsOf(image, ReadLauncherLayout(image, source));
}

LauncherTexts SlotTextsOf(ByteView image, const LauncherLayout& layout) {
  LauncherTexts texts;
  texts.options = SlotText(image, layout.optionsOffset, kOptionsRoom);
  texts.program = SlotText(image, layout.programOffset, kProgramRoom);
  // A lone surrogate, which no stamp writes, is kept as the bytes of its
  // code point, so that what shows the text (Printable) names it.
  texts.companyName = ReadTextSlot(image, layout.version.companyName, false);
  texts.fileDescription = ReadTextSlot(image, layout.version.fileDescription, false);
  texts.fileVersion = ReadTextSlot(image, layout.version.fileVersion, false);
  texts.legalCopyright = ReadTextSlot(image, layout.version.legalCopyright, false);
  texts.fixedFileVersion = ReadFixedFileVersion(image, layout.version.fixedFileVersionOffset);
  return texts;
}

LauncherTexts TextsOf(ByteView image, const LauncherLayout& layout) {
  LauncherTexts texts = SlotTextsOf(image, layout);
  for (const IconSlot& slot : layout.icons) {
    const auto bytes = image.subspan(slot.offset, slot.format.bytes);
    texts.icons.push_back(
        {slot.format.side, slot.format.side, slot.format.bits, Bytes(bytes.begin(), bytes.end())});
  }
  if (auto large = LargeIconOf(image, layout)) {
    texts.icons.push_back({kLargeIconSide, kLargeIconSide, 32, std::move(*large)});
  }
  return texts;
}

std::string WithoutPadding(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

LauncherSettings SettingsOf(const LauncherTexts& texts) {
  return {texts.program, texts.options, WithoutPadding(texts.fileDescription),
          WithoutPadding(texts.companyName), FormatFileVersion(texts.fixedFileVersion)};
}

Bytes StampLauncher(ByteView image, std::string_view source, const Changes& changes) {
  if (changes.options) CheckOptions("--options", *changes.options);
  if (changes.description) CheckDescription("--description", *changes.description);
  if (changes.maker) CheckMaker("--maker", *changes.maker);
  if (changes.program) CheckProgram("--program", *changes.program);
  LauncherLayout layout = ReadLauncherLayout(image, source);
  // The picture is made into the slots' images before anything is written;
  // without a picture, the source's 256-pixel image stays.
  std::vector<Bytes> icons;
  const std::optional<Bytes> sourceLargeIcon = LargeIconOf(image, layout);
  std::optional<Bytes> largeIcon = sourceLargeIcon;
  if (changes.icon) {
    std::vector<IconSlotFormat> formats;
    for (const IconSlot& slot : layout.icons) formats.push_back(slot.format);
    MadeIcon made = MakeIcon(*changes.icon, formats, true);
    icons = std::move(made.images);
    largeIcon = std::move(made.largeImage);
  }
  // A 256-pixel image that comes, goes or changes lays the resource section
  // out anew; the slots are then written where the new layout has them.
  Bytes stamped;
  if (largeIcon != sourceLargeIcon) {
    stamped = WithLargeIconImage(image, source,
                                 largeIcon ? std::optional<ByteView>(*largeIcon) : std::nullopt);
    layout = ReadLauncherLayout(stamped, source);
  } else {
    stamped.assign(image.begin(), image.end());
  }
  if (changes.options) WriteSlotText(stamped, layout.optionsOffset, kOptionsRoom, *changes.options);
  if (changes.program) {
    WriteSlotText(stamped, layout.programOffset, kProgramRoom, ProgramAsStored(*changes.program));
  }
  if (changes.description) {
    WriteTextSlot(stamped, layout.version.fileDescription, *changes.description);
  }
  if (changes.maker) {
    WriteTextSlot(stamped, layout.version.companyName, *changes.maker);
    WriteTextSlot(stamped, layout.version.legalCopyright, *changes.maker);
  }
  if (changes.version) {
    WriteFixedFileVersion(stamped, layout.version.fixedFileVersionOffset, *changes.version);
    WriteTextSlot(stamped, layout.version.fileVersion, FormatFileVersion(*changes.version));
  }
  for (std::size_t index = 0; index < icons.size(); ++index) {
    std::copy(icons[index].begin(), icons[index].end(),
              stamped.begin() + static_cast<std::ptrdiff_t>(layout.icons[index].offset));
  }
  Put32(stamped, layout.checksumOffset, ComputePeChecksum(stamped, layout.checksumOffset));
  // The slots are apart from all that the reader walks, so the stamped file
  // reads back with the same layout; a file for which it would not is
  // refused rather than written.
  try {
    if (ReadLauncherLayout(stamped, source) == layout) return stamped;
  } catch (const Refusal&) {
  }
  Refuse(Say(MessageId::kFileProblemFix,
             {Text("file", source), Nested("problem", Say(MessageId::kSlotsMisplaced)),
              Nested("fix", Say(MessageId::kFixLauncher))}));
}

}  // namespace stamp
