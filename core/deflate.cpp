#include "deflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace stamp {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3, kMaxMatch = 258;
// As zlib's slowest level: chains of 4096 places, a quarter as long when
// looking one byte ahead of a match that is already good, and a search ended
// by a match of the longest length.
constexpr std::size_t kLongestChain = 4096, kGoodMatch = 32;
// The bytes that the search may compare in all, for each byte of the data:
// far more than pictures, text or code need, so that their bytes are those of
// the long chains; data whose every few bytes recur at many distances (a
// picture of faint noise) would compare thousands a byte and take seconds,
// and past this gets short chains. A count, not a time, so that every build
// still gives the same bytes.
constexpr std::size_t kComparedPerByte = 64, kShortChain = 16;
constexpr std::size_t kHashSize = 1 << 15;
// Symbols a block: enough for codes that fit the data, few enough that
// they follow its changes.
constexpr std::size_t kBlockSymbols = 16383;
// The three alphabets of a block: literal bytes (0 to 255), the end of the
// block (256) and match lengths (257 to 285) in one; match distances; and
// the code lengths (0 to 18) that describe the first two codes.
constexpr std::size_t kLiteralLengthCodes = 286, kDistanceCodes = 30, kCodeLengthCodes = 19;
constexpr int kLongestCode = 15, kLongestCodeLengthCode = 7;
constexpr std::uint32_t kEndOfBlock = 256, kFirstMatchLengthCode = 257;
// The code-length symbols that repeat: the previous length 3 to 6 times,
// zero 3 to 10 times, zero 11 to 138 times.
constexpr std::uint8_t kRepeatPrevious = 16, kRepeatZero = 17, kRepeatZeroLong = 18;

// The match lengths and distances that each code starts at, and the extra
// bits that give the rest.
constexpr std::array<std::uint16_t, 29> kMatchLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kMatchLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code-length code's lengths.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// One symbol of the LZ77 stream: a literal byte, or a match that copies
// length bytes from distance back.
struct Symbol {
  std::uint16_t lengthOrLiteral;  // the literal byte when distance is 0
  std::uint16_t distance;
  bool isLiteral() const { return distance == 0; }
};

Symbol Literal(std::uint8_t byte) { return {byte, 0}; }

// The code of a match length or distance: the last whose base it reaches.
std::size_t CodeOf(std::uint32_t value, const auto& bases) {
  std::size_t code = 0;
  while (code + 1 < bases.size() && bases[code + 1] <= value) ++code;
  return code;
}

std::uint32_t HashAt(ByteView data, std::size_t at) {
  return ((std::uint32_t{data[at]} << 10) ^ (std::uint32_t{data[at + 1]} << 5) ^ data[at + 2]) &
         (kHashSize - 1);
}

class Matcher {
 public:
  explicit Matcher(ByteView data) : data_(data), head_(kHashSize, -1), previous_(data.size(), -1) {}

  // The longest match for the bytes at position among the first chain
  // earlier places of the window whose three bytes hash alike (at most
  // kShortChain once the comparisons' budget is spent), the nearest of equal
  // length; a length of 0 when none is kMinMatch long.
  Symbol Find(std::size_t position, std::size_t chain) {
    if (budget_ == 0) chain = std::min(chain, kShortChain);
    for (; inserted_ < position; ++inserted_) {
      if (inserted_ + kMinMatch > data_.size()) continue;
      const std::uint32_t hash = HashAt(data_, inserted_);
      previous_[inserted_] = head_[hash];
      head_[hash] = static_cast<std::int32_t>(inserted_);
    }
    Symbol best{0, 0};
    if (position + kMinMatch > data_.size()) return best;
    const std::size_t longest = std::min(kMaxMatch, data_.size() - position);
    for (std::int32_t candidate = head_[HashAt(data_, position)];
         candidate >= 0 && position - static_cast<std::size_t>(candidate) <= kWindow && chain > 0;
         candidate = previous_[static_cast<std::size_t>(candidate)], --chain) {
      const std::size_t from = static_cast<std::size_t>(candidate);
      // A candidate that differs at the byte past the best length cannot
      // be longer.
      if (best.lengthOrLiteral != 0 &&
          data_[from + best.lengthOrLiteral] != data_[position + best.lengthOrLiteral]) {
        if (budget_ > 0) --budget_;
        continue;
      }
      std::size_t length = 0;
      while (length < longest && data_[from + length] == data_[position + length]) ++length;
      budget_ -= std::min(budget_, length + 1);
      if (length >= kMinMatch && length > best.lengthOrLiteral) {
        best = {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(position - from)};
        if (length == longest) break;
      }
    }
    return best;
  }

