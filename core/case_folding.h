// Unicode's simple case folding as a table, which the build makes from the
// Unicode Character Database's CaseFolding.txt (cmake/make_case_folding.py).
#pragma once

#include <cstdint>
#include <span>

namespace stamp {

// A run of code points from first to last, every step-th, each of which
// folds to the code point distance after it.
struct CaseFolding {
  char32_t first, last;
  std::int32_t distance;
  std::uint32_t step;
};

// Every code point that folds to another, in runs sorted by first; any
// other folds to itself.
extern const std::span<const CaseFolding> kCaseFoldings;

}  // namespace stamp
