// Text leaving Tcl as UTF-8: whichever form Tcl holds a character in, the
// tk layer hands over well-formed UTF-8 with the characters Tk counts, so
// positions worked out from it land where Tk puts them.
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <tcl.h>

#include "editing/text_position.h"
#include "tk/call.h"
#include "tk/interp.h"
#include "tk/obj.h"
#include "tk/utf.h"

namespace {

/// Bytes as Tcl may hold them, and the UTF-8 they stand for.
struct FormCase {
  const char* name;
  std::string internal;
  std::string utf8;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

const std::string GRIN = "\xF0\x9F\x98\x80";
const std::string REPLACEMENT = "\xEF\xBF\xBD";

const FormCase FORM_CASES[] = {
    {"surrogate_pair_in_two_halves", "a\xED\xA0\xBD\xED\xB8\x80" "b", "a" + GRIN + "b"},
    {"four_bytes_as_tk_input_brings_them", "a" + GRIN + "b", "a" + GRIN + "b"},
    {"nul_as_tcl_writes_it", "a\xC0\x80" "b", std::string("a\0b", 3)},
    {"lone_high_surrogate", "a\xED\xA0\xBD" "b", "a" + REPLACEMENT + "b"},
    {"lone_low_surrogate", "a\xED\xB8\x80" "b", "a" + REPLACEMENT + "b"},
    {"high_surrogate_at_the_end", "a\xED\xA0\xBD", "a" + REPLACEMENT},
    {"two_high_surrogates_then_a_low", "\xED\xA0\xBD\xED\xA0\xBD\xED\xB8\x80", REPLACEMENT + GRIN},
    {"a_byte_that_is_no_utf8_stands_for_itself", "a\xE9" "b", "a\xC3\xA9" "b"},
};

struct UtfFormTest : ::testing::TestWithParam<FormCase> {
  Tcl_Interp* interp = nullptr;
  void SetUp() override { interp = tk::create_interp(); }
  void TearDown() override { tk::delete_interp(interp); }
};

TEST_P(UtfFormTest, ComesOutAsUtf8WithTheCharactersTkCounts) {
  const FormCase& c = GetParam();
  tk::Obj held(Tcl_NewStringObj(c.internal.data(), static_cast<int>(c.internal.size())));
  std::string utf8 = tk::to_utf8(held.get());
  EXPECT_EQ(utf8, c.utf8);
  // Put in a text widget as it is, the string ends where positions worked out from the UTF-8 say.
  tk::call(interp, {"text", ".t"});
  tk::call(interp, {".t", "insert", "1.0", held});
  EXPECT_EQ(tk::call(interp, {".t", "index", "end - 1 chars"}), editing::index_of(editing::pos_after({}, utf8)));
}

INSTANTIATE_TEST_SUITE_P(Forms, UtfFormTest, ::testing::ValuesIn(FORM_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
