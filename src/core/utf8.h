// Reading and writing one UTF-8 character, for code that walks text by
// characters (case folding, searching). No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

/// Reads one well-formed UTF-8 character at the start of `text` into `c`; returns its length in bytes, or 0
/// when the bytes there are no well-formed character (overlong, a surrogate, beyond U+10FFFF, cut short).
std::size_t decode_utf8(std::string_view text, char32_t* c);

/// Returns the length in bytes of `c` written as UTF-8.
inline std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

/// Appends `c` (a Unicode scalar value) to `out` as UTF-8.
void append_utf8(char32_t c, std::string* out);

}  // namespace core
