/*
 * Folds a character by binary search in the sorted run table, and a string by decoding, folding
 * and re-encoding one character at a time; ASCII bytes skip both decoder and table.
 */
#include "core/case_fold.h"

#include <algorithm>
#include <cstdint>

#include "core/case_fold_table.h"
#include "core/utf8.h"

namespace core {

namespace {

}  // namespace

char32_t fold_case(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  const FoldRun* end = FOLD_RUNS + FOLD_RUN_COUNT;
  // The first run ending at or after `c`; it holds `c` if any run does.
  const FoldRun* run = std::lower_bound(FOLD_RUNS, end, c, [](const FoldRun& r, char32_t v) { return r.last < v; });
  // In a run with first 0x100 and stride 2, 0x102 folds (2 % 2 is 0) while 0x101 stays as it is.
  if (run == end || c < run->first || (c - run->first) % run->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta);
}

std::string fold_case(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t length = decode_utf8(utf8.substr(i), &c);
    // Stepping one byte, not more, lets a well-formed character right after the bad byte still be
    // decoded and folded.
    if (length == 0) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    char32_t folded = fold_case(c);
    if (folded == c)
      out.append(utf8.substr(i, length));
    else
      append_utf8(folded, &out);
    i += length;
  }
  return out;
}

}  // namespace core
