// Searching the notes' texts: the words of a typed query, whether a text holds
// them all, and the one-line snippet shown around the first match. Pure: no
// files, no Tk. Case is folded with core/case_fold.h, so "ÄRGER" finds "ärger".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// Characters of the text a snippet shows before its match (fewer at the start of the text).
inline constexpr std::size_t SNIPPET_CHARS_BEFORE = 24;
/// Characters a snippet shows at most, its match included, without the marks of a cut.
inline constexpr std::size_t SNIPPET_CHARS = 80;
/// What stands where a snippet cuts the text.
inline constexpr std::string_view SNIPPET_CUT = "\u2026";

/// Returns the words of a typed query, case-folded, in the order typed: spaces, tabs and line
/// breaks separate them. No words means no search.
std::vector<std::string> search_words(std::string_view typed);

/// Returns core::fold_case(text), byte for byte, faster on text that is mostly ASCII (as notes are).
std::string fold_for_search(std::string_view text);

/// Sets `into` to fold_for_search(text), in the room it already has (a search folds note after note).
void fold_for_search(std::string_view text, std::string* into);

/// A match in a folded text, in bytes of that text.
struct TextMatch {
  std::size_t at = 0;
  std::size_t length = 0;
};

/// Returns true if the folded text holds every one of the (folded) words, anywhere and in any
/// order; `first` is then the match that starts first (the longest of those starting there).
/// No words match nothing.
bool holds_every_word(std::string_view folded, const std::vector<std::string>& words, TextMatch* first);

/// Returns one line of `text` around a match found in `folded` (which is core::fold_case(text)):
/// about SNIPPET_CHARS_BEFORE characters before the match and up to SNIPPET_CHARS in all, more
/// before it when the text ends soon after. It is cut at character boundaries, never inside a
/// UTF-8 sequence, with SNIPPET_CUT where text was left out; line breaks and tabs show as spaces,
/// and the white space at the text's very end is left out.
std::string snippet_around(std::string_view text, std::string_view folded, TextMatch match);

}  // namespace core
