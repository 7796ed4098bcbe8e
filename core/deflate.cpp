#include "deflate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace stamp {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 3, kMaxMatch = 258;
// As a compressor's slowest setting: long chains, shortened once a match is
// good, ended at once by one of the longest.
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
constexpr std::size_t kLiteralCodes = 286, kDistanceCodes = 30, kLengthCodes = 19;
constexpr int kLongestCode = 15, kLongestLengthCode = 7;
constexpr std::uint32_t kEndOfBlock = 256;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the code lengths' own lengths.
constexpr std::array<std::uint8_t, 19> kLengthCodeOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// A literal (distance 0) or a match of length bytes at distance back.
struct Symbol {
  std::uint16_t length, distance;
};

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

  // The longest match for the bytes at position among the window's earlier
  // ones, the nearest of equal length; length 0 when none is kMinMatch long.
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
      if (best.length != 0 && data_[from + best.length] != data_[position + best.length]) {
        if (budget_ > 0) --budget_;
        continue;
      }
      std::size_t length = 0;
      while (length < longest && data_[from + length] == data_[position + length]) ++length;
      budget_ -= std::min(budget_, length + 1);
      if (length >= kMinMatch && length > best.length) {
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
    if (current.length == 0) {
      symbols.push_back({data[position], 0});
      ++position;
      current = matcher.Find(position, kLongestChain);
      continue;
    }
    if (current.length < kMaxMatch && position + 1 < data.size()) {
      const std::size_t chain = current.length >= kGoodMatch ? kLongestChain / 4 : kLongestChain;
      const Symbol next = matcher.Find(position + 1, chain);
      if (next.length > current.length) {
        symbols.push_back({data[position], 0});
        ++position;
        current = next;
        continue;
      }
    }
    symbols.push_back(current);
    position += current.length;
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

struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> codes;
};

Code MakeCode(std::vector<std::uint8_t> lengths) {
  Code code{std::move(lengths), {}};
  code.codes = CodesOf(code.lengths);
  return code;
}

// The code lengths of both codes as the symbols 0 to 18 of the length code,
// each with its extra bits.
std::vector<std::pair<std::uint8_t, std::uint8_t>> RunsOf(const std::vector<std::uint8_t>& all) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> runs;
  for (std::size_t index = 0; index < all.size();) {
    const std::uint8_t value = all[index];
    std::size_t run = 1;
    while (index + run < all.size() && all[index + run] == value) ++run;
    index += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
        runs.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
      }
      if (run >= 3) {
        runs.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      runs.push_back({value, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
        runs.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
      }
    }
    for (; run > 0; --run) runs.push_back({value, 0});
  }
  return runs;
}

void PutSymbols(BitWriter& out, std::span<const Symbol> symbols, const Code& literals,
                const Code& distances) {
  for (const Symbol& symbol : symbols) {
    if (symbol.distance == 0) {
      out.Put(literals.codes[symbol.length], literals.lengths[symbol.length]);
      continue;
    }
    const std::size_t length = CodeOf(symbol.length, kLengthBase);
    out.Put(literals.codes[257 + length], literals.lengths[257 + length]);
    out.Put(symbol.length - kLengthBase[length], kLengthExtra[length]);
    const std::size_t distance = CodeOf(symbol.distance, kDistanceBase);
    out.Put(distances.codes[distance], distances.lengths[distance]);
    out.Put(symbol.distance - kDistanceBase[distance], kDistanceExtra[distance]);
  }
  out.Put(literals.codes[kEndOfBlock], literals.lengths[kEndOfBlock]);
}

std::uint64_t CostOf(const std::vector<std::uint64_t>& counts,
                     const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t symbol = 0; symbol < counts.size(); ++symbol) {
    bits += counts[symbol] * lengths[symbol];
  }
  return bits;
}

Code FixedLiterals() {
  std::vector<std::uint8_t> lengths(288);
  for (std::size_t symbol = 0; symbol < 288; ++symbol) {
    lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
  }
  return MakeCode(std::move(lengths));
}

