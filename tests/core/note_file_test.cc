/*
 * Checks the note file reader and writer against fixed tables, against independent references and
 * against each other. Reading is judged by status, content, ranges and error text; kReadCases
 * feeds the direct test, the comparison with a tree-walking reader and the comparison of the fast
 * path with the general reader. Writing is pinned to exact text, compared with the JSON library's
 * printer, and read back. Random inputs come from generators with fixed seeds, so a failure can be
 * repeated, and the helpers rows and status_name turn results into values that gtest can compare
 * and print.
 */
#include "core/note_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "core/byte_order_mark.h"

namespace core {
namespace {

using namespace std::string_literals;

/// A planned range in a form gtest can compare and print.
using RangeRow = std::tuple<std::optional<std::string>, std::string, std::string>;

/// Returns the plan's ranges as comparable rows.
std::vector<RangeRow> rows(const NotePlan& plan) {
  // Keeps the plan's order, so a comparison of rows also checks that ranges come out in file
  // order. The type stays optional, which keeps a missing type apart from an empty one.
  std::vector<RangeRow> out;
  for (const PlannedRange& r : plan.ranges) out.emplace_back(r.type, r.start, r.end);
  return out;
}

/// Returns the status's name for failure messages.
const char* status_name(NoteReadStatus s) {
  switch (s) {
    case NoteReadStatus::ok: return "ok";
    case NoteReadStatus::invalid_json: return "invalid_json";
    case NoteReadStatus::unreadable: return "unreadable";
    case NoteReadStatus::not_object: return "not_object";
    case NoteReadStatus::bad_shape: return "bad_shape";
  }
  // Reached only when the value is none of the enumerators above. With no default label, a
  // compiler that warns about unhandled enumerators can point here when a status is added.
  return "?";
}

/// Encodes one code point as UTF-8.
std::string utf8(char32_t cp) {
  // Encodes surrogates like any other three-byte value, giving ED A0 80 for U+D800. The validity
  // test needs exactly that malformed input, so the function must not refuse it; callers wanting
  // well-formed text have to keep out of D800 to DFFF themselves.
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 shows the split: 0xE9 >> 6 is 3, giving C3, and the low six bits are 0x29, giving A9.
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For U+20AC the top four bits are 2, giving E2; the middle six are 0x02, giving 82; the low
    // six are 0x2C, giving AC.
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // For U+1F600 the top bits are 0, giving F0; the next three groups of six bits are 0x1F, 0x18
    // and 0, giving 9F 98 80.
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The expected type of a range whose entry has no "type" or one that is not a string. An empty
// string would not do, as "" is a type that the reader keeps.
const std::optional<std::string> no_type = std::nullopt;

// ---------------------------------------------------------------- reading

struct ReadCase {
  // Also becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char* name;
  std::string bytes;
  NoteReadStatus status;
  std::string content;
  std::vector<RangeRow> ranges;
  std::string error_part;  // must occur in `error` when not empty
};

// Stands above the table because the table's initializer joins it into many rows, and objects in
// one source file are initialized in the order they are defined.
const std::string kGoodEntry = R"({"type": "bold", "ranges": [["1.0", "1.2"]]})";

// The rows also fix which check wins. A byte-order mark is judged before UTF-8, so a mark followed
// by FF is invalid_json, and UTF-8 before syntax, so "{}" with a cut-off character after it is
// unreadable. Offsets count bytes from zero: in {"content": "ab\xFF"} the text before "ab" takes
// 13 bytes, so the bad byte is at 15. Whether "content" is a string is judged before anything in
// "formatting".
const std::vector<ReadCase> kReadCases = {
    // Not JSON at all: the editor must stay untouched.
    {"empty", "", NoteReadStatus::invalid_json, "", {}, ""},
    {"bom_then_valid_object", "\xEF\xBB\xBF{\"content\": \"x\"}", NoteReadStatus::invalid_json, "", {}, ""},
    {"bom_alone", "\xEF\xBB\xBF", NoteReadStatus::invalid_json, "", {}, ""},
    {"bom_then_invalid_utf8", "\xEF\xBB\xBF\xFF", NoteReadStatus::invalid_json, "", {}, ""},
    {"whitespace_only", " \n\t ", NoteReadStatus::invalid_json, "", {}, ""},
    {"plain_text", "hello", NoteReadStatus::invalid_json, "", {}, ""},
    {"truncated_object", R"({"content": "a")", NoteReadStatus::invalid_json, "", {}, ""},
    {"trailing_garbage", R"({"content": "a"} x)", NoteReadStatus::invalid_json, "", {}, ""},
    {"two_objects", R"({} {})", NoteReadStatus::invalid_json, "", {}, ""},
    {"comment", "/* c */ {}", NoteReadStatus::invalid_json, "", {}, ""},
    {"trailing_comma", R"({"content": "a",})", NoteReadStatus::invalid_json, "", {}, ""},
    {"single_quotes", R"({'content': 'a'})", NoteReadStatus::invalid_json, "", {}, ""},
    {"raw_newline_in_string", "{\"content\": \"a\nb\"}", NoteReadStatus::invalid_json, "", {}, ""},
    {"lone_surrogate_escape", R"({"content": "\ud800"})", NoteReadStatus::invalid_json, "", {}, ""},
    {"nan_literal", R"({"content": NaN})", NoteReadStatus::invalid_json, "", {}, ""},

    // Bytes that are not UTF-8: reported with the offending byte and its offset.
    {"invalid_utf8_in_string", "{\"content\": \"ab\xFF\"}", NoteReadStatus::unreadable, "", {}, "0xff at offset 15"},
    {"invalid_utf8_outside_string", "{\xFF}", NoteReadStatus::unreadable, "", {}, "0xff at offset 1"},
    {"latin1_e_acute", "{\"content\": \"caf\xE9\"}", NoteReadStatus::unreadable, "", {}, "0xe9 at offset 16"},
    {"utf8_encoded_surrogate", "{\"content\": \"\xED\xA0\x80\"}", NoteReadStatus::unreadable, "", {}, "0xed"},
    {"overlong_quote", "{\"content\": \"\xC0\xA2\"}", NoteReadStatus::unreadable, "", {}, "0xc0"},
    {"truncated_at_end", "{}\xE2\x82", NoteReadStatus::unreadable, "", {}, "0xe2 at offset 2"},

    // Top level not an object, or "content" not a string: the editor is emptied.
    {"top_level_array", R"([{"content": "x"}])", NoteReadStatus::not_object, "", {},
     "the note file does not hold a JSON object"},
    {"top_level_string", R"("text")", NoteReadStatus::not_object, "", {}, "JSON object"},
    {"top_level_number", "42", NoteReadStatus::not_object, "", {}, "JSON object"},
    {"top_level_null", "null", NoteReadStatus::not_object, "", {}, "JSON object"},
    {"content_number", R"({"content": 5, "formatting": [)" + kGoodEntry + "]}", NoteReadStatus::not_object, "", {},
     "\"content\" is not a string"},
    {"content_null", R"({"content": null})", NoteReadStatus::not_object, "", {}, "\"content\" is not a string"},
    {"content_array", R"({"content": ["a"]})", NoteReadStatus::not_object, "", {}, "\"content\" is not a string"},

    // Well-formed notes.
    {"empty_object", "{}", NoteReadStatus::ok, "", {}, ""},
    {"no_formatting", R"({"content": "Hi\n"})", NoteReadStatus::ok, "Hi\n", {}, ""},
    {"no_content", R"({"formatting": [)" + kGoodEntry + "]}", NoteReadStatus::ok, "", {{"bold", "1.0", "1.2"}}, ""},
    {"empty_formatting", R"({"content": "a", "formatting": []})", NoteReadStatus::ok, "a", {}, ""},
    {"entry_without_ranges", R"({"content": "a", "formatting": [{"type": "bold"}, )" + kGoodEntry + "]}",
     NoteReadStatus::ok, "a", {{"bold", "1.0", "1.2"}}, ""},
    {"entry_with_empty_ranges", R"({"content": "a", "formatting": [{"type": "bold", "ranges": []}]})",
     NoteReadStatus::ok, "a", {}, ""},
    {"entries_and_ranges_in_file_order",
     R"({"content": "abcdef\n", "formatting": [
         {"type": "bold", "ranges": [["1.0", "1.1"], ["1.4", "1.6"]]},
         {"type": "italic", "ranges": [["1.2", "1.3"]]},
         {"type": "bold", "ranges": [["1.5", "2.0"]]}]})",
     NoteReadStatus::ok, "abcdef\n",
     {{"bold", "1.0", "1.1"}, {"bold", "1.4", "1.6"}, {"italic", "1.2", "1.3"}, {"bold", "1.5", "2.0"}}, ""},
    {"missing_type", R"({"content": "a", "formatting": [{"ranges": [["1.0", "1.1"]]}]})", NoteReadStatus::ok, "a",
     {{no_type, "1.0", "1.1"}}, ""},
    {"type_not_a_string",
     R"({"formatting": [{"type": 7, "ranges": [["1.0", "1.1"]]}, {"type": null, "ranges": [["2.0", "2.1"]]},
                        {"type": ["bold"], "ranges": [["3.0", "3.1"]]}]})",
     NoteReadStatus::ok, "", {{no_type, "1.0", "1.1"}, {no_type, "2.0", "2.1"}, {no_type, "3.0", "3.1"}}, ""},
    {"odd_types_kept_verbatim",
     R"({"formatting": [{"type": "bold x", "ranges": [["1.0", "1.1"]]},
                        {"type": "[exec rm -rf ~]", "ranges": [["1.0", "1.1"]]},
                        {"type": "{a} $b \"c\" \\d;", "ranges": [["1.0", "1.1"]]},
                        {"type": "", "ranges": [["1.0", "1.1"]]},
                        {"type": "bold_x", "ranges": [["1.0", "1.1"]]}]})",
     NoteReadStatus::ok, "",
     {{"bold x", "1.0", "1.1"},
      {"[exec rm -rf ~]", "1.0", "1.1"},
      {"{a} $b \"c\" \\d;", "1.0", "1.1"},
      {"", "1.0", "1.1"},
      {"bold_x", "1.0", "1.1"}},
     ""},
    {"positions_kept_verbatim", R"({"formatting": [{"type": "bold", "ranges": [["end", "1.0 + 3c"], ["", "9.99"]]}]})",
     NoteReadStatus::ok, "", {{"bold", "end", "1.0 + 3c"}, {"bold", "", "9.99"}}, ""},
    {"members_in_other_order_and_extra_members",
     R"({"version": 3, "formatting": [{"ranges": [["1.0", "1.2"]], "colour": "red", "type": "italic"}],
         "extra": {"content": 1}, "content": "Hi\n", "z": [[[]]]})",
     NoteReadStatus::ok, "Hi\n", {{"italic", "1.0", "1.2"}}, ""},
    {"escapes_decoded", R"({"content": "a\"\\\/\b\f\n\r\t\u0000\u00e9\u20ac\ud83d\ude00"})", NoteReadStatus::ok,
     "a\"\\/\b\f\n\r\t"s + '\0' + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {}, ""},
    {"raw_utf8_accepted", "{\"content\": \"caf\xC3\xA9 \xF0\x9F\x98\x80\"}", NoteReadStatus::ok,
     "caf\xC3\xA9 \xF0\x9F\x98\x80", {}, ""},
    {"any_whitespace_layout", "\r\n\t{\"content\"\n:\n\"a\"\t,\"formatting\":[ ]}\n\n", NoteReadStatus::ok, "a", {},
     ""},

    // Bad shapes: content and the ranges before the fault are kept.
    {"formatting_object", R"({"content": "a", "formatting": {}})", NoteReadStatus::bad_shape, "a", {},
     "\"formatting\" is not an array"},
    {"formatting_null", R"({"content": "a", "formatting": null})", NoteReadStatus::bad_shape, "a", {},
     "\"formatting\" is not an array"},
    {"formatting_string", R"({"content": "a", "formatting": "bold"})", NoteReadStatus::bad_shape, "a", {},
     "\"formatting\" is not an array"},
    {"entry_not_an_object", R"({"content": "a", "formatting": [)" + kGoodEntry + R"(, 5, )" + kGoodEntry + "]}",
     NoteReadStatus::bad_shape, "a", {{"bold", "1.0", "1.2"}}, "not an object"},
    {"entry_is_array", R"({"content": "a", "formatting": [["bold", [["1.0", "1.1"]]]]})", NoteReadStatus::bad_shape,
     "a", {}, "not an object"},
    {"ranges_not_an_array", R"({"content": "a", "formatting": [)" + kGoodEntry + R"(, {"type": "bold", "ranges": {}}]})",
     NoteReadStatus::bad_shape, "a", {{"bold", "1.0", "1.2"}}, "\"ranges\" is not an array"},
    {"range_of_one", R"({"formatting": [{"type": "bold", "ranges": [["1.0", "1.1"], ["1.3"], ["1.4", "1.5"]]}]})",
     NoteReadStatus::bad_shape, "", {{"bold", "1.0", "1.1"}}, "a range is not a pair of positions"},
    {"range_of_three", R"({"formatting": [{"type": "bold", "ranges": [["1.0", "1.1", "1.2"]]}]})",
     NoteReadStatus::bad_shape, "", {}, "a range is not a pair of positions"},
    {"range_empty", R"({"formatting": [{"type": "bold", "ranges": [[]]}]})", NoteReadStatus::bad_shape, "", {},
     "a range is not a pair of positions"},
    {"range_a_string", R"({"formatting": [{"type": "bold", "ranges": ["1.0"]}]})", NoteReadStatus::bad_shape, "", {},
     "a range is not a pair of positions"},
    {"range_an_object", R"({"formatting": [{"type": "bold", "ranges": [{"start": "1.0", "end": "1.1"}]}]})",
     NoteReadStatus::bad_shape, "", {}, "a range is not a pair of positions"},
    {"position_a_number", R"({"formatting": [)" + kGoodEntry + R"(, {"type": "italic", "ranges": [[1.0, "1.5"]]}]})",
     NoteReadStatus::bad_shape, "", {{"bold", "1.0", "1.2"}}, "a position is not a string"},
    {"end_position_null", R"({"formatting": [{"type": "bold", "ranges": [["1.0", null]]}]})", NoteReadStatus::bad_shape,
     "", {}, "a position is not a string"},
    {"fault_in_later_entry_keeps_earlier_entries",
     R"({"content": "x", "formatting": [
         {"type": "bold", "ranges": [["1.0", "1.1"], ["1.2", "1.3"]]},
         {"ranges": [["2.0", "2.1"]]},
         {"type": "italic", "ranges": [["3.0", "3.1"], [3, 4], ["4.0", "4.1"]]},
         {"type": "bold", "ranges": [["5.0", "5.1"]]}]})",
     NoteReadStatus::bad_shape, "x",
     {{"bold", "1.0", "1.1"}, {"bold", "1.2", "1.3"}, {no_type, "2.0", "2.1"}, {"italic", "3.0", "3.1"}},
     "a position is not a string"},
    {"fault_names_entry_and_range",
     R"({"formatting": [)" + kGoodEntry + R"(, {"type": "i", "ranges": [["1.0", "1.1"], ["1.2"]]}]})",
     NoteReadStatus::bad_shape, "", {{"bold", "1.0", "1.2"}, {"i", "1.0", "1.1"}},
     "a range is not a pair of positions (entry 2, range 2)"},
    {"only_the_first_fault_is_reported", R"({"formatting": [5, [1], {"ranges": 3}]})", NoteReadStatus::bad_shape, "",
     {}, "an entry of \"formatting\" is not an object (entry 1)"},
    {"length_judged_before_kinds", R"({"formatting": [{"ranges": [["1.0", "1.1", 5], [5]]}]})",
     NoteReadStatus::bad_shape, "", {}, "a range is not a pair of positions (entry 1, range 1)"},
    {"nested_position", R"({"formatting": [{"ranges": [["1.0", ["1.1"]]]}]})", NoteReadStatus::bad_shape, "", {},
     "a position is not a string (entry 1, range 1)"},
    {"ranges_null_names_entry", R"({"formatting": [{}, {"ranges": null}]})", NoteReadStatus::bad_shape, "", {},
     "\"ranges\" is not an array (entry 2)"},
    {"type_after_faulty_ranges_still_applies", R"({"formatting": [{"ranges": [["1.0", "1.1"], [1]], "type": "bold"}]})",
     NoteReadStatus::bad_shape, "", {{"bold", "1.0", "1.1"}}, "a range is not a pair of positions (entry 1, range 2)"},

    // Member order and repeated names: "content" is judged first wherever it
    // stands, and for a repeated name only the last value counts.
    {"formatting_before_content", R"({"formatting": [)" + kGoodEntry + R"(], "content": "ab"})", NoteReadStatus::ok,
     "ab", {{"bold", "1.0", "1.2"}}, ""},
    {"content_number_after_bad_formatting", R"({"formatting": [5], "content": 5})", NoteReadStatus::not_object, "",
     {}, "\"content\" is not a string"},
    {"escaped_member_name", R"({"con\u0074ent": "a"})", NoteReadStatus::ok, "a", {}, ""},
    {"repeated_content_last_wins", R"({"content": "a", "content": "b"})", NoteReadStatus::ok, "b", {}, ""},
    {"repeated_content_string_after_number", R"({"content": 1, "content": "b"})", NoteReadStatus::ok, "b", {}, ""},
    {"repeated_content_number_after_string", R"({"content": "a", "content": [1]})", NoteReadStatus::not_object, "",
     {}, "\"content\" is not a string"},
    {"repeated_formatting_last_wins",
     R"({"formatting": [)" + kGoodEntry + R"(], "formatting": [{"type": "italic", "ranges": [["2.0", "2.1"]]}]})",
     NoteReadStatus::ok, "", {{"italic", "2.0", "2.1"}}, ""},
    {"repeated_formatting_drops_earlier_fault", R"({"formatting": [5], "formatting": []})", NoteReadStatus::ok, "",
     {}, ""},
    {"repeated_formatting_not_an_array", R"({"content": "a", "formatting": [)" + kGoodEntry + R"(], "formatting": {}})",
     NoteReadStatus::bad_shape, "a", {}, "\"formatting\" is not an array"},
    {"repeated_type_last_wins", R"({"formatting": [{"type": "bold", "ranges": [["1.0", "1.1"]], "type": "italic"}]})",
     NoteReadStatus::ok, "", {{"italic", "1.0", "1.1"}}, ""},
    {"repeated_type_non_string_last", R"({"formatting": [{"type": "bold", "type": 3, "ranges": [["1.0", "1.1"]]}]})",
     NoteReadStatus::ok, "", {{no_type, "1.0", "1.1"}}, ""},
    {"repeated_ranges_last_wins",
     R"({"formatting": [{"type": "b", "ranges": [["1.0", "1.1"]], "ranges": [["2.0", "2.1"]]}, )" + kGoodEntry + "]}",
     NoteReadStatus::ok, "", {{"b", "2.0", "2.1"}, {"bold", "1.0", "1.2"}}, ""},
    {"repeated_ranges_drops_earlier_fault", R"({"formatting": [{"ranges": [[1, 2]], "ranges": [["2.0", "2.1"]]}]})",
     NoteReadStatus::ok, "", {{no_type, "2.0", "2.1"}}, ""},
    {"repeated_ranges_fault_in_last",
     R"({"formatting": [{"ranges": [["1.0", "1.1"]], "ranges": [["2.0", "2.1"], 7], "type": "b"}, )" + kGoodEntry +
         "]}",
     NoteReadStatus::bad_shape, "", {{"b", "2.0", "2.1"}}, "a range is not a pair of positions (entry 1, range 2)"},
    {"repeated_ranges_not_an_array_last", R"({"formatting": [{"ranges": [["1.0", "1.1"]], "ranges": "x"}]})",
     NoteReadStatus::bad_shape, "", {}, "\"ranges\" is not an array (entry 1)"},
};

