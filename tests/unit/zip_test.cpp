// The core's zip container: CRC-32, what the writer chooses for each entry,
// that what it writes reads back, and the reader's rules: a zip is read
// exactly or refused, and no name is one that Windows would unpack as
// another. tests/stamp/check_stamp.py drives hostile packs through the
// command and the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "case_name.h"
#include "deflate.h"
#include "third_party_codecs.h"
#include "zip.h"

namespace {

using stamp::Bytes;
using stamp::ZipEntry;

// 1,048,576, passed as the limit to each ReadZip call here. The largest zip of these tests unpacks
// to about 196,000 bytes, well below it.
constexpr std::size_t kLimit = std::size_t{1} << 20;
// Bits of a zip header's general purpose flags: bit 11 marks the name as UTF-8, bit 3 says that a
// data descriptor follows the entry's data.
constexpr std::uint32_t kUtf8Flag = 1u << 11, kDataDescriptorFlag = 1u << 3;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes that deflate cannot make smaller: a linear congruential sequence's
// high bytes.
Bytes Noise(std::size_t size) {
  Bytes bytes(size);
  // A fixed start makes the same bytes in each run, so the method that the writer chooses for them
  // cannot change from run to run.
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a sequence repeat soon: the lowest byte
    // comes round again after 256 steps, and deflate would find that.
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Text that deflates well. Each line is 42 bytes with its line end, so 3000 lines are 126,000
// bytes and 200 lines are 8,400.
std::string Repeated(int lines) {
  std::string text;
  for (int line = 0; line < lines; ++line) text += "run-css.exe starts hl2.exe -game cstrike\r\n";
  return text;
}

// Zip numbers are little-endian, low byte first. There is no range check: at + 1 must lie within
// bytes.
std::size_t Read16(const Bytes& bytes, std::size_t at) {
  return std::size_t{bytes[at]} | std::size_t{bytes[at + 1]} << 8;
}

// Writes the low 16 bits, low byte first; the casts drop whatever is above them.
void Append16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// The low half goes first, so 0x04034b50 becomes 50 4B 03 04, a local header's signature as it
// stands in a file.
void Append32(Bytes& out, std::size_t value) {
  Append16(out, value & 0xFFFF);
  Append16(out, value >> 16);
}

// more must be another object than out, since insert may not take its range from the vector that
// it grows.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The compression method of the n-th local header of a zip that the writer
// made: headers follow one another, each with its name and data.
std::size_t MethodOf(const Bytes& zip, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t skipped = 0; skipped < index; ++skipped) {
    // Steps over a header's 30 fixed bytes, the name, whose length is at 26, and the data, whose
    // 32-bit size is at 18 and is read as two halves. Extra fields and data descriptors are not
    // counted, so this finds the next header only where the local records have neither.
    at += 30 + Read16(zip, at + 26) + (Read16(zip, at + 18) | Read16(zip, at + 20) << 16);
  }
  return Read16(zip, at + 8);
}

// An entry of a zip written field by field, as a hostile or careless maker
// may write it.
struct RawEntry {
  // The name goes into both headers as the same bytes and is not checked, so it may hold bytes
  // that are not UTF-8.
  std::string name;
  Bytes bytes;                         // what it unpacks to
  // When set, these bytes are written as the data with method 8, while the CRC and the unpacked
  // size still come from bytes. The two can thus be made to disagree.
  std::optional<Bytes> deflated = {};  // its data when deflated, else stored
  std::uint32_t flags = kUtf8Flag;     // the same in both headers
  // Kept apart so that a field can stand in one header and be absent from the other.
  Bytes centralExtra = {}, localExtra = {};
  std::optional<std::uint32_t> crc = {};  // another CRC than the bytes'
  // Writing a descriptor does not set its flag; a test sets kDataDescriptorFlag itself, and can so
  // set one without the other.
  Bytes descriptor = {};                  // written after the data
};

struct RawZip {
  std::vector<RawEntry> entries;
  // Bytes placed around the records. Those before and between entries move the offsets that the
  // directory gives, which stay right; those after the directory count in its stated size; those
  // after the end record are counted nowhere.
  Bytes beforeFirst = {}, betweenEntries = {}, afterDirectory = {}, comment = {}, afterEnd = {};
};

Bytes Deflated(const Bytes& bytes) { return stamp::Deflate(bytes); }

// An extra field of one record: its id, and data of length bytes.
Bytes ExtraField(std::uint32_t id, std::size_t length) {
  Bytes field;
  Append16(field, id);
  // The length counts the data alone: a field of length 13 takes 17 bytes with its id and length.
  Append16(field, length);
  field.resize(field.size() + length, 'x');
  return field;
}

// Writes the local records into zip while gathering the matching directory records apart, then
// adds the directory and the end record. Nothing is checked or refused, and what the caller does
// not change is consistent, so that a case differs from a plain zip in the one thing it sets.
Bytes Build(const RawZip& raw) {
  Bytes zip = raw.beforeFirst, directory;
  for (const RawEntry& entry : raw.entries) {
    // The address tells the first entry from the others, even from one with equal contents.
    if (&entry != &raw.entries.front()) Append(zip, raw.betweenEntries);
    const Bytes& data = entry.deflated ? *entry.deflated : entry.bytes;
    // The CRC is of the unpacked bytes, also when the data are deflated.
    const std::uint32_t crc = entry.crc.value_or(stamp::Crc32(entry.bytes));
    // Taken after the bytes between entries and before the header, so the directory points at the
    // header itself.
    const std::size_t offset = zip.size();
    // The 24 bytes that both headers have in common, from the version needed to the length of the
    // name. Built once, they cannot differ between the two. With the signature before and the
    // extra field's length after, they make the local header's 30 bytes.
    Bytes shared;
    Append16(shared, 20);
    Append16(shared, entry.flags);
    Append16(shared, entry.deflated ? 8 : 0);
    Append32(shared, 0);  // time and date
    Append32(shared, crc);
    // The size of the data as written comes first, then the unpacked size; they are equal for a
    // stored entry.
    Append32(shared, data.size());
    Append32(shared, entry.bytes.size());
    Append16(shared, entry.name.size());
    Append32(zip, 0x04034b50);
    Append(zip, shared);
    Append16(zip, entry.localExtra.size());
    Append(zip, BytesOf(entry.name));
    Append(zip, entry.localExtra);
    Append(zip, data);
    // Follows the data but is not part of the compressed size above.
    Append(zip, entry.descriptor);
    Append32(directory, 0x02014b50);
    // The version that made the entry, a field that the local header does not have; the shared
    // part follows it.
    Append16(directory, 20);
    Append(directory, shared);
    Append16(directory, entry.centralExtra.size());
    Append16(directory, 0);  // comment
    Append16(directory, 0);  // disk
    Append16(directory, 0);  // internal attributes
    Append32(directory, 0);  // external attributes
    Append32(directory, offset);
    Append(directory, BytesOf(entry.name));
    Append(directory, entry.centralExtra);
  }
  // Added before the size is taken, so the end record counts these bytes as part of the directory
  // although no record covers them.
  Append(directory, raw.afterDirectory);
  // Must be read before the directory is appended, as it is where the directory begins.
  const std::size_t directoryOffset = zip.size();
  Append(zip, directory);
  Append32(zip, 0x06054b50);
  // Two 16-bit disk numbers, both 0.
  Append32(zip, 0);  // disks
  // The number of entries is written twice: those on this disk and those in all.
  Append16(zip, raw.entries.size());
  Append16(zip, raw.entries.size());
  Append32(zip, directory.size());
  Append32(zip, directoryOffset);
  // The stated length covers the comment alone, so any afterEnd bytes lie beyond the end that the
  // record gives.
  Append16(zip, raw.comment.size());
  Append(zip, raw.comment);
  Append(zip, raw.afterEnd);
  return zip;
}

// Makes a plain zip description for the cases to alter. A name that ends in a slash becomes an
// empty folder, another a file of the one byte "x". No name may be empty, because back() needs a
// character.
RawZip OfNames(const std::vector<std::string>& names) {
  RawZip raw;
  for (const std::string& name : names) {
    raw.entries.push_back({name, name.back() == '/' ? Bytes{} : BytesOf("x")});
  }
  return raw;
}

// 0xCBF43926 is the published check value of this CRC for the nine digits. No bytes at all give 0.
TEST(Crc32Test, GivesTheStandardCheckValue) {
  EXPECT_EQ(stamp::Crc32(BytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(stamp::Crc32({}), 0u);
}

// Writes six entries, reads them back and compares names, bytes and methods. The noise, the short
// text and the empty entries are expected stored, the repetitive texts deflated, even one of 500
// bytes.
TEST(ZipTest, WhatIsWrittenReadsBackAndEachEntryIsStoredOrDeflated) {
  const std::string repeated = Repeated(3000);
  // (entry, the method it gets: 0 stored, 8 deflated)
  const std::vector<std::pair<ZipEntry, std::size_t>> written = {
      {{"empty.txt", {}}, 0},
      {{"noise.bin", Noise(70000)}, 0},
      {{"README.txt", BytesOf(repeated)}, 8},
      {{"Запуск CSS.exe", BytesOf("a launcher named in Cyrillic")}, 0},
      {{"folder/", {}}, 0},
      {{"folder/inside/README.ja.txt", BytesOf(repeated.substr(0, 500))}, 8},
  };
  std::vector<ZipEntry> entries;
  for (const auto& [entry, method] : written) entries.push_back(entry);
  const Bytes zip = stamp::WriteZip(entries);
  EXPECT_TRUE(stamp::LooksLikeZip(zip));
  // The noise alone takes 70,000 bytes as stored, which leaves less than 10,000 for the headers
  // and the 126,500 bytes of repeated text.
  EXPECT_LT(zip.size(), 70000u + 10000u) << "the repeated text is deflated";
  const std::vector<ZipEntry> read = stamp::ReadZip(zip, "pack.zip", kLimit);
  // Stops the test on a mismatch, since the loop below indexes read by the number of entries
  // written.
  ASSERT_EQ(read.size(), entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index) {
    SCOPED_TRACE(entries[index].name);
    EXPECT_EQ(read[index].name, entries[index].name);
    EXPECT_EQ(read[index].bytes, entries[index].bytes);
    // Looks in the raw zip, because ReadZip's entries are compared by name and bytes alone. It
    // also relies on the local records standing in the order of the entries.
    EXPECT_EQ(MethodOf(zip, index), written[index].second);
  }
}

struct ZipCase {
  std::string name;
  // A function, so the zip is built when its test runs and the table holds just the recipe.
  std::function<Bytes()> zip;
  // What the refusal says, in English; empty for a zip that is read.
  std::string refusal;
  // Whether the zip was made to be unpacked other than it looks, which the
  // refusal ends by telling not to unpack it.
  bool hostile = false;
};

// GoogleTest finds this by the type's namespace and uses it to print a parameter, so a failure
// shows the case's name in place of the object's raw bytes.
void PrintTo(const ZipCase& zipCase, std::ostream* out) { *out << zipCase.name; }

class ReadZipTest : public testing::TestWithParam<ZipCase> {};

// One body for both outcomes: an empty refusal means that the zip must be read, another text must
// be part of the message of the stamp::Refusal thrown.
TEST_P(ReadZipTest, ReadsOrRefusesWithItsReason) {
  const Bytes zip = GetParam().zip();
  if (GetParam().refusal.empty()) {
    // Checks that the zip is accepted, not what was read from it.
    EXPECT_NO_THROW(stamp::ReadZip(zip, "pack.zip", kLimit));
    return;
  }
  try {
    stamp::ReadZip(zip, "pack.zip", kLimit);
    // Reached when nothing was thrown. Another type of exception is not caught here, and
    // GoogleTest reports it as a failure.
    ADD_FAILURE() << "read, not refused";
  } catch (const stamp::Refusal& refusal) {
    const std::string line = refusal.what();
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the line begins with the zip's name.
    EXPECT_EQ(line.rfind("pack.zip: ", 0), 0u) << line;
    EXPECT_NE(line.find(GetParam().refusal), std::string::npos) << line;
    // The message may quote an entry's name, and it has to stay one line whatever that name holds.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    const std::string advice = "; do not unpack this zip";
    // The length is compared first because the sizes are unsigned: for a shorter line the
    // subtraction would wrap to a huge position, and compare would throw.
    const bool advised = line.size() > advice.size() &&
                         line.compare(line.size() - advice.size(), advice.size(), advice) == 0;
    // Checked in both directions: a zip that is merely damaged must not carry the advice, and a
    // hostile one must.
    EXPECT_EQ(advised, GetParam().hostile) << line;
  }
}

const std::string kWindowsName = "which Windows would unpack under another name or not at all";
const std::string kSameFile =
    "which Windows would unpack as the file or folder of an earlier entry";
// The end of a sentence, which some cases join to the offset they expect, such as "holds bytes at
// offset 36 ".
const std::string kStray = "that belong to no entry of its central directory";
const std::string kDamaged = "cannot be unpacked to its stated size";

std::function<Bytes()> Names(std::vector<std::string> names) {
  // Captures a copy, as the parameter is gone by the time the function is called.
  return [names] { return Build(OfNames(names)); };
}

// A deflated README whose data are changed by change.
std::function<Bytes()> DeflatedReadme(std::function<void(Bytes&)> change) {
  return [change] {
    const Bytes text = BytesOf(Repeated(200));
    Bytes deflated = Deflated(text);
    // The change comes after deflating, and the CRC and unpacked size are still those of text. The
    // compressed size is that of the changed data, so the headers fit the file and the fault lies
    // in the deflate stream alone.
    change(deflated);
    return Build({{{"README.txt", text, deflated}}});
  };
}

// Names that Windows would unpack under other names or not at all, and two
// names of one file; Microsoft's "Naming Files, Paths, and Namespaces".
INSTANTIATE_TEST_SUITE_P(
    Names, ReadZipTest,
    testing::Values(
        ZipCase{"trailing_dot", Names({"run.exe."}), kWindowsName, true},
        ZipCase{"trailing_space", Names({"run.exe "}), kWindowsName, true},
        ZipCase{"folder_with_trailing_dot", Names({"sub./run.exe"}), kWindowsName, true},
        ZipCase{"backslash", Names({"sub\\run.exe"}), kWindowsName, true},
        ZipCase{"dot_part", Names({"./run.exe"}), kWindowsName, true},
        ZipCase{"dot_part_inside", Names({"a/./b.exe"}), kWindowsName, true},
        ZipCase{"empty_part", Names({"a//b.exe"}), kWindowsName, true},
        ZipCase{"device", Names({"CON"}), kWindowsName, true},
        ZipCase{"device_with_extension", Names({"nul.txt"}), kWindowsName, true},
        ZipCase{"device_with_space_before_extension", Names({"aux .tar.gz"}), kWindowsName, true},
        ZipCase{"device_folder", Names({"Com1/run.exe"}), kWindowsName, true},
        ZipCase{"device_port_zero", Names({"lpt0.exe"}), kWindowsName, true},
        ZipCase{"device_superscript", Names({"COM\u00b9.txt"}), kWindowsName, true},
        ZipCase{"short_name", Names({"run-css.exe", "RUN-CS~1.EXE"}), kWindowsName, true},
        ZipCase{"reserved_character", Names({"run?.exe"}), kWindowsName, true},
        ZipCase{"control_character", Names({"run\x1b[8m.exe"}), kWindowsName, true},
        ZipCase{"part_longer_than_windows_takes", Names({std::string(252, 'a') + ".exe"}),
                kWindowsName, true},
        ZipCase{"part_as_long_as_windows_takes", Names({std::string(251, 'a') + ".exe"}), ""},
        ZipCase{"parent", Names({"a/../run.exe"}), "whose path leads out", true},
        ZipCase{"drive", Names({"C:run.exe"}), "whose path leads out", true},
        ZipCase{"not_utf8", Names({"run\xff.exe"}), "is not UTF-8", true},
        ZipCase{"case", Names({"Run.exe", "rUN.EXE"}), kSameFile, true},
        ZipCase{"case_beyond_ascii", Names({"\u00c4rger.exe", "\u00e4rger.exe"}), kSameFile, true},
        ZipCase{"case_folded_kelvin", Names({"\u212a.exe", "k.exe"}), kSameFile, true},
        ZipCase{"case_of_a_folder", Names({"Sub/run.exe", "sub/RUN.exe"}), kSameFile, true},
        ZipCase{"folder_twice", Names({"docs/", "DOCS/"}), kSameFile, true},
        ZipCase{"file_then_folder", Names({"docs", "docs/a.txt"}), kSameFile, true},
        ZipCase{"folder_then_file", Names({"docs/a.txt", "Docs"}), kSameFile, true},
        ZipCase{"names_that_windows_keeps",
                Names({"README.txt", "Запуск CSS.exe", "docs/", "docs/a.txt", "CONSOLE.exe",
                       "COM10.exe", "con-test.exe", "a~b.exe", "LONGNAME~1.exe", " lead.exe",
                       "..run.exe", "\u00c4rger.exe"}),
                ""}),
    CaseName<ZipCase>);

// What the names' flags and extra fields say.
INSTANTIATE_TEST_SUITE_P(
    Fields, ReadZipTest,
    testing::Values(ZipCase{"unicode_path_in_directory",
                            [] {
                              RawZip raw = OfNames({"notes.txt"});
                              // The id of the Unicode Path field, placed in the directory alone;
                              // the next case places it in the local header alone. Either must be
                              // enough for a refusal, whatever the 13 bytes of data say.
                              raw.entries[0].centralExtra = ExtraField(0x7075, 13);
                              return Build(raw);
                            },
                            "\"notes.txt\" with a second name in a Unicode Path field", true},
                    ZipCase{"unicode_path_in_local_header",
                            [] {
                              RawZip raw = OfNames({"notes.txt"});
                              raw.entries[0].localExtra = ExtraField(0x7075, 13);
                              return Build(raw);
                            },
                            "Unicode Path field", true},
                    ZipCase{"not_ascii_without_the_utf8_flag",
                            [] {
                              RawZip raw = OfNames({"Запуск.exe"});
                              // Clears the UTF-8 mark in both headers. Without it, readers may
                              // take the same bytes for other characters, and so for another name.
                              raw.entries[0].flags = 0;
                              return Build(raw);
                            },
                            "\"Запуск.exe\" that is not ASCII and not marked as UTF-8", true},
                    ZipCase{"ascii_without_the_utf8_flag",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // ASCII bytes read alike with or without the mark, so this zip is
                              // accepted.
                              raw.entries[0].flags = 0;
                              return Build(raw);
                            },
                            ""},
                    ZipCase{"other_extra_fields",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // Two other ids, one in each header, show that an extra field is no
                              // reason for refusal in itself.
                              raw.entries[0].centralExtra = ExtraField(0x5455, 5);
                              raw.entries[0].localExtra = ExtraField(0x000A, 32);
                              return Build(raw);
                            },
                            ""},
                    ZipCase{"extra_field_past_its_end",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              raw.entries[0].centralExtra = ExtraField(0x5455, 5);
                              // Byte 2 is the low byte of the field's length: it now claims 9
                              // bytes where 5 follow, so the record runs past the end of the extra
                              // data.
                              raw.entries[0].centralExtra[2] = 9;
                              return Build(raw);
                            },
                            "is cut short or damaged"},
                    ZipCase{"zip64_field",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // Id 1 is that of Zip64 sizes; the refusal expected for it has no
                              // advice about unpacking.
                              raw.entries[0].localExtra = ExtraField(0x0001, 16);
                              return Build(raw);
                            },
                            "holds Zip64 records"}),
    CaseName<ZipCase>);

