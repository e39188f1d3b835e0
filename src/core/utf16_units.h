// Positions inside a line in Tk's character units. Tcl 8.6 counts a character
// beyond U+FFFF as two (a UTF-16 surrogate pair), so a column the text widget
// understands is a count of UTF-16 code units, not of bytes or code points.
// Thread: any thread; pure functions.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

/// Returns the number of UTF-16 code units in the first `byte_offset` bytes of `line` (UTF-8): one for a
/// character up to U+FFFF, two beyond it. An offset past the end counts the whole line; a byte that starts
/// no valid character counts as one unit, and an offset inside a character counts that character whole.
std::size_t utf16_offset(std::string_view line, std::size_t byte_offset);

/// Returns the UTF-16 length of the whole line.
inline std::size_t utf16_length(std::string_view line) { return utf16_offset(line, line.size()); }

/// Returns the byte offset in `line` of the UTF-16 column `units`: the start of the character that column
/// falls in (the middle of a surrogate pair goes to the start of its character), or the line's size for a
/// column at or past its end.
std::size_t byte_offset_of_units(std::string_view line, std::size_t units);

}  // namespace core