/// Prints a case by its name in test listings.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadNoteJson : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadNoteJson, GivesStatusContentRangesAndError) {
  const ReadCase& c = GetParam();
  const NotePlan plan = read_note_json(c.bytes);
  // Making one side a std::string has the two names compared as text; two const char pointers
  // would be compared by address.
  EXPECT_EQ(status_name(plan.status), std::string(status_name(c.status))) << plan.error;
  EXPECT_EQ(plan.content, c.content);
  EXPECT_EQ(rows(plan), c.ranges);
  // An empty error_part means the wording is not pinned. The check below still demands some
  // message for each status but ok, and none for ok.
  if (!c.error_part.empty()) {
    EXPECT_NE(plan.error.find(c.error_part), std::string::npos) << plan.error;
  }
  if (c.status == NoteReadStatus::ok) {
    EXPECT_EQ(plan.error, "");
  } else {
    EXPECT_NE(plan.error, "");
  }
}

// The lambda names each test after its case; without it gtest would number them, and adding a row
// in the middle would shift the names after it.
INSTANTIATE_TEST_SUITE_P(Cases, ReadNoteJson, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reader that called itself once per level would run out of stack on these inputs, and so might
// one that built a tree and freed it recursively. The test passes by returning the right status at
// all.
TEST(ReadNoteJsonNesting, DeepNestingNeverCrashes) {
  struct Case {
    const char* name;
    std::string bytes;
    NoteReadStatus status;
  };
  // Large enough that even a small stack frame per level would go past the usual stack limit of a
  // few megabytes.
  const std::size_t million = 1'000'000;
  // Depth alone must not change the verdict. Nesting inside an ignored member is skipped and the
  // note is ok, while the same nesting as "ranges" is bad_shape, because its first range is an
  // array holding one item instead of two.
  const std::vector<Case> cases = {
      {"unclosed arrays", std::string(million, '['), NoteReadStatus::invalid_json},
      {"unclosed objects", [&] {
         // Builds 100,000 opened objects by repeating the six bytes of an opening brace, a name
         // and a colon. Nothing is closed, so the text ends in the middle of a value.
         std::string s;
         for (std::size_t i = 0; i < million / 10; ++i) s += "{\"a\": ";
         return s;
       }(), NoteReadStatus::invalid_json},
      {"closed arrays at top level", std::string(million, '[') + std::string(million, ']'),
       NoteReadStatus::not_object},
      {"500 deep in an ignored member",
       R"({"content": "a", "junk": )" + std::string(500, '[') + std::string(500, ']') + "}", NoteReadStatus::ok},
      {"a million deep in an ignored member",
       R"({"content": "a", "junk": )" + std::string(million, '[') + std::string(million, ']') + "}",
       NoteReadStatus::ok},
      {"a million deep in an entry's ignored member",
       R"({"content": "a", "formatting": [{"x": )" + std::string(million, '[') + std::string(million, ']') +
           R"(, "type": "bold", "ranges": [["1.0", "1.1"]]}]})",
       NoteReadStatus::ok},
      {"a million deep as a range", R"({"content": "a", "formatting": [{"ranges": )" + std::string(million, '[') +
                                        std::string(million, ']') + "}]}",
       NoteReadStatus::bad_shape},
  };
  for (const Case& c : cases) {
    const NotePlan plan = read_note_json(c.bytes);
    EXPECT_EQ(status_name(plan.status), std::string(status_name(c.status))) << c.name << ": " << plan.error;
    // Content is compared just for the ok rows, which all hold "a"; the rows that fail differ in
    // how much content they have.
    if (c.status == NoteReadStatus::ok) {
      EXPECT_EQ(plan.content, "a") << c.name;
    }
  }
}

// ---------------------------------------------------------------- same as a tree walk

// The reader once parsed the whole file into a document tree and walked it.
// That walk is kept here, unchanged, as the reference the event-driven reader
// must match on every input, faults and repeated member names included.
namespace tree_walk {

using Json = nlohmann::json;

// `at` must be an index inside `bytes`. The result for FF at 15 is "byte 0xff at offset 15", the
// wording that the error_part values in the read table look for.
std::string describe_byte(const std::string& bytes, std::size_t at) {
  char hex[8];
  // The step through unsigned char matters where char is signed: FF would otherwise widen to
  // 0xffffffff, which no longer fits the buffer and would be cut short.
  std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[at])));
  return std::string("byte ") + hex + " at offset " + std::to_string(at);
}

