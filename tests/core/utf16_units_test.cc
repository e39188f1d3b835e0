#include "core/utf16_units.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Utf16Units, CountsByteOffsetsInTkColumns) {
  // "a😀b": the emoji is 4 bytes and two units; "é" 2 bytes and "€" 3 bytes are one unit each.
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";
  struct Case {
    std::string line;
    std::size_t bytes;
    std::size_t units;
  };
  const Case cases[] = {
      {"abc", 2, 2},
      {emoji, 1, 1},
      {emoji, 5, 3},
      {emoji, 6, 4},
      {emoji, 3, 3},    // inside the emoji: counted whole
      {emoji, 100, 4},  // past the end: the whole line
      {"\xC3\xA9\xE2\x82\xAC!", 5, 2},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 8, 4},  // a thumb and its skin tone: two pairs
      {"\xFF\xFE" "a", 3, 3},                      // bytes that start no character: one unit each
      {"\xF0\x9F\x98", 3, 3},                      // a cut-off emoji
      {"\xED\xA0\x80", 3, 3},                      // an encoded surrogate is no character
  };
  for (const Case& c : cases) EXPECT_EQ(core::utf16_offset(c.line, c.bytes), c.units) << c.line << " " << c.bytes;
}

TEST(Utf16Units, FindsTheByteOfAColumn) {
  const std::string emoji = "a\xF0\x9F\x98\x80" "b";
  struct Case {
    std::size_t units;
    std::size_t bytes;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 6}, {9, 6}};
  for (const Case& c : cases) EXPECT_EQ(core::byte_offset_of_units(emoji, c.units), c.bytes) << c.units;
  EXPECT_EQ(core::utf16_length(emoji), 4u);
}

}  // namespace
