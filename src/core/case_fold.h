// Case folding for case-blind searches: the simple case folding of Unicode,
// done on UTF-8 without Tcl and without the locale.
//
// Simple folding maps each character to exactly one character, so a folded
// text has the same characters in the same places and a match in it lies at
// the same characters of the text. What that means for the reader:
//   - "ÄRGER" finds "ärger", "ΣΟΦΟΣ" finds "σοφος" (final ς and σ fold
//     alike), "ЖУК" finds "жук", the Kelvin sign finds "k";
//   - ẞ and ß fold alike, but neither finds "ss" (that is full folding, which
//     changes the length);
//   - İ (U+0130) stays itself: it folds to "i̇" only in full or Turkic folding;
//   - characters without case, emoji among them, stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace core {

/// Returns the character that `c` folds to; `c` itself when it has no folding.
char32_t fold_case(char32_t c);

/// Returns `utf8` with every character folded. Bytes that are not well-formed UTF-8 (a surrogate
/// written as three bytes among them) are copied unchanged, one by one.
std::string fold_case(std::string_view utf8);

}  // namespace core