// Zips damaged or with more than their records: Python's zipfile refuses
// the first three too (tests/stamp/check_stamp.py).
INSTANTIATE_TEST_SUITE_P(
    Damage, ReadZipTest,
    testing::Values(ZipCase{"deflate_stream_cut_short",
                            DeflatedReadme([](Bytes& data) { data.pop_back(); }), kDamaged},
                    ZipCase{"folder_with_data_and_a_wrong_crc",
                            [] {
                              RawZip raw = OfNames({"dir/", "run.exe"});
                              // The name still ends in a slash, but the entry now has data, and
                              // its CRC is wrong as well: a folder's data must be checked like a
                              // file's.
                              raw.entries[0].bytes = BytesOf("not a folder's data");
                              raw.entries[0].crc = 1234;
                              return Build(raw);
                            },
                            "the data of dir/ does not match its CRC"},
                    ZipCase{"bytes_after_the_last_directory_record",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // These 40 bytes stand between the last directory record and the end
                              // record, inside the size that the end record states.
                              raw.afterDirectory = Bytes(40, 'J');
                              return Build(raw);
                            },
                            kStray, true},
                    ZipCase{"bytes_after_the_final_block",
                            DeflatedReadme([](Bytes& data) { data.push_back(0); }), kDamaged},
                    ZipCase{"bytes_between_entries",
                            [] {
                              RawZip raw = OfNames({"a.txt", "b.txt"});
                              // The first record takes 30 bytes of header, 5 of name and 1 of
                              // data, so the seven stray bytes begin at offset 36. The offset of
                              // b.txt in the directory is still right.
                              raw.betweenEntries = Bytes(7, 0);
                              return Build(raw);
                            },
                            "holds bytes at offset 36 " + kStray, true},
                    ZipCase{"an_entry_that_the_directory_leaves_out",
                            [] {
                              // The local record of version.dll, which a program that
                              // reads local headers in turn would unpack.
                              RawZip raw = OfNames({"run.exe"});
                              raw.beforeFirst = Build(OfNames({"version.dll"}));
                              // Keeps the 30 bytes of header, the 11 of the name and the 1 of
                              // data, and cuts off that zip's own directory and end record. The
                              // entry then stands at offset 0, where the outer directory has
                              // nothing.
                              raw.beforeFirst.resize(30 + 11 + 1);
                              return Build(raw);
                            },
                            "holds bytes at offset 0 " + kStray, true},
                    ZipCase{"bytes_after_the_end_record",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // The end record states an empty comment, yet 40 bytes follow it, so
                              // it does not reach the end of the file and is not taken as an end
                              // record.
                              raw.afterEnd = Bytes(40, 'J');
                              return Build(raw);
                            },
                            "is not a zip file"},
                    ZipCase{"a_comment",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // The same place as in the case before, but counted in the end
                              // record's comment length, and therefore accepted.
                              raw.comment = BytesOf("a comment");
                              return Build(raw);
                            },
                            ""},
                    ZipCase{"an_end_record_in_the_comment",
                            [] {
                              // A comment that ends with an end record of its own, whose
                              // comment is empty: a reader from the end takes that one.
                              RawZip raw = OfNames({"run.exe"});
                              // With no entries, Build gives a bare end record of 22 bytes. As the
                              // comment, it ends exactly where the file ends, and so does the
                              // outer record with its comment of 22 bytes: both fit.
                              const Bytes other = Build({});
                              raw.comment = other;
                              return Build(raw);
                            },
                            "two places that could be its end record", true},
                    ZipCase{"data_descriptor",
                            [] {
                              // The second entry shows that the reader counts the descriptor as
                              // part of the first: its 16 bytes would otherwise be strays before
                              // b.txt.
                              RawZip raw = OfNames({"run.exe", "b.txt"});
                              raw.entries[0].flags |= kDataDescriptorFlag;
                              // The signature, then the CRC, the compressed size and the unpacked
                              // size. Both sizes are 1, for the single stored byte "x".
                              Append32(raw.entries[0].descriptor, 0x08074b50);
                              Append32(raw.entries[0].descriptor, stamp::Crc32(BytesOf("x")));
                              Append32(raw.entries[0].descriptor, 1);
                              Append32(raw.entries[0].descriptor, 1);
                              return Build(raw);
                            },
                            ""},
                    ZipCase{"data_descriptor_without_its_signature",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              raw.entries[0].flags |= kDataDescriptorFlag;
                              // The format leaves the signature optional, so these 12 bytes must
                              // be accepted as well.
                              Append32(raw.entries[0].descriptor, stamp::Crc32(BytesOf("x")));
                              Append32(raw.entries[0].descriptor, 1);
                              Append32(raw.entries[0].descriptor, 1);
                              return Build(raw);
                            },
                            ""},
                    ZipCase{
                        "data_descriptor_that_differs",
                        [] {
                          RawZip raw = OfNames({"run.exe"});
                          raw.entries[0].flags |= kDataDescriptorFlag;
                          Append32(raw.entries[0].descriptor, 0x08074b50);
                          // A CRC other than that of "x"; the headers still hold the right one, so
                          // the descriptor alone disagrees.
                          Append32(raw.entries[0].descriptor, 99);
                          Append32(raw.entries[0].descriptor, 1);
                          Append32(raw.entries[0].descriptor, 1);
                          return Build(raw);
                        },
                        "central directory does not match the local header or the data of run.exe"},
                    ZipCase{"missing_data_descriptor",
                            [] {
                              RawZip raw = OfNames({"run.exe"});
                              // The flag promises a descriptor, but the directory begins right
                              // after the data, and its bytes cannot match the CRC and sizes.
                              raw.entries[0].flags |= kDataDescriptorFlag;
                              return Build(raw);
                            },
                            "central directory does not match"}),
    CaseName<ZipCase>);

