// Web and mail addresses in a line of text, and the address a click on one
// may hand to the system's opener. No Tk here.
// Thread: any thread; pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// A link found in a line: columns [from, to) in UTF-16 units (utf16_units.h) and its text.
struct LinkRange {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;
  bool operator==(const LinkRange&) const = default;
};

/// Returns the links in `line`, in order: text that begins, at the start of a word, with "http://",
/// "https://", "www." or "mailto:" (any case) and runs to the first space, control character, quote or
/// character that has no place in an address (<>[]{}|\^`$;). A trailing .,;:!? or an unbalanced ")" is
/// not part of it; balanced parentheses inside are. A prefix with nothing after it is no link.
std::vector<LinkRange> find_links(std::string_view line);

/// Sets `address` to what opening `link_text` may hand to the system: "www." gains "https://"; the scheme
/// must be http, https (with a host) or mailto, in any case, and is written in lower case. False, with
/// `address` untouched, for anything else: another scheme, invalid UTF-8, a space or control character
/// anywhere, or a character find_links never takes. The address never starts with "-".
bool address_to_open(std::string_view link_text, std::string* address);

}  // namespace core