// Takes the plan by value and hands it back with the fault added, so whatever content and ranges
// were gathered before the fault stay in the result. That is how a bad shape keeps what came
// first.
NotePlan stopped(NotePlan plan, NoteReadStatus status, std::string error) {
  plan.status = status;
  plan.error = std::move(error);
  return plan;
}

// `entry` counts from 0 but `range` from 1, with 0 meaning that no range is named. So where(1, 2)
// gives " (entry 2, range 2)" and where(1) gives " (entry 2)".
std::string where(std::size_t entry, std::size_t range = 0) {
  std::string text = " (entry " + std::to_string(entry + 1);
  if (range > 0) text += ", range " + std::to_string(range);
  return text + ")";
}

// Returns at the first fault, so the order of the checks is part of the behaviour that the
// event-driven reader has to reproduce: empty, byte-order mark, UTF-8, syntax, top-level kind,
// "content", then "formatting" from front to back.
NotePlan read_plan(const std::string& bytes) {
  NotePlan plan;
  if (bytes.empty()) return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file is empty");
  if (bytes.compare(0, BYTE_ORDER_MARK.size(), BYTE_ORDER_MARK) == 0) {
    return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file begins with a byte-order mark");
  }
  // Done before parsing, so malformed bytes get this message with their value and offset, even
  // where the text is broken JSON as well.
  if (const std::size_t bad = first_invalid_utf8(bytes); bad != std::string::npos) {
    return stopped(std::move(plan), NoteReadStatus::unreadable, "invalid UTF-8 " + describe_byte(bytes, bad));
  }

  Json root;
  try {
    root = Json::parse(bytes);
  } catch (const Json::exception& e) {
    // The library's message becomes the error. Since same_as_tree_walk compares error texts in
    // full, the reader under test has to report syntax errors in the same words.
    return stopped(std::move(plan), NoteReadStatus::invalid_json, e.what());
  }

  if (!root.is_object()) {
    return stopped(std::move(plan), NoteReadStatus::not_object, "the note file does not hold a JSON object");
  }
  // Looked up by name in the finished tree, so its place in the file does not matter. With
  // {"formatting": [5], "content": 5} the fault reported is the one in "content".
  if (const auto content = root.find("content"); content != root.end()) {
    if (!content->is_string()) {
      return stopped(std::move(plan), NoteReadStatus::not_object, "\"content\" is not a string");
    }
    // Moves the string out of the tree instead of copying it; the tree is not asked for "content"
    // again.
    plan.content = std::move(content->get_ref<std::string&>());
  }

  const auto formatting = root.find("formatting");
  // A note without "formatting" is complete as it stands. The status has not been set on this
  // path, so it is the one a new NotePlan starts with.
  if (formatting == root.end()) return plan;
  if (!formatting->is_array()) {
    return stopped(std::move(plan), NoteReadStatus::bad_shape, "\"formatting\" is not an array");
  }
  for (std::size_t e = 0; e < formatting->size(); ++e) {
    Json& entry = (*formatting)[e];
    if (!entry.is_object()) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape,
                     "an entry of \"formatting\" is not an object" + where(e));
    }
    // A type of the wrong kind is no fault, unlike a position of the wrong kind: it is left empty,
    // and the entry's ranges are still read.
    std::optional<std::string> type;
    if (const auto found = entry.find("type"); found != entry.end() && found->is_string()) {
      type = found->get_ref<const std::string&>();
    }
    const auto ranges = entry.find("ranges");
    if (ranges == entry.end()) continue;
    if (!ranges->is_array()) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape, "\"ranges\" is not an array" + where(e));
    }
    for (std::size_t r = 0; r < ranges->size(); ++r) {
      Json& range = (*ranges)[r];
      // The length is judged before the kinds of the items, so ["1.0", "1.1", 5] is reported as
      // not being a pair, not as holding a position that is no string.
      if (!range.is_array() || range.size() != 2) {
        return stopped(std::move(plan), NoteReadStatus::bad_shape,
                       "a range is not a pair of positions" + where(e, r + 1));
      }
      if (!range[0].is_string() || !range[1].is_string()) {
        return stopped(std::move(plan), NoteReadStatus::bad_shape, "a position is not a string" + where(e, r + 1));
      }
      // The type is copied because every range of the entry needs it, while the two positions are
      // moved out of the tree. Ranges are appended as soon as they pass, so a fault further on
      // leaves these in the plan.
      plan.ranges.push_back(PlannedRange{type, std::move(range[0].get_ref<std::string&>()),
                                         std::move(range[1].get_ref<std::string&>())});
    }
  }
  return plan;
}

