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

/// Returns true if `line` holds none of the bytes `prefix` stops at and nothing find_links could take for a
/// link: neither a ':' (every prefix but "www." has one) nor a '.' after a 'w' (of "www."). One scan:
/// `prefix(p, n, readable)` returns the bytes at the start of [p, p + n) that are none of the stops, ':'
/// and '.' among them, reading no further than `readable`. A writer asks this of each line to take most
/// lines as they are.
template <typename Prefix>
bool plain_and_linkless(std::string_view line, const char* readable, Prefix prefix) {
  std::size_t at = 0;
  while (at < line.size()) {
    at += prefix(line.data() + at, line.size() - at, readable);
    if (at == line.size()) break;
    // A dot starts no address unless it follows a 'w' (in any case).
    if (line[at] != '.' || (at > 0 && (line[at - 1] | 0x20) == 'w')) return false;
    ++at;
  }
  return true;
}

/// Returns true if `line` holds none of the bytes `plain` stops at and no link find_links would find: most
/// lines in the one scan of plain_and_linkless with `plain_or_link` (the same stops, ':' and '.'), the others
/// asked of `plain` and the finder.
template <typename PrefixOrLink, typename Prefix>
bool plain_without_links(std::string_view line, const char* readable, PrefixOrLink plain_or_link, Prefix plain) {
  if (plain_and_linkless(line, readable, plain_or_link)) return true;
  return plain(line.data(), line.size(), readable) == line.size() && find_links(line).empty();
}

/// Sets `address` to what opening `link_text` may hand to the system: "www." gains "https://"; the scheme
/// must be http, https (with a host) or mailto, in any case, and is written in lower case. False, with
/// `address` untouched, for anything else: another scheme, invalid UTF-8, a space or control character
/// anywhere, or a character find_links never takes. The address never starts with "-".
bool address_to_open(std::string_view link_text, std::string* address);

}  // namespace core
