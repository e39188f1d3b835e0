// Case folding for case-blind searches: Unicode's simple folding, one
// character for one, with bytes that are not UTF-8 passed through.
#include "core/case_fold.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct FoldCase {
  const char* name;
  std::string text;
  std::string folded;
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

const FoldCase FOLD_CASES[] = {
    {"ascii", "Hello, WORLD 42 [x]", "hello, world 42 [x]"},
    {"latin1", "\u00c4RGER \u00d6L \u00dcBER \u00c9T\u00c9 \u00d8 \u00de", "\u00e4rger \u00f6l \u00fcber \u00e9t\u00e9 \u00f8 \u00fe"},
    {"latin1_without_case", "\u00d7\u00f7\u00a9\u00bf", "\u00d7\u00f7\u00a9\u00bf"},
    {"every_other_character_folds_in_latin_extended", "\u0100\u0101\u0102\u0103", "\u0101\u0101\u0103\u0103"},
    // Simple folding: sharp s and capital sharp s fold alike, neither to "ss".
    {"sharp_s_stays_one_character", "STRA\u1e9eE stra\u00dfe SS", "stra\u00dfe stra\u00dfe ss"},
    {"greek_sigma_final_and_capital_fold_alike", "\u03a3\u039f\u03a6\u039f\u03a3 \u03c3\u03bf\u03c6\u03bf\u03c2",
     "\u03c3\u03bf\u03c6\u03bf\u03c3 \u03c3\u03bf\u03c6\u03bf\u03c3"},
    {"greek_with_tonos", "\u0386\u0388\u038f", "\u03ac\u03ad\u03ce"},
    {"cyrillic", "\u0416\u0423\u041a \u0401\u0416 \u0404", "\u0436\u0443\u043a \u0451\u0436 \u0454"},
    {"kelvin_and_ohm_signs_fold_to_letters", "\u212a\u2126", "k\u03c9"},
    {"dotted_capital_i_has_no_simple_folding", "\u0130I", "\u0130i"},
    {"cased_letters_beyond_the_basic_plane", "\U00010400\U000104b0", "\U00010428\U000104d8"},
    {"emoji_and_cjk_unchanged", "\U0001F600A\U0001F44D\u4e2d", "\U0001F600a\U0001F44D\u4e2d"},
    {"nul_passes", std::string("A\0B", 3), std::string("a\0b", 3)},
    {"stray_continuation_bytes", "A\x80\xBF" "B", "a\x80\xBF" "b"},
    {"bytes_never_in_utf8", "\xC0\xC1\xF5\xFF" "A", "\xC0\xC1\xF5\xFF" "a"},
    {"overlong_nul_as_tcl_writes_it", "\xC0\x80" "A", "\xC0\x80" "a"},
    {"surrogate_in_three_bytes", "\xED\xA0\xBD\xED\xB8\x80" "A", "\xED\xA0\xBD\xED\xB8\x80" "a"},
    {"beyond_u10ffff", "\xF4\x90\x80\x80" "A", "\xF4\x90\x80\x80" "a"},
    {"cut_short_then_a_letter_that_folds", "\xC3" "\u00c4" "\xE2\x82" "\u00c4" "\xF0\x9F\x98", "\xC3\u00e4\xE2\x82\u00e4\xF0\x9F\x98"},
    {"empty", "", ""},
};

class FoldTable : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTable, FoldsOneCharacterForOne) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(core::fold_case(c.text), c.folded);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldTable, ::testing::ValuesIn(FOLD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The find bar counts characters the way Tk does, on the folded text: a character beyond U+FFFF
// counts as two, so no fold may take one across that line; nor may it make a surrogate, which
// UTF-8 cannot hold.
TEST(FoldCase, EveryCharacterFoldsToOneOfTheSameWidthInTk) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char32_t folded = core::fold_case(c);
    ASSERT_EQ(c > 0xFFFF, folded > 0xFFFF) << std::hex << static_cast<unsigned>(c);
    ASSERT_FALSE(folded >= 0xD800 && folded <= 0xDFFF) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(core::fold_case(folded), folded) << "folding twice changes " << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