// Parse errors have been dealt with in read_plan. What arrives here is some other exception, such
// as memory running out, and it is reported as unreadable in a new plan, without any content
// gathered so far.
NotePlan read_note_json(const std::string& bytes) {
  try {
    return read_plan(bytes);
  } catch (const std::exception& e) {
    NotePlan plan;
    plan.status = NoteReadStatus::unreadable;
    plan.error = e.what();
    return plan;
  }
}

}  // namespace tree_walk

/// Makes note-shaped JSON text at random: members in any order, some repeated,
/// unknown ones mixed in, a wrong kind of value now and then at every level,
/// and varied spacing, escapes and numbers.
class NoteLikeText {
 public:
  // The generator is the object's only state, and nearly each method draws from it. Adding,
  // removing or moving one draw therefore changes all the text made after it. The same seed may
  // also give other text with another compiler or library, since the order in which operands of +
  // are evaluated and the way distributions use the generator are not fixed.
  explicit NoteLikeText(std::uint32_t seed) : rng_(seed) {}

  /// Returns a whole note file, most often an object with note members.
  std::string note() {
    // In 4 of 100 notes the top level is any value at all, which is what reaches the "does not
    // hold a JSON object" result.
    if (chance(4)) return space() + any(0) + space();
    // The members are passed as functions, not as text, so object can leave one out or call it
    // twice and get two different values for a repeated name.
    return space() + object({{"content", [this] { return text(); }}, {"formatting", [this] { return formatting(); }}},
                            1) +
           space();
  }

  /// Returns `bytes` with one random edit: cut short, or a byte replaced, dropped or added.
  std::string damaged(std::string bytes) {
    // An empty string has no byte to edit, and size() - 1 would wrap round to the largest index.
    if (bytes.empty()) return bytes;
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng_);
    static const std::string kSyntax = "[]{},:\"\\ 0-.etnu";
    // Syntax characters are favoured because they tend to change the structure. The other 30 in
    // 100 may be any byte from 0 to 255, and those from 0x80 up usually break the UTF-8.
    const char byte = chance(70) ? kSyntax[pick(kSyntax.size())] : static_cast<char>(pick(256));
    switch (pick(4)) {
      // `at` is below the size, so the cut always loses at least the last byte.
      case 0: return bytes.substr(0, at);
      case 1: bytes[at] = byte; return bytes;
      case 2: return bytes.erase(at, 1);
      default: return bytes.insert(at, 1, byte);
    }
  }

  /// Returns random bytes, mostly JSON punctuation.
  std::string garbage() {
    // Besides punctuation and digits it has the letters of true, false and null, so pieces of
    // literals and numbers turn up as well. The length runs from 0 to 39.
    static const std::string kSyntax = "[]{},:\"\\ \n0123456789.eE+-truefalsnl";
    std::string out;
    const std::size_t length = pick(40);
    for (std::size_t i = 0; i < length; ++i) out += chance(90) ? kSyntax[pick(kSyntax.size())] : char(pick(256));
    return out;
  }

 private:
  using Maker = std::function<std::string()>;

  // Gives 0 to n - 1 with equal chance. n must be at least 1, since n - 1 would wrap round for 0.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  // pick(100) gives 0 to 99, so chance(4) holds for 0, 1, 2 and 3, that is 4 times in 100.
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  std::string space() {
    // The empty string stands three times among the seven, so tokens touch each other in about
    // three of seven places and line ends still occur.
    static const char* kSpaces[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    return kSpaces[pick(std::size(kSpaces))];
  }

  /// Returns a JSON string literal, escapes and non-ASCII included.
  std::string text() {
    static const char* kStrings[] = {
        R"("1.0")", R"("12.34")", R"("")",          R"("bold")",  R"("a\"b\\c\/")", R"("\u00e9\ud83d\ude00")",
        "\"caf\xC3\xA9\"", R"("x\n\t")", R"("end")", R"("\u0000")", R"("1.0 + 3c")",   R"("heading2")",
    };
    return kStrings[pick(std::size(kStrings))];
  }

  /// Returns any JSON value; deeper levels favour scalars.
  std::string any(int depth) {
    // The long integers lie at or beyond the limits of 64 bits, where a JSON reader has to switch
    // from one number type to another. None of them is allowed to change what the note reader
    // says.
    static const char* kScalars[] = {"null", "true", "false", "0", "-1", "1.5e3", "18446744073709551615",
                                     "-9223372036854775809", "123456789012345678901234567890", "-0.0"};
    // Below depth 3 the kinds are one scalar, two strings, an object and an array. From depth 3 on
    // only 0 to 2 can come up, so such a value holds nothing inside.
    const std::size_t kind = pick(depth < 3 ? 5 : 3);
    if (kind == 0) return kScalars[pick(std::size(kScalars))];
    if (kind == 1 || kind == 2) return text();
    if (kind == 3) {
      std::vector<std::pair<std::string, Maker>> members;
      for (std::size_t n = pick(3); n > 0; --n) members.push_back({name(), [this, depth] { return any(depth + 1); }});
      return object(members, 0);
    }
    std::vector<std::string> items;
    for (std::size_t n = pick(3); n > 0; --n) items.push_back(any(depth + 1));
    return array(items);
  }

  /// Returns a member name, including the note's own names spelled with an escape.
  std::string name() {
    static const char* kNames[] = {R"("content")", R"("formatting")", R"("type")",   R"("ranges")",
                                   R"("con\u0074ent")", R"("x")",       R"("Content")", R"("ranges ")"};
    return kNames[pick(std::size(kNames))];
  }

  /// Returns an object holding each wanted member with some chance, some of
  /// them twice, with unknown members mixed in, in shuffled order.
  std::string object(const std::vector<std::pair<std::string, Maker>>& wanted, int depth) {
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [key, make] : wanted) {
      // The two draws are independent: a member may be missing, come once or come twice, and each
      // call of make gives a new value. Keys from name() already have their quotes and are used as
      // they are; plain ones such as content get them here.
      if (chance(88)) members.emplace_back(key.front() == '"' ? key : '"' + key + '"', make());
      if (chance(10)) members.emplace_back(key.front() == '"' ? key : '"' + key + '"', make());
    }
    for (std::size_t n = pick(3); n > 0 && depth < 3; --n) {
      if (chance(50)) members.emplace_back(name(), any(depth + 1));
    }
    // Shuffling puts repeated names in either order, which tests that the last value counts, and
    // puts "type" after "ranges" about as often as before it.
    std::shuffle(members.begin(), members.end(), rng_);
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
      out += (i > 0 ? "," : "") + space() + members[i].first + space() + ":" + space() + members[i].second;
    }
    return out + space() + "}";
  }

  std::string array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + space() + items[i];
    return out + space() + "]";
  }

  /// Returns what `make` gives, or now and then any other value in its place.
  std::string usually(const Maker& make, int depth) { return chance(6) ? any(depth) : make(); }

  // formatting, entry, ranges and range all go through usually, so a value of the wrong kind can
  // appear at any of these four levels. Because each replacement is rare, most notes still get as
  // far as the positions.
  std::string formatting() {
    return usually([this] {
      std::vector<std::string> entries;
      for (std::size_t n = pick(5); n > 0; --n) entries.push_back(entry());
      return array(entries);
    }, 1);
  }

  std::string entry() {
    return usually([this] {
      return object({{"type", [this] { return chance(90) ? text() : any(2); }}, {"ranges", [this] { return ranges(); }}},
                    2);
    }, 2);
  }

  std::string ranges() {
    return usually([this] {
      std::vector<std::string> items;
      for (std::size_t n = pick(5); n > 0; --n) items.push_back(range());
      return array(items);
    }, 3);
  }

  std::string range() {
    return usually([this] {
      std::vector<std::string> positions;
      // Nine in ten ranges get two positions. The rest get 0 to 3, which may be 2 again, so about
      // 7 or 8 in 100 have a wrong length.
      const std::size_t count = chance(90) ? 2 : pick(4);
      for (std::size_t i = 0; i < count; ++i) positions.push_back(chance(94) ? text() : any(3));
      return array(positions);
    }, 3);
  }

  std::mt19937 rng_;
};

/// Checks that both readers give the same plan for `bytes`; returns false on the first difference.
bool same_as_tree_walk(const std::string& bytes) {
  // Inside namespace core the plain name is the reader under test; the reference has the same name
  // in tree_walk and has to be called with its qualifier.
  const NotePlan events = read_note_json(bytes);
  const NotePlan tree = tree_walk::read_note_json(bytes);
  // Adds the input, with unprintable bytes escaped, to any failure reported below, as the message
  // alone would not tell which generated text caused it.
  SCOPED_TRACE(::testing::PrintToString(bytes));
  EXPECT_EQ(status_name(events.status), std::string(status_name(tree.status)));
  EXPECT_EQ(events.content, tree.content);
  EXPECT_EQ(rows(events), rows(tree));
  EXPECT_EQ(events.error, tree.error);
  // HasFailure looks at the whole running test, not at this call alone. Callers wrap the call in
  // ASSERT_TRUE, so they stop at the first input that differs.
  return !::testing::Test::HasFailure();
}

TEST(ReadNoteJsonMatchesTreeWalk, OnTheFixedCases) {
  for (const ReadCase& c : kReadCases) ASSERT_TRUE(same_as_tree_walk(c.bytes)) << c.name;
}

