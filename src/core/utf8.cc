/*
 * Converts between UTF-8 bytes and code points, six bits per continuation byte; decoding checks
 * its input and reports failure as 0, while encoding relies on the caller for a valid scalar
 * value.
 */
#include "core/utf8.h"

namespace core {

// `text` must not be empty: its first byte is read without a length check. `*c` is written only on
// success.
std::size_t decode_utf8(std::string_view text, char32_t* c) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto tail = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  // Leads 0xC0 and 0xC1 could only start overlong forms, so this range needs no value check
  // afterwards.
  if (lead >= 0xC2 && lead <= 0xDF && tail(1)) {
    *c = (lead & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && tail(1) && tail(2)) {
    char32_t value = (lead & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    // E0 9F BF passes the tail tests but yields 0x7FF, which fits two bytes.
    if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *c = value;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && tail(1) && tail(2) && tail(3)) {
    char32_t value = (lead & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
    // F4 90 80 80 yields 0x110000, just past the limit.
    if (value < 0x10000 || value > 0x10FFFF) return 0;
    *c = value;
    return 4;
  }
  return 0;
}

void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace core