 private:
  ByteView data_;
  std::vector<std::int32_t> head_, previous_;
  std::size_t inserted_ = 0;
  std::size_t budget_ = kComparedPerByte * data_.size();
};

// The data as literals and matches. A match is taken unless the next
// position has a longer one; then a literal is, and that one is weighed.
std::vector<Symbol> FindSymbols(ByteView data) {
  std::vector<Symbol> symbols;
  Matcher matcher(data);
  std::size_t position = 0;
  Symbol current = matcher.Find(0, kLongestChain);
  while (position < data.size()) {
    const std::size_t length = current.lengthOrLiteral;
    if (length == 0) {
      symbols.push_back(Literal(data[position]));
      ++position;
      current = matcher.Find(position, kLongestChain);
      continue;
    }
    if (length < kMaxMatch && position + 1 < data.size()) {
      const std::size_t chain = length >= kGoodMatch ? kLongestChain / 4 : kLongestChain;
      const Symbol next = matcher.Find(position + 1, chain);
      if (next.lengthOrLiteral > length) {
        symbols.push_back(Literal(data[position]));
        ++position;
        current = next;
        continue;
      }
    }
    symbols.push_back(current);
    position += length;
    current = matcher.Find(position, kLongestChain);
  }
  return symbols;
}

// Huffman code lengths of at most limit bits for these counts. Over the
// limit, the counts are flattened and the code made again. At least two
// symbols get a code, so that every code is complete.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint64_t> counts, int limit) {
  std::vector<std::uint8_t> lengths(counts.size(), 0);
  std::size_t used = 0;
  for (const std::uint64_t count : counts) used += count != 0 ? 1 : 0;
  for (std::size_t symbol = 0; used < 2 && symbol < counts.size(); ++symbol) {
    if (counts[symbol] == 0) {
      counts[symbol] = 1;
      ++used;
    }
  }
  for (;;) {
    std::vector<std::size_t> leaves;
    for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
      if (counts[symbol] != 0) leaves.push_back(symbol);
    }
    std::stable_sort(leaves.begin(), leaves.end(),
                     [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });
    // Two queues: the leaves in order of their counts, and the joined nodes
    // in the order they are made, which is also the order of their weights.
    const std::size_t leafCount = leaves.size();
    std::vector<std::uint64_t> weight(2 * leafCount - 1);
    std::vector<std::size_t> parent(2 * leafCount - 1, 0);
    for (std::size_t index = 0; index < leafCount; ++index) weight[index] = counts[leaves[index]];
    std::size_t nextLeaf = 0, nextJoined = leafCount;
    auto take = [&](std::size_t made) {
      if (nextLeaf < leafCount && (nextJoined >= made || weight[nextLeaf] <= weight[nextJoined])) {
        return nextLeaf++;
      }
      return nextJoined++;
    };
    for (std::size_t made = leafCount; made < 2 * leafCount - 1; ++made) {
      const std::size_t first = take(made), second = take(made);
      weight[made] = weight[first] + weight[second];
      parent[first] = parent[second] = made;
    }
    std::vector<int> depth(2 * leafCount - 1, 0);
    int deepest = 0;
    for (std::size_t node = 2 * leafCount - 1; node-- > 0;) {
      if (node != 2 * leafCount - 2) depth[node] = depth[parent[node]] + 1;
      deepest = std::max(deepest, depth[node]);
    }
    if (deepest <= limit) {
      for (std::size_t index = 0; index < leafCount; ++index) {
        lengths[leaves[index]] = static_cast<std::uint8_t>(depth[index]);
      }
      return lengths;
    }
    for (std::uint64_t& count : counts) {
      if (count != 0) count = count / 2 + 1;
    }
  }
}

