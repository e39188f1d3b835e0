#include "core/byte_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace core {
namespace {

std::size_t markup_prefix(const std::string& text, std::size_t n) {
  return prefix_without<'*', '<', '&'>(text.data(), n, text.data() + text.size());
}

TEST(ByteScanTest, StopsAtTheFirstGivenByteWhereverItFallsInASixteenByteStep) {
  for (char stop : {'*', '<', '&'}) {
    for (std::size_t at = 0; at < 48; ++at) {
      std::string text(48, 'a');
      text[at] = stop;
      text[47] = '*';  // a later one never counts
      EXPECT_EQ(at, markup_prefix(text, text.size())) << "'" << stop << "' at " << at;
    }
  }
}

TEST(ByteScanTest, ReadsOnlyUpToWhatItIsGivenAndAnswersWithinIt) {
  struct Case {
    std::string text;
    std::size_t n;         // bytes asked about
    std::size_t readable;  // bytes that may be read
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      {"plain", 5, 5, 5},
      {std::string(40, 'a'), 40, 40, 40},
      {std::string(20, 'a') + "*", 21, 21, 20},
      {std::string(20, 'a') + "*", 10, 21, 10},   // the stop lies past what is asked about
      {std::string(20, 'a') + "*", 20, 20, 20},   // nor may it be read
      {"a*" + std::string(30, 'a'), 32, 3, 1},    // too little may be read for a whole step
      {"\xC3\xA9\xE2\x80\x94*", 6, 6, 5},         // bytes beyond ASCII are never taken for a stop
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, (prefix_without<'*', '<', '&'>(c.text.data(), c.n, c.text.data() + c.readable))) << c.text;
}

}  // namespace
}  // namespace core