struct NameCase {
  std::string name;
  // All go into one zip, so a row with two names tests how they clash, each being acceptable
  // alone.
  std::vector<std::string> names;
};

class RefusedNamesTest : public testing::TestWithParam<NameCase> {};

// The writer has to refuse such names itself by throwing stamp::Refusal, instead of making a zip
// that ReadZip would turn down. The contents are the same harmless byte for each entry, so the
// names must be the cause.
TEST_P(RefusedNamesTest, AreNotWritten) {
  std::vector<ZipEntry> entries;
  for (const std::string& name : GetParam().names) entries.push_back({name, BytesOf("x")});
  EXPECT_THROW(stamp::WriteZip(entries), stamp::Refusal);
}

// Backslashes count as separators here, as the rows with .. between them and with a leading one
// show. C0 AF carries the bits of the slash, 0x2F, in two bytes, and ED A0 80 those of the
// surrogate 0xD800. The last two rows differ in case alone, once in ASCII and once beyond it.
INSTANTIATE_TEST_SUITE_P(
    Zip, RefusedNamesTest,
    testing::Values(NameCase{"empty", {""}}, NameCase{"parent", {"../run.exe"}},
                    NameCase{"parent_inside", {"a\\..\\run.exe"}},
                    NameCase{"leading_slash", {"/run.exe"}},
                    NameCase{"leading_backslash", {"\\run.exe"}}, NameCase{"drive", {"C:run.exe"}},
                    NameCase{"stream", {"run.exe:hidden"}}, NameCase{"not_utf8", {"run\xff.exe"}},
                    NameCase{"trailing_dot", {"run.exe."}}, NameCase{"device", {"prn.txt"}},
                    // An overlong '/' must not pass for a separator, nor
                    // half of a UTF-16 pair for a character.
                    NameCase{"overlong_slash", {"..\xC0\xAFrun.exe"}},
                    NameCase{"surrogate", {"run\xED\xA0\x80.exe"}},
                    NameCase{"same_in_another_case", {"Run.exe", "run.EXE"}},
                    NameCase{"same_when_folded", {"\u00c4.txt", "\u00e4.txt"}}),
    CaseName<NameCase>);

}  // namespace