// The canonical codes of these lengths, bit-reversed for the stream's order.
std::vector<std::uint16_t> CodesOf(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint16_t, kLongestCode + 2> count{}, next{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::uint16_t code = 0;
  for (int bits = 1; bits <= kLongestCode; ++bits) {
    code = static_cast<std::uint16_t>((code + count[static_cast<std::size_t>(bits) - 1]) << 1);
    next[static_cast<std::size_t>(bits)] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int bits = lengths[symbol];
    if (bits == 0) continue;
    const std::uint16_t value = next[static_cast<std::size_t>(bits)]++;
    std::uint16_t reversed = 0;
    for (int bit = 0; bit < bits; ++bit) {
      reversed = static_cast<std::uint16_t>(reversed << 1 | (value >> bit & 1));
    }
    codes[symbol] = reversed;
  }
  return codes;
}

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    buffer_ |= static_cast<std::uint64_t>(value) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  Bytes Finish() {
    if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(buffer_));
    return std::move(out_);
  }

 private:
  Bytes out_;
  std::uint64_t buffer_ = 0;
  int filled_ = 0;
};

// A Huffman code: each symbol's length in bits and its bits.
struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> codes;
  void Put(BitWriter& out, std::size_t symbol) const { out.Put(codes[symbol], lengths[symbol]); }
};

Code MakeCode(std::vector<std::uint8_t> lengths) {
  Code code{std::move(lengths), {}};
  code.codes = CodesOf(code.lengths);
  return code;
}

// A symbol of the code-length alphabet and the value of its extra bits.
struct CodeLengthSymbol {
  std::uint8_t symbol, extra;
};

int ExtraBitsOf(std::uint8_t codeLengthSymbol) {
  return codeLengthSymbol == kRepeatPrevious   ? 2
         : codeLengthSymbol == kRepeatZero     ? 3
         : codeLengthSymbol == kRepeatZeroLong ? 7
                                               : 0;
}