void PutBlock(BitWriter& out, std::span<const Symbol> symbols, bool last) {
  std::vector<std::uint64_t> literalCounts(kLiteralCodes), distanceCounts(kDistanceCodes);
  for (const Symbol& symbol : symbols) {
    if (symbol.distance == 0) {
      ++literalCounts[symbol.length];
      continue;
    }
    const std::size_t length = CodeOf(symbol.length, kLengthBase);
    const std::size_t distance = CodeOf(symbol.distance, kDistanceBase);
    ++literalCounts[257 + length];
    ++distanceCounts[distance];
  }
  literalCounts[kEndOfBlock] = 1;

  const Code literals = MakeCode(CodeLengths(literalCounts, kLongestCode));
  const Code distances = MakeCode(CodeLengths(distanceCounts, kLongestCode));
  std::size_t literalsGiven = kLiteralCodes, distancesGiven = kDistanceCodes;
  while (literalsGiven > 257 && literals.lengths[literalsGiven - 1] == 0) --literalsGiven;
  while (distancesGiven > 1 && distances.lengths[distancesGiven - 1] == 0) --distancesGiven;
  std::vector<std::uint8_t> all(
      literals.lengths.begin(),
      literals.lengths.begin() + static_cast<std::ptrdiff_t>(literalsGiven));
  all.insert(all.end(), distances.lengths.begin(),
             distances.lengths.begin() + static_cast<std::ptrdiff_t>(distancesGiven));
  const auto runs = RunsOf(all);
  std::vector<std::uint64_t> runCounts(kLengthCodes);
  std::uint64_t runExtraBits = 0;
  for (const auto& [code, extra] : runs) {
    ++runCounts[code];
    runExtraBits += code == 16 ? 2 : code == 17 ? 3 : code == 18 ? 7 : 0;
  }
  const Code lengthCode = MakeCode(CodeLengths(runCounts, kLongestLengthCode));
  std::size_t lengthsGiven = kLengthCodes;
  while (lengthsGiven > 4 && lengthCode.lengths[kLengthCodeOrder[lengthsGiven - 1]] == 0) {
    --lengthsGiven;
  }

  const Code fixedLiterals = FixedLiterals();
  const Code fixedDistances = MakeCode(std::vector<std::uint8_t>(kDistanceCodes, 5));
  std::vector<std::uint64_t> allLiteralCounts = literalCounts;
  allLiteralCounts.resize(288);
  const std::uint64_t fixedCost = CostOf(allLiteralCounts, fixedLiterals.lengths) +
                                  CostOf(distanceCounts, fixedDistances.lengths);
  const std::uint64_t dynamicCost = 14 + 3 * lengthsGiven + CostOf(runCounts, lengthCode.lengths) +
                                    runExtraBits + CostOf(literalCounts, literals.lengths) +
                                    CostOf(distanceCounts, distances.lengths);
  out.Put(last ? 1 : 0, 1);
  if (fixedCost <= dynamicCost) {
    out.Put(1, 2);
    PutSymbols(out, symbols, fixedLiterals, fixedDistances);
    return;
  }
  out.Put(2, 2);
  out.Put(static_cast<std::uint32_t>(literalsGiven - 257), 5);
  out.Put(static_cast<std::uint32_t>(distancesGiven - 1), 5);
  out.Put(static_cast<std::uint32_t>(lengthsGiven - 4), 4);
  for (std::size_t index = 0; index < lengthsGiven; ++index) {
    out.Put(lengthCode.lengths[kLengthCodeOrder[index]], 3);
  }
  for (const auto& [code, extra] : runs) {
    out.Put(lengthCode.codes[code], lengthCode.lengths[code]);
    if (code >= 16) out.Put(extra, code == 16 ? 2 : code == 17 ? 3 : 7);
  }
  PutSymbols(out, symbols, literals, distances);
}

}  // namespace

Bytes Deflate(ByteView data, DeflateMatches matches) {
  std::vector<Symbol> symbols;
  if (matches == DeflateMatches::kFind) {
    symbols = FindSymbols(data);
  } else {
    for (const std::uint8_t byte : data) symbols.push_back({byte, 0});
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