TEST(ReadNoteJsonMatchesTreeWalk, OnGeneratedDamagedAndGarbageInputs) {
  NoteLikeText make(20240917);
  std::set<std::string> outcomes;  // status and the start of the error, to show the inputs reach every branch
  // Records an outcome after the two readers have been found equal. The text from " (" on is cut
  // off, so faults at entry 1 and entry 7 count as one outcome.
  auto check = [&](const std::string& bytes) {
    if (!same_as_tree_walk(bytes)) return false;
    const NotePlan plan = read_note_json(bytes);
    outcomes.insert(std::string(status_name(plan.status)) + ": " + plan.error.substr(0, plan.error.find(" (")));
    return true;
  };
  // Each round tries four inputs, a whole note, the note with one edit, with two, and garbage,
  // which makes 16,000 in all.
  for (int round = 0; round < 4000; ++round) {
    const std::string note = make.note();
    ASSERT_TRUE(check(note));
    ASSERT_TRUE(check(make.damaged(note)));
    ASSERT_TRUE(check(make.damaged(make.damaged(note))));
    ASSERT_TRUE(check(make.garbage()));
  }
  // Guards the generator rather than the reader: if a change to it stopped some fault from
  // occurring, the comparison above would still pass while testing less. Prefixes are enough, as
  // some messages go on with a byte and its offset.
  for (const char* expected : {"ok: ", "not_object: the note file does not hold a JSON object",
                               "not_object: \"content\" is not a string", "bad_shape: \"formatting\" is not an array",
                               "bad_shape: an entry of \"formatting\" is not an object",
                               "bad_shape: \"ranges\" is not an array", "bad_shape: a range is not a pair of positions",
                               "bad_shape: a position is not a string", "unreadable: invalid UTF-8 byte"}) {
    bool seen = false;
    for (const std::string& outcome : outcomes) seen = seen || outcome.starts_with(expected);
    EXPECT_TRUE(seen) << expected;
  }
  bool syntax_error_seen = false;
  // Messages for broken syntax vary with the place and the token, so just the status is looked
  // for.
  for (const std::string& outcome : outcomes) syntax_error_seen = syntax_error_seen || outcome.starts_with("invalid_json");
  EXPECT_TRUE(syntax_error_seen);
}

TEST(ReadNoteJsonMatchesTreeWalk, OnWrittenNotesCutAtEveryByte) {
  // Holds each kind of character that the writer has to escape, an entry without ranges, and a
  // position that is a word.
  const NoteData note{"Hi \xC3\xA9\t\"q\" \\ \x01 \xF0\x9F\x98\x80\n",
                      {{"bold", {{"1.0", "1.2"}, {"1.3", "1.4"}}}, {"italic", {}}, {"x", {{"2.0", "end"}}}}};
  const std::string file = write_note_json(note);
  // Runs from the empty text up to the whole file, both included. The written file is ASCII, so a
  // cut can split an escape but not a UTF-8 character, and the differences tested are those of
  // syntax.
  for (std::size_t cut = 0; cut <= file.size(); ++cut) ASSERT_TRUE(same_as_tree_walk(file.substr(0, cut))) << cut;
}

// ---------------------------------------------------------------- UTF-8

TEST(Utf8, AcceptsWellFormedAndFindsFirstMalformedByte) {
  struct Case {
    std::string bytes;
    // The offset of the sequence's first byte, even when a later byte shows the fault: E2 82
    // followed by "a" gives 0, not 2.
    std::size_t first_bad;  // npos when well-formed
  };
  const std::size_t ok = std::string::npos;
  // The rows stand on both sides of each limit: the smallest and largest character of a length,
  // the neighbours of the surrogates, and the forms that are too long for their value. The literal
  // "\xE2\x82" "a" is split in two because a hex escape takes in all the hex digits after it, so
  // "\x82a" would be one escape. The s suffix on "a\0b" keeps the bytes after the NUL.
  const std::vector<Case> cases = {
      {"", ok},
      {"plain ascii ~\x7f", ok},
      {"a\0b"s, ok},
      {"\xC2\x80", ok},                  // U+0080, smallest two-byte
      {"\xC3\xA9", ok},                  // é
      {"\xDF\xBF", ok},                  // U+07FF
      {"\xE0\xA0\x80", ok},              // U+0800, smallest three-byte
      {"\xE2\x82\xAC", ok},              // €
      {"\xED\x9F\xBF", ok},              // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", ok},              // U+E000, just above them
      {"\xEF\xBF\xBF", ok},              // U+FFFF
      {"\xEF\xBB\xBF", ok},              // U+FEFF is a character like any other
      {"\xF0\x90\x80\x80", ok},          // U+10000, smallest four-byte
      {"\xF0\x9F\x98\x80", ok},          // 😀
      {"\xF4\x8F\xBF\xBF", ok},          // U+10FFFF, the largest
      {"ab\x80", 2},                     // stray continuation byte
      {"\xC0\x80", 0},                   // overlong NUL
      {"\xC1\xBF", 0},                   // overlong
      {"\xE0\x80\x80", 0},               // overlong three-byte
      {"\xE0\x9F\xBF", 0},               // overlong three-byte, top edge
      {"\xF0\x8F\xBF\xBF", 0},           // overlong four-byte
      {"x\xED\xA0\x80", 1},              // U+D800 encoded
      {"\xED\xBF\xBF", 0},               // U+DFFF encoded
      {"\xED\xA0\xBD\xED\xB8\x80", 0},   // a surrogate pair encoded byte by byte
      {"\xF4\x90\x80\x80", 0},           // U+110000
      {"\xF5\x80\x80\x80", 0},
      {"\xF8\x88\x80\x80\x80", 0},       // five-byte form
      {"\xFE", 0},
      {"\xFF", 0},
      {"abc\xC3", 3},                    // truncated at the end
      {"\xE2\x82", 0},
      {"\xF0\x9F\x98", 0},
      {"\xE2\x82" "a", 0},               // continuation replaced by ASCII
      {"\xC3\xC3\xA9", 0},               // lead followed by a lead
      {"\xC3\xA9\xC3", 2},               // good character, then a truncated one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.first_bad == ok) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Utf8, AcceptsEveryScalarValueAndRejectsEverySurrogate) {
  // Goes through all 1,114,112 code points. Comparing with !surrogate checks both directions at
  // once, and the assertion stops at the first mismatch instead of printing thousands.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    ASSERT_EQ(is_valid_utf8(utf8(cp)), !surrogate) << std::hex << static_cast<std::uint32_t>(cp);
  }
}

// ---------------------------------------------------------------- writing

TEST(WriteNoteJson, BoldHiIsTheFourteenLineLayout) {
  const NoteData note{"Hi\n", {{"bold", {{"1.0", "1.2"}}}}};
  // Spelled out in full because the layout itself is what is tested: two spaces per level, each
  // position on a line of its own, and no line feed after the last brace.
  const std::string expected =
      "{\n"
      "  \"content\": \"Hi\\n\",\n"
      "  \"formatting\": [\n"
      "    {\n"
      "      \"type\": \"bold\",\n"
      "      \"ranges\": [\n"
      "        [\n"
      "          \"1.0\",\n"
      "          \"1.2\"\n"
      "        ]\n"
      "      ]\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(write_note_json(note), expected);
}

TEST(WriteNoteJson, NoFormattingIsFourLines) {
  // An empty array stays on one line as [], with no line break inside. An empty note still writes
  // both members.
  EXPECT_EQ(write_note_json(NoteData{"Hi\n", {}}),
            "{\n"
            "  \"content\": \"Hi\\n\",\n"
            "  \"formatting\": []\n"
            "}");
  EXPECT_EQ(write_note_json(NoteData{"", {}}),
            "{\n"
            "  \"content\": \"\",\n"
            "  \"formatting\": []\n"
            "}");
}

