// Unicode's simple case folding as a table, which the build makes from the
// Unicode Character Database's CaseFolding.txt (cmake/make_case_folding.py).
#pragma once

#include <span>

namespace stamp {

struct CaseFolding {
  char32_t from, to;
};

// Every code point that folds to another, sorted by from; any other folds
// to itself.
extern const std::span<const CaseFolding> kCaseFoldings;

}  // namespace stamp
