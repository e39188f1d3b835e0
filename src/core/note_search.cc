#include "core/note_search.h"

#include <algorithm>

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

}  // namespace

std::string fold_for_search(std::string_view text) {
  // A fold makes a character at most half as long again (two bytes to three), so the result fits in
  // this much room, written without a check per byte.
  std::string folded(text.size() + text.size() / 2 + 4, '\0');
  char* out = folded.data();
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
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
    std::string one;
    append_utf8(fold_case(c), &one);
    for (char b : one) *out++ = b;
    i += length;
  }
  folded.resize(static_cast<std::size_t>(out - folded.data()));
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