TEST(WriteNoteJson, SeveralEntriesAndRangesAreSeparatedByCommas) {
  // The two ranges of one entry and the two entries put a comma between neighbours and none after
  // the last, at both levels. The order given is the order written.
  const NoteData note{"Hello world\n",
                      {{"bold", {{"1.0", "1.2"}, {"1.4", "1.5"}}}, {"heading2", {{"1.6", "1.11"}}}}};
  EXPECT_EQ(write_note_json(note),
            "{\n"
            "  \"content\": \"Hello world\\n\",\n"
            "  \"formatting\": [\n"
            "    {\n"
            "      \"type\": \"bold\",\n"
            "      \"ranges\": [\n"
            "        [\n"
            "          \"1.0\",\n"
            "          \"1.2\"\n"
            "        ],\n"
            "        [\n"
            "          \"1.4\",\n"
            "          \"1.5\"\n"
            "        ]\n"
            "      ]\n"
            "    },\n"
            "    {\n"
            "      \"type\": \"heading2\",\n"
            "      \"ranges\": [\n"
            "        [\n"
            "          \"1.6\",\n"
            "          \"1.11\"\n"
            "        ]\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(WriteNoteJson, EntryWithoutRangesWritesAnEmptyArray) {
  // The entry is written although it formats nothing. Reading it back gives no range, so it leaves
  // no trace in a plan.
  EXPECT_EQ(write_note_json(NoteData{"a", {{"bold", {}}}}),
            "{\n"
            "  \"content\": \"a\",\n"
            "  \"formatting\": [\n"
            "    {\n"
            "      \"type\": \"bold\",\n"
            "      \"ranges\": []\n"
            "    }\n"
            "  ]\n"
            "}");
}

TEST(WriteNoteJson, EscapesEverythingOutsideSpaceToTilde) {
  struct Case {
    // Used as the content, as the type and as a start position at once, so one row shows that all
    // three go through the same escaping.
    std::string text;
    std::string escaped;  // as it stands between the quotes in the file
  };
  // DEL is ASCII but lies above the tilde, so it is escaped, while the slash is not. Characters
  // beyond U+FFFF become a surrogate pair: for U+1F600, taking off 0x10000 leaves 0xF600, whose
  // upper ten bits are 0x3D and lower ten 0x200, giving d83d and de00.
  const std::vector<Case> cases = {
      {"\"", R"(\")"},
      {"\\", R"(\\)"},
      {"\n", R"(\n)"},
      {"\r", R"(\r)"},
      {"\t", R"(\t)"},
      {"\b", R"(\b)"},
      {"\f", R"(\f)"},
      {"\x01", R"(\u0001)"},
      {"\x0b", R"(\u000b)"},
      {"\x1b", R"(\u001b)"},
      {"\x1f", R"(\u001f)"},
      {"\x7f", R"(\u007f)"},
      {"\0"s, R"(\u0000)"},
      {"\xC2\x80", R"(\u0080)"},
      {"\xC3\xA9", R"(\u00e9)"},
      {"\xE2\x82\xAC", R"(\u20ac)"},
      {"\xEF\xBF\xBF", R"(\uffff)"},
      {"\xF0\x9F\x98\x80", R"(\ud83d\ude00)"},
      {"\xF4\x8F\xBF\xBF", R"(\udbff\udfff)"},
      {" /~'<>&{}[]$;", R"( /~'<>&{}[]$;)"},
      {"caf\xC3\xA9\n", R"(caf\u00e9\n)"},
  };
  for (const Case& c : cases) {
    const std::string expected = "{\n  \"content\": \"" + c.escaped +
                                 "\",\n  \"formatting\": [\n    {\n      \"type\": \"" + c.escaped +
                                 "\",\n      \"ranges\": [\n        [\n          \"" + c.escaped +
                                 "\",\n          \"1.0\"\n        ]\n      ]\n    }\n  ]\n}";
    EXPECT_EQ(write_note_json(NoteData{c.text, {{c.text, {{c.text, "1.0"}}}}}), expected)
        << ::testing::PrintToString(c.text);
  }
}

TEST(WriteNoteJson, RejectsInvalidUtf8InAnyString) {
  const std::string bad = "a\xFF";
  // Puts the malformed text in the content, in a type, in a start and in an end position. The
  // fourth row has it in a second range, after good ones, so checking the first range alone would
  // not pass.
  const std::vector<NoteData> notes = {
      {bad, {}},
      {"ok", {{bad, {{"1.0", "1.1"}}}}},
      {"ok", {{"bold", {{bad, "1.1"}}}}},
      {"ok", {{"bold", {{"1.0", "1.1"}, {"1.2", bad}}}}},
      {"\xED\xA0\x80", {}},  // an encoded surrogate
  };
  for (const NoteData& note : notes) {
    EXPECT_THROW(write_note_json(note), std::invalid_argument) << ::testing::PrintToString(note.content);
  }
}

// ---------------------------------------------------------------- round trip

/// Returns true if every byte is printable ASCII or a line feed.
bool is_file_ascii(const std::string& bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Stricter than plain ASCII: a tab, a carriage return or DEL fails too, since the writer has
    // to escape them and indents with spaces.
    if (b != '\n' && (b < 0x20 || b > 0x7E)) return false;
  }
  return true;
}

/// Returns a random UTF-8 string that favours the characters a writer is likely to get wrong.
std::string random_text(std::mt19937& rng, std::size_t length) {
  // Picks one of six groups evenly before picking a character in it. A single draw over all of
  // Unicode would hardly ever give a control character or an ASCII one. `length` counts
  // characters, so the result may have up to four times as many bytes.
  std::uniform_int_distribution<int> pick(0, 5);
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t cp = 0;
    switch (pick(rng)) {
      case 0: cp = std::uniform_int_distribution<char32_t>(0, 0x1F)(rng); break;
      case 1: cp = std::uniform_int_distribution<char32_t>(0x20, 0x7F)(rng); break;
      case 2: cp = std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng); break;
      case 3: cp = std::uniform_int_distribution<char32_t>(0x800, 0xD7FF)(rng); break;
      // This group starts at E000 and the one before it ends at D7FF, leaving out the surrogates,
      // which the writer rejects with an exception.
      case 4: cp = std::uniform_int_distribution<char32_t>(0xE000, 0xFFFF)(rng); break;
      default: cp = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng); break;
    }
    s += utf8(cp);
  }
  return s;
}

/// Writes `note`, checks the file is ASCII, reads it back and compares.
void expect_round_trip(const NoteData& note) {
  const std::string file = write_note_json(note);
  ASSERT_TRUE(is_file_ascii(file));
  // The file ends with its closing brace. An added line feed would read back the same, so the
  // comparison further down could not notice it.
  ASSERT_NE(file.back(), '\n');
  const NotePlan plan = read_note_json(file);
  ASSERT_EQ(plan.status, NoteReadStatus::ok) << plan.error;
  EXPECT_EQ(plan.content, note.content);
  // Flattens the entries as a plan does, one row per range with the entry's type repeated. An
  // entry without ranges gives no row on either side.
  std::vector<RangeRow> expected;
  for (const FormatEntry& entry : note.formatting) {
    for (const auto& [start, end] : entry.ranges) expected.emplace_back(entry.type, start, end);
  }
  EXPECT_EQ(rows(plan), expected);
}

TEST(NoteFileRoundTrip, EveryControlCharacterNulAndEmoji) {
  std::string all;
  // Starts at 0, so NUL is the first character. A writer or reader that treated the text as a C
  // string would lose everything after it.
  for (int c = 0; c < 0x20; ++c) all += static_cast<char>(c);
  all += "\x7f\"\\/ \xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\n";
  // The second entry uses the same text as type, start and end: none of them is checked for
  // meaning, and all must survive unchanged.
  expect_round_trip(NoteData{all, {{"bold", {{"1.0", "1.5"}}}, {all, {{all, all}}}}});
  expect_round_trip(NoteData{"", {}});
  expect_round_trip(NoteData{"\0"s, {}});
}

TEST(NoteFileRoundTrip, RandomNotes) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    NoteData note;
    // The length grows from 0 to 597 characters, so the first round is an empty note and later
    // ones are long enough to cross any small buffer.
    note.content = random_text(rng, round * 3);
    const int entries = round % 5;
    for (int e = 0; e < entries; ++e) {
      FormatEntry entry{random_text(rng, e * 2), {}};
      // With r = 0 the end position is empty, as is the type of entry 0, so empty strings are
      // tested in each of these places.
      for (int r = 0; r < round % 4; ++r) entry.ranges.emplace_back(random_text(rng, 3), random_text(rng, r));
      note.formatting.push_back(entry);
    }
    SCOPED_TRACE(round);
    expect_round_trip(note);
  }
}

// The writer is hand-made for speed; the JSON library's own pretty printer
// gives the same layout, so the two must agree byte for byte.
TEST(NoteFileRoundTrip, WriterAgreesWithTheJsonLibrary) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    NoteData note;
    note.content = random_text(rng, round * 2);
    // ordered_json keeps members in the order they are added; the plain json type sorts them and
    // would print "ranges" before "type". Starting from array() matters when nothing is added,
    // because a default value would print as null instead of [].
    nlohmann::ordered_json formatting = nlohmann::ordered_json::array();
    for (int e = 0; e < round % 4; ++e) {
      FormatEntry entry{random_text(rng, e + 1), {}};
      nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
      for (int r = 0; r < (round + e) % 3; ++r) {
        entry.ranges.emplace_back(random_text(rng, 3), random_text(rng, r + 1));
        // The braces hold two strings, which the library takes as an array of two items, the form
        // of a range in the file.
        ranges.push_back({entry.ranges.back().first, entry.ranges.back().second});
      }
      nlohmann::ordered_json item;
      item["type"] = entry.type;
      item["ranges"] = ranges;
      formatting.push_back(item);
      note.formatting.push_back(entry);
    }
    nlohmann::ordered_json root;
    root["content"] = note.content;
    root["formatting"] = formatting;
    SCOPED_TRACE(round);
    // The arguments ask for an indent of two, made of spaces, with everything outside ASCII
    // escaped. Changing one of them would describe a different layout from the writer's.
    ASSERT_EQ(write_note_json(note), root.dump(2, ' ', true));
  }
}

TEST(NoteFileRoundTrip, LargeNote) {
  std::mt19937 rng(7);
  NoteData note;
  // One random paragraph is repeated until the content reaches 10 MiB, which is far quicker than
  // drawing that many characters.
  std::string paragraph = random_text(rng, 1000) + "\n";
  while (note.content.size() < 10u * 1024 * 1024) note.content += paragraph;
  const char* kinds[] = {"bold", "italic", "underline", "overstrike", "heading", "heading2", "heading3"};
  for (int e = 0; e < 1000; ++e) {
    FormatEntry entry{kinds[e % 7], {}};
    for (int r = 0; r < 10; ++r) {
      const std::string line = std::to_string(e * 10 + r + 1);
      entry.ranges.emplace_back(line + ".0", line + ".5");
    }
    note.formatting.push_back(entry);
  }
  expect_round_trip(note);
}

// ---------------------------------------------------------------- fast path

// read_note_json first tries a hand-made reader for the written layout and
// falls back to the general one on anything it does not take. Whatever the
// fast path takes, it must read exactly as the general reader does.

/// Checks that read_note_json and the general reader alone give the same plan,
/// and that the fast path, when it takes the bytes, gives it too.
/// Returns whether the fast path took them.
bool expect_same_as_general(const std::string& bytes) {
  SCOPED_TRACE(::testing::PrintToString(bytes));
  // This result is the yardstick for the other two. The general reader is in turn held to the tree
  // walk through read_note_json, so the comparisons form a chain.
  const NotePlan general = read_note_json_general(bytes);
  const std::optional<NotePlan> fast = read_note_json_fast(bytes);
  // Where the fast path refused, value_or puts the general plan in its place and the second
  // comparison passes trivially. The return value tells the caller which of the two happened.
  for (const NotePlan& plan : {read_note_json(bytes), fast.value_or(general)}) {
    EXPECT_EQ(status_name(plan.status), std::string(status_name(general.status)));
    EXPECT_EQ(plan.content, general.content);
    EXPECT_EQ(rows(plan), rows(general));
    EXPECT_EQ(plan.error, general.error);
  }
  return fast.has_value();
}

