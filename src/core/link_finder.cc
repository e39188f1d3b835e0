#include "core/link_finder.h"

#include <algorithm>
#include <cstring>

#include "core/byte_scan.h"
#include "core/note_file.h"
#include "core/utf16_units.h"

namespace core {

namespace {

/// The beginnings of a link, in lower case.
constexpr std::string_view PREFIXES[] = {"https://", "http://", "www.", "mailto:"};

/// ASCII characters an address never holds: those that would leave a quoted string or start a command in
/// a shell or Tcl, and those RFC 3986 does not allow.
constexpr std::string_view STOPS = "\"'<>[]{}|\\^`$;";

/// Returns `c` with an ASCII capital made small (the locale plays no part).
unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c; }

/// Returns true if `text` begins with `prefix` (lower case), ignoring the case of ASCII letters.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) return false;
  return true;
}

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// Returns the byte length of the space or control character that starts at `at` beyond ASCII (U+0080 to
/// U+009F, U+00A0, U+1680, U+2000 to U+200B, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF), else 0.
std::size_t wide_space_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned a = byte(at), b = byte(at + 1), c = byte(at + 2);
  if (a == 0xC2 && (b <= 0x9F || b == 0xA0) && b >= 0x80) return 2;
  if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
  if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8B) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
  if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
  if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
  if (a == 0xEF && b == 0xBB && c == 0xBF) return 3;
  return 0;
}

/// Returns true if the byte at `at` can be part of an address.
bool address_byte_at(std::string_view text, std::size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 0x80) return wide_space_at(text, at) == 0;
  return c > 0x20 && c < 0x7F && STOPS.find(static_cast<char>(c)) == std::string_view::npos;
}

/// Returns the length of the prefix that starts `text`, or 0.
std::size_t prefix_length(std::string_view text) {
  // Every prefix starts with h, w or m: most places are no prefix at the first byte.
  const unsigned char first = text.empty() ? 0 : ascii_lower(static_cast<unsigned char>(text[0]));
  if (first != 'h' && first != 'w' && first != 'm') return 0;
  for (std::string_view prefix : PREFIXES)
    if (starts_with_nocase(text, prefix)) return prefix.size();
  return 0;
}

/// Returns the end of the link whose text runs over [start, end): trailing punctuation and unbalanced
/// closing parentheses cut off.
std::size_t trimmed_end(std::string_view line, std::size_t start, std::size_t end) {
  for (;;) {
    if (end == start) return end;
    const char last = line[end - 1];
    if (std::string_view(".,;:!?").find(last) != std::string_view::npos) {
      --end;
      continue;
    }
    if (last == ')') {
      const std::string_view link = line.substr(start, end - start);
      if (std::count(link.begin(), link.end(), ')') > std::count(link.begin(), link.end(), '(')) {
        --end;
        continue;
      }
    }
    return end;
  }
}

/// Returns true if `line` may hold a link: every prefix holds a colon ("https://", "http://", "mailto:") or a
/// dot after a w ("www."). Found in one pass many bytes at a time, much faster than the scan below.
bool may_hold_link(std::string_view line) {
  // An empty view may have no data at all, which nothing must read.
  if (line.empty()) return false;
  return !plain_and_linkless(line, line.data() + line.size(), &prefix_without<':', '.'>);
}

}  // namespace

std::vector<LinkRange> find_links(std::string_view line) {
  std::vector<LinkRange> links;
  if (!may_hold_link(line)) return links;
  std::size_t at = 0;
  while (at < line.size()) {
    // Every prefix starts with h, w or m: most places are passed over at once.
    const unsigned char first = ascii_lower(static_cast<unsigned char>(line[at]));
    if (first != 'h' && first != 'w' && first != 'm') {
      ++at;
      continue;
    }
    const bool word_start = at == 0 || !is_ascii_alnum(static_cast<unsigned char>(line[at - 1]));
    const std::size_t prefix = word_start ? prefix_length(line.substr(at)) : 0;
    if (prefix == 0) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && address_byte_at(line, end)) ++end;
    end = trimmed_end(line, at, end);
    // Something of the address must follow the prefix: a letter or digit.
    const std::string_view rest = line.substr(at + prefix, end > at + prefix ? end - at - prefix : 0);
    const bool has_body = std::any_of(rest.begin(), rest.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80 || is_ascii_alnum(static_cast<unsigned char>(c)); });
    if (end <= at + prefix || !has_body) {
      at += prefix;
      continue;
    }
    links.push_back(LinkRange{utf16_offset(line, at), utf16_offset(line, end), std::string(line.substr(at, end - at))});
    at = end;
  }
  return links;
}

bool address_to_open(std::string_view link_text, std::string* address) {
  if (link_text.empty() || !is_valid_utf8(std::string(link_text))) return false;
  for (std::size_t i = 0; i < link_text.size(); ++i)
    if (!address_byte_at(link_text, i)) return false;
  std::string result;
  if (starts_with_nocase(link_text, "www.")) {
    result = "https://" + std::string(link_text);
  } else if (starts_with_nocase(link_text, "https://") || starts_with_nocase(link_text, "http://") ||
             starts_with_nocase(link_text, "mailto:")) {
    const std::size_t colon = link_text.find(':');
    result = std::string(link_text);
    std::transform(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(colon), result.begin(),
                   [](unsigned char c) { return static_cast<char>(ascii_lower(c)); });
  } else {
    return false;
  }
  const std::size_t body = result.find(':') + 1;
  if (result.starts_with("http")) {
    // A host must follow the two slashes.
    const std::string_view after = std::string_view(result).substr(body + 2);
    if (after.empty() || after[0] == '/' || after[0] == '?' || after[0] == '#') return false;
  } else if (body >= result.size()) {
    return false;
  }
  if (result.starts_with("-")) return false;
  *address = std::move(result);
  return true;
}

}  // namespace core
