#include "core/note_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/case_fold.h"
#include "core/utf8.h"

namespace core {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// Returns the length of the well-formed UTF-8 character at `i`, decoding it into `c`; 0 when the
/// bytes there are none (fold_case copies such bytes one by one, and so do we).
std::size_t decode_at(std::string_view text, std::size_t i, char32_t* c) { return decode_utf8(text.substr(i), c); }

/// Returns the length of the character at `i` (a malformed byte counts as one).
std::size_t char_length(std::string_view text, std::size_t i) {
  char32_t c;
  std::size_t length = decode_at(text, i, &c);
  return length == 0 ? 1 : length;
}

/// Returns the byte offsets in `text` of the characters that stand at byte offsets `a` and `b`
/// (a <= b) of its folding; a fold changes characters one for one, though not always their length.
void unfold_offsets(std::string_view text, std::size_t a, std::size_t b, std::size_t* text_a, std::size_t* text_b) {
  std::size_t i = 0;
  std::size_t folded = 0;
  *text_a = text.size();
  *text_b = text.size();
  bool found_a = false;
  while (i < text.size()) {
    if (!found_a && folded >= a) {
      *text_a = i;
      found_a = true;
    }
    if (folded >= b) {
      *text_b = i;
      return;
    }
    // ASCII folds to one byte each: a run of it is stepped over at once, up to the next offset asked for.
    const std::size_t room = std::min((found_a ? b : a) - folded, text.size() - i);
    std::size_t run = 0;
    while (run < room && static_cast<unsigned char>(text[i + run]) < 0x80) ++run;
    if (run > 0) {
      i += run;
      folded += run;
      continue;
    }
    char32_t c;
    std::size_t length = decode_at(text, i, &c);
    if (length == 0) {
      i += 1;
      folded += 1;
    } else {
      i += length;
      folded += utf8_length(fold_case(c));
    }
  }
  if (!found_a) *text_a = text.size();
}

/// Returns the offset `count` characters before `from` (not before 0), and how many it went back.
std::size_t back_chars(std::string_view text, std::size_t from, std::size_t count, std::size_t* went) {
  *went = 0;
  while (from > 0 && *went < count) {
    // A character starts at a byte that is no continuation byte, or at a stray continuation byte.
    std::size_t start = from - 1;
    while (start > 0 && from - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start + char_length(text, start) != from) start = from - 1;  // a stray byte stands alone
    from = start;
    ++*went;
  }
  return from;
}

/// Returns the offset `count` characters after `from` (not past the end), and how many it went on.
std::size_t forward_chars(std::string_view text, std::size_t from, std::size_t count, std::size_t* went) {
  *went = 0;
  while (from < text.size() && *went < count) {
    from += char_length(text, from);
    ++*went;
  }
  return from;
}

/// Writes `c` as UTF-8 at `out`; returns the byte after it.
char* put_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

/// The foldings of the two-byte characters (U+0080 to U+07FF: the Latin, Greek and Cyrillic letters
/// notes are mostly written in), looked up instead of searched for.
constexpr char32_t FIRST_TWO_BYTE = 0x80;
constexpr char32_t FIRST_THREE_BYTE = 0x800;
const std::array<char32_t, FIRST_THREE_BYTE - FIRST_TWO_BYTE>& two_byte_folds() {
  static const auto folds = [] {
    std::array<char32_t, FIRST_THREE_BYTE - FIRST_TWO_BYTE> table{};
    for (char32_t c = FIRST_TWO_BYTE; c < FIRST_THREE_BYTE; ++c) table[c - FIRST_TWO_BYTE] = fold_case(c);
    return table;
  }();
  return folds;
}

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

/// Returns true if the eight bytes at `p` are all ASCII, with them in `word`.
bool ascii8(const char* p, std::uint64_t* word) {
  std::memcpy(word, p, sizeof *word);
  return (*word & HIGHS) == 0;
}

/// Returns eight ASCII bytes with their capitals made small. No byte is above 0x7F, so adding to
/// one never carries into the next: a byte's high bit then tells whether it reached 'A' and 'Z' + 1.
std::uint64_t lower_ascii8(std::uint64_t word) {
  const std::uint64_t from_a = word + ONES * (0x80 - 'A');
  const std::uint64_t past_z = word + ONES * (0x80 - 'Z' - 1);
  const std::uint64_t capitals = from_a & ~past_z & HIGHS;
  return word | (capitals >> 2);  // 0x80 >> 2 is 0x20, the difference between 'A' and 'a'
}

}  // namespace