/// A note with every escape the writer makes: short ones, \u00XX controls, NUL, DEL, BMP and surrogate pairs.
NoteData note_with_escapes() {
  // NUL is put in first as a counted string and the loop goes on from 1, so each control character
  // appears once.
  std::string all = "\0"s;
  for (int c = 1; c < 0x20; ++c) all += static_cast<char>(c);
  all += "\x7f\"\\/ ~ \xC3\xA9\xE2\x80\x94\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\n";
  // Uses the text as content, type and position, and adds an entry without ranges, so the fast
  // path meets each escape in each kind of string.
  return NoteData{all, {{"bold", {{"1.0", "1.5"}, {"2.0", "end"}}}, {all, {{all, "\0"s}}}, {"italic", {}}}};
}

/// A note whose escapes and characters beyond ASCII stand at every place of the reader's sixteen-byte steps.
NoteData note_with_escapes_at_every_place() {
  NoteData note;
  // Runs of 0 to 33 plain letters go before each of the seven characters. That is more than two
  // steps of sixteen, so the character falls at every place in a step, and also right at its
  // edges.
  for (const char* special : {"\n", "\"", "\\", "\x01", "\x7f", "\xC3\xA9", "\xF0\x9F\x98\x80"})
    for (int run = 0; run <= 33; ++run) note.content += std::string(run, 'a' + run % 26) + special;
  return note;
}

/// A note shaped like the benchmarks' one: long lines, a non-ASCII character now and then, many one-range entries.
NoteData note_with_many_ranges() {
  NoteData note;
  const char* kinds[] = {"bold", "italic", "underline", "overstrike", "heading", "heading2", "heading3"};
  for (int line = 1; line <= 2000; ++line) {
    note.content += std::string(40, 'a' + line % 26) + (line % 8 == 0 ? "\xE2\x80\x94" : "-") + "tail\n";
    note.formatting.push_back({kinds[line % 7], {{std::to_string(line) + ".2", std::to_string(line) + ".9"}}});
  }
  return note;
}

struct FastCase {
  const char* name;
  std::string bytes;
  // False does not mean that the bytes are bad: raw UTF-8 and unknown members are legal and just
  // go to the general reader.
  bool fast;  // whether the fast path is expected to take the bytes
};

/// Returns `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the text just put in. Changing "\n" to "\r\n" would otherwise find
  // its own line feed again and never end. `from` must not be empty, as an empty string is found
  // everywhere.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The cut cases below depend on its opening bytes: the first 8 end inside the name, after "con,
// and the first 20 end after the content's escape, just before its closing quote.
const std::string kWritten = write_note_json(NoteData{"Hi\n", {{"bold", {{"1.0", "1.2"}, {"1.3", "1.4"}}}}});

// Each row fixes whether the fast path takes the bytes, beside the check that the result is the
// same. The line-end replacement in crlf_and_tabs touches the layout alone, since the content's
// line feed is written as a backslash and an n. Rows such as range_holding_the_next_range have
// brackets that could pass a reader looking at strings without checking what stands between them.
const std::vector<FastCase> kFastCases = {
    // What the writer makes.
    {"written_escapes_nul_emoji", write_note_json(note_with_escapes()), true},
    {"written_empty_content", write_note_json(NoteData{"", {}}), true},
    {"written_nul_only", write_note_json(NoteData{"\0"s, {}}), true},
    {"written_empty_type_and_positions", write_note_json(NoteData{"a", {{"", {{"", ""}}}}}), true},
    {"written_entry_without_ranges", write_note_json(NoteData{"a", {{"bold", {}}}}), true},
    {"written_many_ranges", write_note_json(note_with_many_ranges()), true},
    {"written_escapes_at_every_place", write_note_json(note_with_escapes_at_every_place()), true},
    {"written_small", kWritten, true},

    // Layouts the fast path also takes.
    {"compact", R"({"content":"Hi\n","formatting":[{"type":"bold","ranges":[["1.0","1.2"],["1.3","1.4"]]}]})", true},
    {"crlf_and_tabs", replaced(replaced(kWritten, "\n", "\r\n"), "  ", "\t"), true},
    {"space_around_everything", " \n{ \"content\" : \"a\" , \"formatting\" : [ { \"type\" : \"b\" , \"ranges\" : "
                                "[ [ \"1.0\" , \"1.1\" ] ] } ] } \n\t\r",
     true},
    {"formatting_before_content", R"({"formatting": [{"type": "b", "ranges": [["1.0", "1.1"]]}], "content": "x"})",
     true},
    {"ranges_before_type", R"({"content": "x", "formatting": [{"ranges": [["1.0", "1.1"], ["2.0", "2.1"]], "type": "b"}]})",
     true},
    {"empty_object", "{}", true},
    {"missing_content", R"({"formatting": [{"type": "b", "ranges": [["1.0", "1.1"]]}]})", true},
    {"missing_formatting", R"({"content": "x"})", true},
    {"missing_type", R"({"content": "x", "formatting": [{"ranges": [["1.0", "1.1"]]}, {"type": "b", "ranges": []}]})",
     true},
    {"missing_ranges", R"({"content": "x", "formatting": [{"type": "b"}, {}]})", true},
    {"upper_case_hex", R"({"content": "\u00E9\uD83D\uDE00\u00Ff"})", true},
    {"escaped_slash", R"({"content": "a\/b"})", true},
    {"raw_del", "{\"content\": \"a\x7F\"}", true},
    {"quote_after_even_backslashes", R"({"content": "a\\\\", "formatting": [{"type": "\\", "ranges": [["\"", "\\\""]]}]})",
     true},

    // Repeated, unknown or escaped names: left to the general reader.
    {"repeated_content", R"({"content": "a", "content": "b"})", false},
    {"repeated_formatting", R"({"formatting": [{"type": "b"}], "formatting": []})", false},
    {"repeated_type", R"({"formatting": [{"type": "b", "ranges": [["1.0", "1.1"]], "type": "i"}]})", false},
    {"repeated_ranges", R"({"formatting": [{"ranges": [["1.0", "1.1"]], "ranges": [["2.0", "2.1"]]}]})", false},
    {"unknown_member", R"({"content": "a", "version": 3})", false},
    {"unknown_entry_member", R"({"formatting": [{"type": "b", "colour": "red"}]})", false},
    {"escaped_name", R"({"con\u0074ent": "a"})", false},
    {"name_with_escaped_quote", R"({"content\"": "a"})", false},
    {"empty_name", R"({"": "a"})", false},

    // Wrong kinds of value.
    {"content_number", R"({"content": 5})", false},
    {"content_null", R"({"content": null})", false},
    {"content_array", R"({"content": ["a"]})", false},
    {"formatting_object", R"({"content": "a", "formatting": {}})", false},
    {"formatting_null", R"({"content": "a", "formatting": null})", false},
    {"entry_number", R"({"formatting": [{"type": "b", "ranges": [["1.0", "1.1"]]}, 5]})", false},
    {"entry_array", R"({"formatting": [["b"]]})", false},
    {"type_number", R"({"formatting": [{"type": 7, "ranges": [["1.0", "1.1"]]}]})", false},
    {"type_null", R"({"formatting": [{"type": null}]})", false},
    {"ranges_object", R"({"formatting": [{"ranges": {}}]})", false},
    {"range_of_one", R"({"formatting": [{"ranges": [["1.0", "1.1"], ["1.3"]]}]})", false},
    {"range_of_three", R"({"formatting": [{"ranges": [["1.0", "1.1", "1.2"]]}]})", false},
    {"range_empty", R"({"formatting": [{"ranges": [[]]}]})", false},
    {"range_holding_the_next_range", R"({"formatting": [{"ranges": [["1.0", "1.1", ["2.0", "2.1"]]]}]})", false},
    {"range_left_open", R"({"formatting": [{"ranges": [["1.0", "1.1", ["2.0", "2.1"]]}]})", false},
    {"range_a_string", R"({"formatting": [{"ranges": ["1.0"]}]})", false},
    {"position_number", R"({"formatting": [{"ranges": [[1.0, "1.1"]]}]})", false},
    {"position_null", R"({"formatting": [{"ranges": [["1.0", null]]}]})", false},
    {"top_level_array", R"([{"content": "a"}])", false},
    {"top_level_string", R"("a")", false},

    // Not JSON, or not just one value.
    {"empty", "", false},
    {"whitespace_only", " \n", false},
    {"trailing_garbage", kWritten + "x", false},
    {"trailing_object", kWritten + "{}", false},
    {"trailing_nul", kWritten + "\0"s, false},
    {"trailing_comma_in_object", R"({"content": "a",})", false},
    {"trailing_comma_in_formatting", R"({"formatting": [{"type": "b"},]})", false},
    {"trailing_comma_in_entry", R"({"formatting": [{"type": "b",}]})", false},
    {"trailing_comma_in_ranges", R"({"formatting": [{"ranges": [["1.0", "1.1"],]}]})", false},
    {"trailing_comma_in_range", R"({"formatting": [{"ranges": [["1.0", "1.1",]]}]})", false},
    {"missing_colon", R"({"content" "a"})", false},
    {"missing_comma", R"({"content": "a" "formatting": []})", false},
    {"cut_in_content", kWritten.substr(0, 20), false},
    {"cut_in_a_name", kWritten.substr(0, 8), false},
    {"cut_before_last_brace", kWritten.substr(0, kWritten.size() - 1), false},
    {"cut_after_an_escape_backslash", R"({"content": "a\)", false},
    {"cut_in_a_unicode_escape", R"({"content": "a\u00)", false},
    {"byte_order_mark", "\xEF\xBB\xBF" + kWritten, false},
    {"comment", "/* c */" + kWritten, false},
    {"form_feed_as_space", "\f" + kWritten, false},

    // Strings the fast path leaves to the general reader.
    {"invalid_utf8", "{\"content\": \"ab\xFF\"}", false},
    {"raw_utf8", "{\"content\": \"caf\xC3\xA9\"}", false},
    {"raw_control_character", "{\"content\": \"a\tb\"}", false},
    {"raw_newline", "{\"content\": \"a\nb\"}", false},
    {"raw_nul", "{\"content\": \"a\0b\"}"s, false},
    {"unknown_escape", R"({"content": "a\x41"})", false},
    {"escaped_single_quote", R"({"content": "a\'"})", false},
    {"escaped_newline_byte", "{\"content\": \"a\\\nb\"}", false},
    {"non_hex_in_unicode_escape", R"({"content": "\u12G4"})", false},
    {"short_unicode_escape", R"({"content": "\u12"})", false},
    {"lone_high_surrogate", R"({"content": "\ud83d"})", false},
    {"lone_high_surrogate_then_text", R"({"content": "\ud83dabcdef"})", false},
    {"high_surrogate_then_bmp_escape", R"({"content": "\ud83d\u0041"})", false},
    {"high_surrogate_then_high", R"({"content": "\ud83d\ud83d"})", false},
    {"high_surrogate_then_short_escape", R"({"content": "\ud83d\n"})", false},
    {"lone_low_surrogate", R"({"content": "\ude00"})", false},
    {"swapped_surrogates", R"({"content": "\ude00\ud83d"})", false},
    {"bad_escape_in_type", R"({"formatting": [{"type": "\q", "ranges": [["1.0", "1.1"]]}]})", false},
    {"bad_escape_in_position", R"({"formatting": [{"type": "b", "ranges": [["1.0", "\ud800"]]}]})", false},
};

