#include "core/utf16_units.h"

namespace core {

namespace {

/// One character of UTF-8 text: its length in bytes and in UTF-16 units. A byte that starts no valid
/// sequence is one byte and one unit.
struct Step {
  std::size_t bytes;
  std::size_t units;
};

/// Returns the character that starts at `at` in `text` (at < size).
Step step_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  if (lead < 0x80) return {1, 1};
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return {1, 1};
  if (at + length > text.size()) return {1, 1};
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return {1, 1};
  // Overlong forms, surrogates and code points past U+10FFFF are not characters.
  const unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return {1, 1};
  if (lead == 0xED && second >= 0xA0) return {1, 1};
  if (lead == 0xF0 && second < 0x90) return {1, 1};
  if (lead == 0xF4 && second >= 0x90) return {1, 1};
  return {length, length == 4 ? 2u : 1u};
}

}  // namespace

std::size_t utf16_offset(std::string_view line, std::size_t byte_offset) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < line.size() && at < byte_offset;) {
    const Step step = step_at(line, at);
    units += step.units;
    at += step.bytes;
  }
  return units;
}

std::size_t byte_offset_of_units(std::string_view line, std::size_t units) {
  std::size_t counted = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    const Step step = step_at(line, at);
    if (counted + step.units > units) return at;
    counted += step.units;
    at += step.bytes;
  }
  return at;
}

}  // namespace core