// The code lengths of both codes of a block, one after the other, in the
// code-length alphabet: a length itself, or a run of repeats.
std::vector<CodeLengthSymbol> CodeLengthSymbolsOf(const std::vector<std::uint8_t>& all) {
  std::vector<CodeLengthSymbol> symbols;
  for (std::size_t index = 0; index < all.size();) {
    const std::uint8_t value = all[index];
    std::size_t run = 1;
    while (index + run < all.size() && all[index + run] == value) ++run;
    index += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
        symbols.push_back(
            {kRepeatZeroLong, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
      }
      if (run >= 3) {
        symbols.push_back({kRepeatZero, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      symbols.push_back({value, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
        symbols.push_back(
            {kRepeatPrevious, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
      }
    }
    for (; run > 0; --run) symbols.push_back({value, 0});
  }
  return symbols;
}

// How often each symbol of a block's two alphabets is used, the end of the
// block among them.
struct SymbolCounts {
  std::vector<std::uint64_t> literalLengths, distances;
};

SymbolCounts CountSymbols(std::span<const Symbol> symbols) {
  SymbolCounts counts{std::vector<std::uint64_t>(kLiteralLengthCodes),
                      std::vector<std::uint64_t>(kDistanceCodes)};
  for (const Symbol& symbol : symbols) {
    if (symbol.isLiteral()) {
      ++counts.literalLengths[symbol.lengthOrLiteral];
      continue;
    }
    ++counts
          .literalLengths[kFirstMatchLengthCode + CodeOf(symbol.lengthOrLiteral, kMatchLengthBase)];
    ++counts.distances[CodeOf(symbol.distance, kDistanceBase)];
  }
  counts.literalLengths[kEndOfBlock] = 1;
  return counts;
}

void PutSymbols(BitWriter& out, std::span<const Symbol> symbols, const Code& literalLengths,
                const Code& distances) {
  for (const Symbol& symbol : symbols) {
    if (symbol.isLiteral()) {
      literalLengths.Put(out, symbol.lengthOrLiteral);
      continue;
    }
    const std::size_t length = CodeOf(symbol.lengthOrLiteral, kMatchLengthBase);
    literalLengths.Put(out, kFirstMatchLengthCode + length);
    out.Put(symbol.lengthOrLiteral - kMatchLengthBase[length], kMatchLengthExtra[length]);
    const std::size_t distance = CodeOf(symbol.distance, kDistanceBase);
    distances.Put(out, distance);
    out.Put(symbol.distance - kDistanceBase[distance], kDistanceExtra[distance]);
  }
  literalLengths.Put(out, kEndOfBlock);
}

// The bits that the symbols take in a code, extra bits apart.
std::uint64_t CostOf(const std::vector<std::uint64_t>& counts,
                     const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    bits += counts[symbol] * lengths[symbol];
  }
  return bits;
}

// The codes that a block with fixed Huffman codes uses.
struct FixedCodes {
  Code literalLengths, distances;
};

const FixedCodes& TheFixedCodes() {
  static const FixedCodes fixed = [] {
    std::vector<std::uint8_t> lengths(288);
    for (std::size_t symbol = 0; symbol < 288; ++symbol) {
      lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    return FixedCodes{MakeCode(std::move(lengths)),
                      MakeCode(std::vector<std::uint8_t>(kDistanceCodes, 5))};
  }();
  return fixed;
}

// The bits of a block's symbols in the fixed codes, extra bits apart.
std::uint64_t FixedCodesCost(const SymbolCounts& counts) {
  const FixedCodes& fixed = TheFixedCodes();
  std::vector<std::uint64_t> literalLengths = counts.literalLengths;
  literalLengths.resize(288);
  return CostOf(literalLengths, fixed.literalLengths.lengths) +
         CostOf(counts.distances, fixed.distances.lengths);
}

// The codes made for a block's counts, and what its header gives of them:
// how many lengths of each code (the rest are 0), and the lengths of both
// codes in the code-length alphabet, coded with a code of its own.
struct DynamicCodes {
  Code literalLengths, distances, codeLengths;
  std::size_t literalLengthsGiven, distancesGiven, codeLengthsGiven;
  std::vector<CodeLengthSymbol> header;
};

// The last length of a code that is given, at least floor: those past it
// are zero.
std::size_t LengthsGiven(const std::vector<std::uint8_t>& lengths, std::size_t floor) {
  std::size_t given = lengths.size();
  while (given > floor && lengths[given - 1] == 0) --given;
  return given;
}

DynamicCodes MakeDynamicCodes(const SymbolCounts& counts) {
  DynamicCodes dynamic{MakeCode(CodeLengths(counts.literalLengths, kLongestCode)),
                       MakeCode(CodeLengths(counts.distances, kLongestCode)),
                       {},
                       0,
                       0,
                       0,
                       {}};
  dynamic.literalLengthsGiven = LengthsGiven(dynamic.literalLengths.lengths, 257);
  dynamic.distancesGiven = LengthsGiven(dynamic.distances.lengths, 1);
  std::vector<std::uint8_t> both(dynamic.literalLengths.lengths.begin(),
                                 dynamic.literalLengths.lengths.begin() +
                                     static_cast<std::ptrdiff_t>(dynamic.literalLengthsGiven));
  both.insert(
      both.end(), dynamic.distances.lengths.begin(),
      dynamic.distances.lengths.begin() + static_cast<std::ptrdiff_t>(dynamic.distancesGiven));
  dynamic.header = CodeLengthSymbolsOf(both);
  std::vector<std::uint64_t> headerCounts(kCodeLengthCodes);
  for (const CodeLengthSymbol& symbol : dynamic.header) ++headerCounts[symbol.symbol];
  dynamic.codeLengths = MakeCode(CodeLengths(headerCounts, kLongestCodeLengthCode));
  // The code-length code's lengths are given in kCodeLengthOrder, at
  // least four of them.
  std::size_t given = kCodeLengthCodes;
  while (given > 4 && dynamic.codeLengths.lengths[kCodeLengthOrder[given - 1]] == 0) --given;
  dynamic.codeLengthsGiven = given;
  return dynamic;
}

// The bits of a dynamic block's header and symbols, extra bits apart from
// those of the header's repeats.
std::uint64_t DynamicCodesCost(const SymbolCounts& counts, const DynamicCodes& dynamic) {
  std::uint64_t header = 14 + 3 * dynamic.codeLengthsGiven;
  for (const CodeLengthSymbol& symbol : dynamic.header) {
    header += dynamic.codeLengths.lengths[symbol.symbol] +
              static_cast<std::uint64_t>(ExtraBitsOf(symbol.symbol));
  }
  return header + CostOf(counts.literalLengths, dynamic.literalLengths.lengths) +
         CostOf(counts.distances, dynamic.distances.lengths);
}

void PutDynamicHeader(BitWriter& out, const DynamicCodes& dynamic) {
  out.Put(static_cast<std::uint32_t>(dynamic.literalLengthsGiven - 257), 5);
  out.Put(static_cast<std::uint32_t>(dynamic.distancesGiven - 1), 5);
  out.Put(static_cast<std::uint32_t>(dynamic.codeLengthsGiven - 4), 4);
  for (std::size_t index = 0; index < dynamic.codeLengthsGiven; ++index) {
    out.Put(dynamic.codeLengths.lengths[kCodeLengthOrder[index]], 3);
  }
  for (const CodeLengthSymbol& symbol : dynamic.header) {
    dynamic.codeLengths.Put(out, symbol.symbol);
    out.Put(symbol.extra, ExtraBitsOf(symbol.symbol));
  }
}

// One block of symbols, with the fixed codes or with codes made for it,
// whichever takes fewer bits (the fixed ones when both take as many).
void PutBlock(BitWriter& out, std::span<const Symbol> symbols, bool last) {
  const SymbolCounts counts = CountSymbols(symbols);
  const DynamicCodes dynamic = MakeDynamicCodes(counts);
  out.Put(last ? 1 : 0, 1);
  if (FixedCodesCost(counts) <= DynamicCodesCost(counts, dynamic)) {
    out.Put(1, 2);
    PutSymbols(out, symbols, TheFixedCodes().literalLengths, TheFixedCodes().distances);
    return;
  }
  out.Put(2, 2);
  PutDynamicHeader(out, dynamic);
  PutSymbols(out, symbols, dynamic.literalLengths, dynamic.distances);
}

}  // namespace

Bytes Deflate(ByteView data, DeflateMatches matches) {
  std::vector<Symbol> symbols;
  if (matches == DeflateMatches::kFind) {
    symbols = FindSymbols(data);
  } else {
    for (const std::uint8_t byte : data) symbols.push_back(Literal(byte));
  }
  BitWriter out;
  const std::span<const Symbol> all(symbols);
  std::size_t begin = 0;
  do {
    const std::size_t count = std::min(kBlockSymbols, all.size() - begin);
    PutBlock(out, all.subspan(begin, count), begin + count == all.size());
    begin += count;
  } while (begin < all.size());
  return out.Finish();
}

}  // namespace stamp
