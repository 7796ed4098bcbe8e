#include "genuine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "launcher_layout.h"
#include "pe_file.h"
#include "picture.h"
#include "resource_section.h"
#include "settings_rules.h"
#include "unicode_text.h"
#include "version_block.h"

namespace stamp {
namespace {

constexpr std::size_t kImportDirectory = 1, kResourceDirectory = 2, kSecurityDirectory = 4,
                      kImportAddressDirectory = 12;
// WIN_CERTIFICATE: a length, revision 2.0 and the kind PKCS#7 signed data,
// which is what Authenticode signers write.
constexpr std::uint32_t kCertificateRevision = 0x0200, kCertificateSignedData = 0x0002;

// What stamping writes, which may differ from the built launcher.
std::vector<ByteRange> SlotsOf(const LauncherLayout& layout) {
  std::vector<ByteRange> slots = {
      {layout.checksumOffset, 4},
      {layout.optionsOffset, kOptionsRoom},
      {layout.programOffset, kProgramRoom},
      {layout.version.fixedFileVersionOffset, 8},
  };
  for (const TextSlot* text : {&layout.version.companyName, &layout.version.fileDescription,
                               &layout.version.fileVersion, &layout.version.legalCopyright}) {
    slots.push_back({text->offset, 2 * text->width});
  }
  for (const IconSlot& icon : layout.icons) slots.push_back({icon.offset, icon.format.bytes});
  return slots;
}

// The range of the file that a data directory entry names, if it has one.
std::optional<ByteRange> DirectoryRange(const PeFile& file, std::size_t index) {
  const auto entry = file.DirectoryEntryOffset(index);
  if (!entry) return std::nullopt;
  const std::uint32_t rva = file.reader().U32(*entry), size = file.reader().U32(*entry + 4);
  const auto offset = file.OffsetOf(rva, size);
  if (!offset || size == 0) return std::nullopt;
  return ByteRange{*offset, size};
}

// The part of the built launcher that holds offset, as a player reads it.
Message RegionOf(const PeFile& built, std::size_t offset) {
  std::size_t headersEnd = built.reader().bytes().size();
  for (const Section& section : built.sections()) {
    if (section.rawSize != 0) headersEnd = std::min<std::size_t>(headersEnd, section.rawOffset);
  }
  if (offset < headersEnd) return Say(MessageId::kDiffersHeaders);
  for (const std::size_t directory : {kImportDirectory, kImportAddressDirectory}) {
    const auto range = DirectoryRange(built, directory);
    if (range && range->Holds(offset)) return Say(MessageId::kDiffersImports);
  }
  const auto resources = DirectoryRange(built, kResourceDirectory);
  for (const Section& section : built.sections()) {
    const ByteRange raw{section.rawOffset, section.rawSize};
    if (!raw.Holds(offset)) continue;
    if (resources && raw.Holds(resources->offset)) return Say(MessageId::kDiffersResources);
    return Say(MessageId::kDiffersSection, {Text("section", section.name)});
  }
  return Say(MessageId::kDiffersBetweenSections);
}

std::string Hex(std::size_t offset) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%zX", offset);
  return text;
}

// The security directory entry's place in the file and the certificate
// table it names, when that table is one that a signer appends: right after
// the image, whole, a single WIN_CERTIFICATE of signed data.
struct Signature {
  std::size_t entryOffset;
  ByteRange table;
};

std::optional<Signature> SignatureOf(const PeFile& file, std::size_t imageSize) {
  const auto entry = file.DirectoryEntryOffset(kSecurityDirectory);
  if (!entry) return std::nullopt;
  const ByteReader& in = file.reader();
  // The security entry gives a file offset, not an address.
  const ByteRange table{in.U32(*entry), in.U32(*entry + 4)};
  if (table.offset != imageSize || table.size < 8 || !in.Holds(table.offset, table.size)) {
    return std::nullopt;
  }
  const std::uint32_t length = in.U32(table.offset);
  const std::uint32_t revision = in.U16(table.offset + 4), kind = in.U16(table.offset + 6);
  // One entry, padded to eight bytes as the format asks.
  if (length < 8 || length > table.size || (length + 7u) / 8u * 8u != table.size ||
      revision != kCertificateRevision || kind != kCertificateSignedData) {
    return std::nullopt;
  }
  return Signature{*entry, table};
}

// The first offset at which two files differ within the shorter one's size,
// outside the skipped ranges: the runs between them compared at a stroke.
std::optional<std::size_t> FirstDifference(ByteView image, ByteView built,
                                           std::vector<ByteRange> skipped) {
  const std::size_t end = std::min(image.size(), built.size());
  std::sort(skipped.begin(), skipped.end(),
            [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
  skipped.push_back({end, 0});
  std::size_t at = 0;
  for (const ByteRange& range : skipped) {
    const std::size_t stop = std::min(range.offset, end);
    if (at < stop) {
      const auto from = image.begin() + static_cast<std::ptrdiff_t>(at);
      const auto to = image.begin() + static_cast<std::ptrdiff_t>(stop);
      const auto differs = std::mismatch(from, to, built.begin() + static_cast<std::ptrdiff_t>(at));
      if (differs.first != to) return static_cast<std::size_t>(differs.first - image.begin());
    }
    at = std::max(at, range.end());
  }
  return std::nullopt;
}

Message NotGenuine(const std::string& release, Message difference, std::size_t offset) {
  return Say(MessageId::kNotGenuine,
             {Text("release", release), Nested("difference", std::move(difference)),
              Text("offset", Hex(offset))});
}

// Why a launcher's settings are none that stamping writes, or nothing. Its
// options and program must pass the rules that the tool and the page apply
// when they make a launcher (the very functions, so that a later rule counts
// here too), as must its description and maker, which stamping writes into
// both CompanyName and LegalCopyright; its FileVersion text is its file
// version, as stamping writes them together.
std::optional<Message> SettingsDifference(const std::string& release, ByteView image,
                                          const LauncherLayout& layout) {
  // The texts of the version block as they are, a lone surrogate kept for
  // the rules to refuse as they refuse it when it is given.
  LauncherTexts texts = SlotTextsOf(image, layout);
  texts.companyName = ReadTextSlot(image, layout.version.companyName, false);
  texts.fileDescription = ReadTextSlot(image, layout.version.fileDescription, false);
  texts.legalCopyright = ReadTextSlot(image, layout.version.legalCopyright, false);
  const LauncherSettings settings = SettingsOf(texts);
  struct SettingRule {
    std::string_view flag;
    const std::string& value;
    void (*check)(std::string_view field, std::string_view value);
  };
  const SettingRule rules[] = {
      {"--program", settings.program, CheckProgram},
      {"--options", settings.options, CheckOptions},
      {"--description", settings.description, CheckDescription},
      {"--maker", settings.maker, CheckMaker},
  };
  for (const SettingRule& rule : rules) {
    try {
      rule.check(rule.flag, rule.value);
    } catch (const Refusal& refusal) {
      return Say(MessageId::kNotGenuineSetting,
                 {Text("release", release), Nested("refusal", refusal.message())});
    }
  }
  const std::string copyright = WithoutPadding(texts.legalCopyright);
  if (copyright != settings.maker) {
    return Say(
        MessageId::kNotGenuineCopyright,
        {Text("release", release), Text("copyright", copyright), Text("maker", settings.maker)});
  }
  const std::string fileVersion = WithoutPadding(texts.fileVersion);
  if (fileVersion != settings.version) {
    return Say(
        MessageId::kNotGenuineFileVersion,
        {Text("release", release), Text("text", fileVersion), Text("version", settings.version)});
  }
  return std::nullopt;
}

}  // namespace

Verdict CheckLauncher(ByteView image, std::string_view name, ByteView builtImage) {
  // A file that is no launcher gets the refusals of reading it as SOURCE.
  const LauncherLayout layout = ReadLauncherLayout(image, name);
  const LauncherLayout builtLayout = ReadLauncherLayout(builtImage, "the built launcher");

  Verdict verdict;
  verdict.release = FormatFileVersion(
      ReadFixedFileVersion(builtImage, builtLayout.version.fixedFileVersionOffset));
  // A launcher with a 256-pixel image is compared with the built one given
  // that very image, laid out as stamping lays it out: the image is judged
  // by its form alone, so that any encoder's deflate choices count, and its
  // group entry and the resource tree must be exactly stamping's for it.
  Bytes withLargeIcon;
  if (layout.largeIcon) {
    const auto png = image.subspan(layout.largeIcon->offset, layout.largeIcon->format.bytes);
    if (const auto fault = LargeIconFormFault(png)) {
      const PeFile file(image, name, MessageId::kFixLauncher);
      const std::size_t offset = layout.largeIcon->offset + *fault;
      verdict.difference = NotGenuine(verdict.release, RegionOf(file, offset), offset);
      return verdict;
    }
    withLargeIcon = WithLargeIconImage(builtImage, "the built launcher", png);
  }
  const ByteView built = layout.largeIcon ? ByteView(withLargeIcon) : builtImage;
  const LauncherLayout expectedLayout = ReadLauncherLayout(built, "the built launcher");
  const PeFile builtFile(built, "the built launcher", std::nullopt);
  const PeFile file(image, name, MessageId::kFixLauncher);
  verdict.imageSize = built.size();
  std::vector<ByteRange> skipped = SlotsOf(expectedLayout);
  const auto signature = SignatureOf(file, built.size());
  if (signature) skipped.push_back({signature->entryOffset, 8});

  if (const auto offset = FirstDifference(image, built, std::move(skipped))) {
    verdict.difference = NotGenuine(verdict.release, RegionOf(builtFile, *offset), *offset);
    return verdict;
  }
  if (image.size() < built.size()) {
    verdict.difference =
        NotGenuine(verdict.release,
                   Say(MessageId::kDiffersShorter, {Number("count", built.size() - image.size())}),
                   image.size());
  } else if (signature) {
    verdict.isSigned = true;
    const std::size_t end = signature->table.offset + signature->table.size;
    if (end < image.size()) {
      verdict.difference = NotGenuine(
          verdict.release,
          Say(MessageId::kDiffersAfterSignature, {Number("count", image.size() - end)}), end);
    }
  } else if (image.size() > built.size()) {
    verdict.difference =
        NotGenuine(verdict.release,
                   Say(MessageId::kDiffersAppended, {Number("count", image.size() - built.size())}),
                   built.size());
  }
  if (verdict.genuine()) verdict.difference = SettingsDifference(verdict.release, image, layout);
  return verdict;
}

Message VerdictLine(const Verdict& verdict, std::string_view file,
                    const LauncherSettings& settings) {
  if (!verdict.genuine()) {
    return Say(MessageId::kFileProblemFix,
               {Text("file", file), Nested("problem", *verdict.difference),
                Nested("fix", Say(MessageId::kFixGenuine))});
  }
  return Say(verdict.isSigned ? MessageId::kVerifyGenuineSigned : MessageId::kVerifyGenuine,
             {Text("file", file), Text("release", verdict.release),
              Text("program", settings.program), Text("options", settings.options)});
}

SourceLauncher CheckSource(ByteView image, std::string_view name, ByteView built) {
  const Verdict verdict = CheckLauncher(image, name, built);
  if (!verdict.genuine()) {
    Refuse(
        Say(MessageId::kFileProblemFix, {Text("file", name), Nested("problem", *verdict.difference),
                                         Nested("fix", Say(MessageId::kFixGenuine))}));
  }
  SourceLauncher source{Bytes(image.begin(), image.end()), verdict};
  if (verdict.isSigned) {
    // The image alone, as it was before it was signed; stamping recomputes
    // the checksum.
    const PeFile file(image, name, MessageId::kFixLauncher);
    source.bytes.resize(verdict.imageSize);
    Put32(source.bytes, *file.DirectoryEntryOffset(kSecurityDirectory), 0);
    Put32(source.bytes, *file.DirectoryEntryOffset(kSecurityDirectory) + 4, 0);
  }
  return source;
}

}  // namespace stamp
