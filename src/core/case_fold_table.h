// The simple case folding of Unicode, as runs of characters that fold by the
// same offset (written by scripts/make-case-fold-table). Read by case_fold.cc.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

/// From `first` to `last`, every `stride`-th character folds to itself plus `delta`.
struct FoldRun {
  std::uint32_t first;
  std::uint32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

/// The runs, sorted by `first` and not overlapping.
extern const FoldRun FOLD_RUNS[];
extern const std::size_t FOLD_RUN_COUNT;

/// The Unicode version the runs come from, as "15.0.0".
extern const char* const FOLD_UNICODE_VERSION;

}  // namespace core
