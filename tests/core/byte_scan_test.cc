#include "core/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

/// One way of scanning, by name: each is checked against the same cases.
struct Scan {
  const char* name;
  std::size_t (*prefix)(const char* p, std::size_t n, const char* readable);
};

/// The ways this processor can run: the 16-byte steps always, the 32-byte ones where it has AVX2.
std::vector<Scan> scans() {
  std::vector<Scan> all = {{"as chosen for this processor", &prefix_without<'*', '<', '&'>},
                           {"16 bytes at a time", &prefix_without_sse2<'*', '<', '&'>}};
#if defined(PW_BYTE_SCAN_AVX2)
  if (has_avx2()) all.push_back({"32 bytes at a time", &prefix_without_avx2<'*', '<', '&'>});
#endif
  return all;
}

TEST(ByteScanTest, StopsAtTheFirstGivenByteWhereverItFallsInAStep) {
  for (const Scan& scan : scans()) {
    for (char stop : {'*', '<', '&'}) {
      for (std::size_t at = 0; at < 96; ++at) {
        std::string text(96, 'a');
        text[at] = stop;
        text[95] = '*';  // a later one never counts
        EXPECT_EQ(at, scan.prefix(text.data(), text.size(), text.data() + text.size()))
            << scan.name << ": '" << stop << "' at " << at;
      }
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
      {std::string(40, 'a') + "*", 10, 41, 10},   // past what is asked, in the same 32-byte step
      {std::string(40, 'a') + "*", 35, 41, 35},   // past what is asked, in the next 16-byte step
      {"a*" + std::string(30, 'a'), 32, 3, 1},    // too little may be read for a whole step
      {std::string(33, 'a') + "*", 40, 34, 33},   // one 32-byte step, then byte by byte
      {"\xC3\xA9\xE2\x80\x94*", 6, 6, 5},         // bytes beyond ASCII are never taken for a stop
      {std::string(40, '\xAA') + "<", 41, 41, 40},
  };
  for (const Scan& scan : scans())
    for (const Case& c : cases)
      EXPECT_EQ(c.expected, scan.prefix(c.text.data(), c.n, c.text.data() + c.readable)) << scan.name << ": " << c.text;
}

}  // namespace
}  // namespace core