/// Prints a case by its name in test listings.
void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

class ReadNoteJsonFast : public ::testing::TestWithParam<FastCase> {};

TEST_P(ReadNoteJsonFast, ReadsAsTheGeneralReaderDoes) {
  const FastCase& c = GetParam();
  // The helper checks that the plans agree; this line checks the route. If the fast path began to
  // give up on written files, the results would stay right and just this comparison would fail.
  EXPECT_EQ(expect_same_as_general(c.bytes), c.fast);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadNoteJsonFast, ::testing::ValuesIn(kFastCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadNoteJsonFastDifferential, OnEveryFixedReadCase) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    // The return value is dropped on purpose: the table says what a plan must be, not which path
    // makes it.
    expect_same_as_general(c.bytes);
  }
}

TEST(ReadNoteJsonFastDifferential, OnWrittenNotesCutAtEveryByte) {
  const std::string file = write_note_json(note_with_escapes());
  // Leaves out the full length, which is tested after the loop. The closing brace is the file's
  // last byte, so every shorter piece is incomplete and the fast path has to refuse it.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    ASSERT_FALSE(expect_same_as_general(file.substr(0, cut))) << cut;
  }
  EXPECT_TRUE(expect_same_as_general(file));
}

// The fast path takes plain bytes eight at a time: each kind of byte it must stop at (an escape, a
// control character, DEL, bytes outside ASCII) is tried at every place of a step.
TEST(ReadNoteJsonFastDifferential, OddBytesAtEveryPlaceOfAStep) {
  // A doubled backslash gives a JSON escape, a single one the raw byte itself. The list thus has
  // escapes that the fast path may decode beside raw bytes, some legal and some not, that it may
  // have to leave.
  const std::string pieces[] = {"\\n", "\\u00e9", "\\\"", "\\\\", "\x01", "\x1f", "\x7f", "\x80", "\xc3\xa9", "\xff", "\t"};
  for (const std::string& piece : pieces) {
    for (std::size_t at = 0; at <= 17; ++at) {
      // The plain letters always add up to 17, so the piece moves from the front to the end while
      // at least two full steps of eight stay around it. For at = 3 there are three letters before
      // it and fourteen after.
      std::string content = std::string(at, 'a') + piece + std::string(17 - at, 'Z');
      SCOPED_TRACE(content);
      expect_same_as_general("{\"content\": \"" + content + "\", \"formatting\": []}");
    }
  }
}

/// Returns `bytes` with one random edit aimed at what the fast path judges:
/// punctuation, escapes, spacing, bytes outside ASCII, lines repeated, dropped or swapped.
std::string mutated(std::mt19937& rng, std::string bytes) {
  auto pick = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  // The trailing '\0' is added as a character because one at the end of the literal would be easy
  // to miss; the s suffix makes the sum a std::string.
  static const std::string kBytes = "\"\\u/bfnrtx0123456789abcdefABCDEFdD[]{},: \n\t\r\x7f\x80\xff\x01"s + '\0';
  static const char* kPieces[] = {"\\u",      "\\ud83d", "\\ude00", "\\u0000", "\\\\", "\\\"",  ",",
                                  "\"type\"", "\"ranges\": []", "\"content\"", "[]", "{}", "null", "1"};
  if (bytes.empty()) return bytes;
  const std::size_t at = pick(bytes.size());
  // Values 0 to 4 edit bytes in place and return. The other three of eight fall through to the
  // line edits below.
  switch (pick(8)) {
    case 0: return bytes.substr(0, at);
    case 1: bytes[at] = kBytes[pick(kBytes.size())]; return bytes;
    // Drops one to three bytes; erase stops at the end of the string if fewer are left.
    case 2: return bytes.erase(at, 1 + pick(3));
    case 3: return bytes.insert(at, 1, kBytes[pick(kBytes.size())]);
    case 4: return bytes.insert(at, kPieces[pick(std::size(kPieces))]);
    default: break;
  }
  // Line edits keep the layout's look while changing its structure.
  std::vector<std::string> lines;
  for (std::size_t from = 0;;) {
    const std::size_t newline = bytes.find('\n', from);
    // On the last line `newline` is npos, and the huge count this gives is clipped to the end of
    // the string. The loop therefore adds at least one line, even for text without a line feed,
    // which pick below relies on.
    lines.push_back(bytes.substr(from, newline - from));
    if (newline == std::string::npos) break;
    from = newline + 1;
  }
  const std::size_t a = pick(lines.size());
  const std::size_t b = pick(lines.size());
  switch (pick(3)) {
    // Puts a copy of line b before line a, which gives repeated members, doubled brackets or
    // missing commas. When a and b are equal, the swap further down changes nothing and the text
    // stays valid.
    case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(a), lines[b]); break;
    case 1: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(a)); break;
    default: std::swap(lines[a], lines[b]); break;
  }
  std::string out;
  // Line feeds go between lines and not after the last, so an edit does not by itself add one at
  // the end.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "\n" : "") + lines[i];
  return out;
}

TEST(ReadNoteJsonFastDifferential, OnMutatedWrittenNotes) {
  std::mt19937 rng(20250101);
  std::size_t taken = 0;
  std::size_t left = 0;
  for (int round = 0; round < 3000; ++round) {
    NoteData note;
    // Short strings keep the share of structure in the file high, so random edits often hit names
    // and brackets and not just text.
    note.content = random_text(rng, round % 12);
    for (int e = 0; e < round % 4; ++e) {
      FormatEntry entry{random_text(rng, e % 3), {}};
      for (int r = 0; r < (round + e) % 3; ++r) entry.ranges.emplace_back(random_text(rng, r), random_text(rng, 2));
      note.formatting.push_back(entry);
    }
    std::string bytes = write_note_json(note);
    SCOPED_TRACE(round);
    // One to three edits per round. Some leave a file that the fast path still takes, such as a
    // changed letter in a string, and others send it to the general reader.
    for (int edits = round % 3 + 1; edits > 0; --edits) bytes = mutated(rng, bytes);
    (expect_same_as_general(bytes) ? taken : left) += 1;
    // Stops at the first round with a difference, so the log shows one input and not thousands.
    ASSERT_FALSE(::testing::Test::HasFailure());
  }
  // Both paths must have been exercised for the comparison to mean anything.
  EXPECT_GT(taken, 100u);
  // Without these two checks the test could pass with one route hardly used, for instance if an
  // edit made nearly all files invalid.
  EXPECT_GT(left, 100u);
}

// ---------------------------------------------------------------- tag names

TEST(FormatTagName, JoinsTypeAndPositionsWithUnderscores) {
  struct Case {
    std::string type, start, end, name;
  };
  // Dots in the two positions turn into underscores, one for one, so "4..5" gives "4__5". The type
  // goes in unchanged, with its dots, spaces and brackets. With all three parts empty, just the
  // prefix and the two joining underscores remain, which is "format___".
  const std::vector<Case> cases = {
      {"bold", "1.0", "1.5", "format_bold_1_0_1_5"},
      {"heading2", "10.12", "11.0", "format_heading2_10_12_11_0"},
      {"bold_x", "1.0", "1.2", "format_bold_x_1_0_1_2"},
      {"a.b", "1.2.3", "4..5", "format_a.b_1_2_3_4__5"},  // the type keeps its dots
      {"[exec x]", "1.0", "1.1", "format_[exec x]_1_0_1_1"},
      {"", "", "", "format___"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_tag_name(c.type, c.start, c.end), c.name);
}

}  // namespace
}  // namespace core