void fold_for_search(std::string_view text, std::string* into) {
  // A fold makes a character at most half as long again (two bytes to three), so the result fits in
  // this much room, written without a check per byte.
  std::string& folded = *into;
  folded.resize(text.size() + text.size() / 2 + 4);
  const auto& folds = two_byte_folds();
  char* out = folded.data();
  const char* in = text.data();
  std::size_t i = 0;
  while (i < text.size()) {
#if defined(__SSE2__)
    // Runs of ASCII, sixteen bytes at a time. The store may run past the run's end, but not past the
    // room: no more than half as much again as what was read comes out, and sixteen bytes are still to read.
    while (i + 16 <= text.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A'))));
      const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
      const unsigned ascii = high == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(high));
      out += ascii;
      i += ascii;
      if (high != 0) break;
    }
#endif
    // Runs of ASCII, eight bytes at a time.
    std::uint64_t word;
    while (i + 8 <= text.size() && ascii8(in + i, &word)) {
      word = lower_ascii8(word);
      std::memcpy(out, &word, sizeof word);
      out += 8;
      i += 8;
    }
    if (i >= text.size()) break;
    unsigned char byte = static_cast<unsigned char>(in[i]);
    if (byte < 0x80) {
      *out++ = static_cast<char>(static_cast<unsigned>(byte - 'A') < 26u ? byte + ('a' - 'A') : byte);
      ++i;
      continue;
    }
    char32_t c;
    std::size_t length = decode_at(text, i, &c);
    if (length == 0) {
      *out++ = static_cast<char>(byte);  // not well-formed: copied as fold_case copies it
      ++i;
      continue;
    }
    out = put_utf8(c < FIRST_THREE_BYTE ? folds[c - FIRST_TWO_BYTE] : fold_case(c), out);
    i += length;
  }
  folded.resize(static_cast<std::size_t>(out - folded.data()));
}

std::string fold_for_search(std::string_view text) {
  std::string folded;
  fold_for_search(text, &folded);
  return folded;
}

std::vector<std::string> search_words(std::string_view typed) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < typed.size()) {
    while (i < typed.size() && is_separator(typed[i])) ++i;
    std::size_t start = i;
    while (i < typed.size() && !is_separator(typed[i])) ++i;
    if (i > start) words.push_back(fold_case(typed.substr(start, i - start)));
  }
  return words;
}

bool holds_every_word(std::string_view folded, const std::vector<std::string>& words, TextMatch* first) {
  if (words.empty()) return false;
  bool any = false;
  TextMatch best;
  for (const std::string& word : words) {
    std::size_t at = folded.find(word);
    if (at == std::string_view::npos) return false;
    if (!any || at < best.at || (at == best.at && word.size() > best.length)) best = TextMatch{at, word.size()};
    any = true;
  }
  *first = best;
  return true;
}

std::string snippet_around(std::string_view text, std::string_view folded, TextMatch match) {
  std::size_t match_start = 0;
  std::size_t match_end = 0;
  unfold_offsets(text, std::min(match.at, folded.size()), std::min(match.at + match.length, folded.size()),
                 &match_start, &match_end);
  // The white space at the text's end (the editor's closing newline) is never shown.
  std::size_t text_end = text.size();
  while (text_end > 0 && is_separator(text[text_end - 1])) --text_end;
  match_start = std::min(match_start, text_end);

  std::size_t went = 0;
  std::size_t start = back_chars(text, match_start, SNIPPET_CHARS_BEFORE, &went);
  std::size_t taken = 0;
  std::size_t end = forward_chars(text.substr(0, text_end), start, SNIPPET_CHARS, &taken);
  if (taken < SNIPPET_CHARS && start > 0) {
    // The text ends soon after the match: show more of what comes before it.
    std::size_t more = 0;
    start = back_chars(text, start, SNIPPET_CHARS - taken, &more);
  }
  std::string snippet;
  if (start > 0) snippet += SNIPPET_CUT;
  for (std::size_t i = start; i < end; ++i) {
    char c = text[i];
    snippet.push_back(c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v' ? ' ' : c);
  }
  if (end < text_end) snippet += SNIPPET_CUT;
  return snippet;
}

}  // namespace core
