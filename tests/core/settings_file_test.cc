/*
 * Checks the trip of a theme name into a one-line JSON object and back out of it. The writing
 * tests fix the exact bytes for names that need escaping and expect std::invalid_argument for
 * names that are not UTF-8. The round-trip test feeds the writer's output straight to the reader.
 * The reading test hands the reader bytes of many kinds and checks its three results together: the
 * returned success flag, the SettingsRead it fills and the error text.
 */
#include "core/settings_file.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/byte_order_mark.h"


namespace {

using core::read_settings_json;
using core::write_settings_json;

TEST(WriteSettingsJson, WritesOneAsciiLineWithTheNameEscaped) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The expected text is pure ASCII, so characters above it become UTF-16 escapes. U+1F600 less
  // 0x10000 is 0xF600, whose upper ten bits 0x3D give d83d and lower ten bits 0x200 give de00.
  // Names holding a NUL carry an explicit length, since the plain constructor would stop at it.
  const Case cases[] = {
      {"dark", R"({"theme": "dark"})"},
      {"Pennywren", R"({"theme": "Pennywren"})"},
      {"", R"({"theme": ""})"},
      {"[exec rm -rf ~]", R"({"theme": "[exec rm -rf ~]"})"},
      {"$x {y} ;", R"({"theme": "$x {y} ;"})"},
      {R"(a"b\c)", R"({"theme": "a\"b\\c"})"},
      {"a/b", R"({"theme": "a/b"})"},
      {"\xC3\xA9", R"({"theme": "\u00e9"})"},                      // é
      {"\xE2\x82\xAC", R"({"theme": "\u20ac"})"},                  // €
      {"\xF0\x9F\x98\x80", R"({"theme": "\ud83d\ude00"})"},        // U+1F600, a surrogate pair
      {"\n\r\t\b\f", R"({"theme": "\n\r\t\b\f"})"},
      {std::string("\x01\x1F\x7F", 3), R"({"theme": "\u0001\u001f\u007f"})"},
      {std::string("a\0b", 3), R"({"theme": "a\u0000b"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(write_settings_json(c.name), c.expected) << c.expected;
}

TEST(WriteSettingsJson, RejectsNamesThatAreNotUtf8) {
  // In order: a byte UTF-8 has no use for, a two-byte sequence cut short, an overlong slash, the
  // encoded surrogate U+D800 and a lone continuation byte.
  const std::string bad[] = {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\x80"};
  for (const std::string& name : bad)
    EXPECT_THROW(write_settings_json(name), std::invalid_argument);
}

TEST(WriteSettingsJson, ReadsBackHostileNames) {
  std::vector<std::string> names = {"[exec rm -rf ~]", R"(a"b\c)", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                    "\n\t", " dark ", "Pennywren", "mutedearth"};
  for (const std::string& name : names) {
    core::SettingsRead read;
    core::Error err;
    EXPECT_TRUE(read_settings_json(write_settings_json(name), &read, &err)) << err.text;
    EXPECT_TRUE(read.has_theme);
    EXPECT_EQ(read.theme, std::optional<std::string>(name));
  }
}

TEST(ReadSettingsJson, AcceptsAnyObjectAndFailsOnAnythingElse) {
  const std::string bom(core::BYTE_ORDER_MARK);
  struct Case {
    const char* what;
    std::string bytes;
    bool failed;
    bool has_theme;
    // Empty with has_theme true means the key is there but its value is not a string, as with 5 or
    // null; empty with has_theme false means no such key at the top level, or a failed read.
    std::optional<std::string> theme;
    std::string error_part;  // part of the error text, when failed
  };
  const Case cases[] = {
      {"as written", R"({"theme": "dark"})", false, true, "dark", ""},
      {"empty object", "{}", false, false, std::nullopt, ""},
      {"number", R"({"theme": 5})", false, true, std::nullopt, ""},
      {"null", R"({"theme": null})", false, true, std::nullopt, ""},
      {"object value", R"({"theme": {"name": "dark"}})", false, true, std::nullopt, ""},
      {"other case of key", R"({"Theme": "dark"})", false, false, std::nullopt, ""},
      {"extra members", R"({"size": 3, "theme": "light", "list": [1, {"theme": "x"}]})", false,
       true, "light", ""},
      {"name kept as stored", R"({"theme": " Dark "})", false, true, " Dark ", ""},
      {"escaped name", R"({"theme": "\u00e9\ud83d\ude00"})", false, true,
       "\xC3\xA9\xF0\x9F\x98\x80", ""},
      {"raw UTF-8 name", "{\"theme\": \"\xC3\xA9\"}", false, true, "\xC3\xA9", ""},
      {"pretty-printed", "{\n  \"other\": true,\n  \"theme\"  :\n\t\"green\"\r\n}\n", false, true,
       "green", ""},
      {"array", R"(["theme", "dark"])", true, false, std::nullopt, "does not hold a JSON object"},
      {"string", R"("dark")", true, false, std::nullopt, "does not hold a JSON object"},
      {"null document", "null", true, false, std::nullopt, "does not hold a JSON object"},
      {"unclosed", R"({"theme": "dark")", true, false, std::nullopt, ""},
      {"trailing text", R"({"theme": "dark"} x)", true, false, std::nullopt, ""},
      {"two objects", R"({"theme": "dark"}{})", true, false, std::nullopt, ""},
      {"not JSON", "theme = dark", true, false, std::nullopt, ""},
      {"empty", "", true, false, std::nullopt, ""},
      {"blanks only", " \n", true, false, std::nullopt, ""},
      {"byte-order mark", bom + R"({"theme": "dark"})", true, false, std::nullopt,
       "byte-order mark"},
      {"invalid UTF-8 in name", "{\"theme\": \"\xFF\"}", true, false, std::nullopt, "UTF-8"},
      {"surrogate bytes in name", "{\"theme\": \"\xED\xA0\x80\"}", true, false, std::nullopt,
       "UTF-8"},
      {"NUL byte", std::string("{\"theme\": \"d") + '\0' + "\"}", true, false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::SettingsRead read;
    read.has_theme = true;  // a failed read leaves nothing of what was there
    read.theme = "stale";
    core::Error err;
    // Starts false so that a throw, which EXPECT_NO_THROW reports, also counts as a failed read
    // below.
    bool ok = false;
    EXPECT_NO_THROW(ok = read_settings_json(c.bytes, &read, &err));
    EXPECT_EQ(!ok, c.failed) << err.text;
    EXPECT_EQ(read.has_theme, c.has_theme);
    EXPECT_EQ(read.theme, c.theme);
    if (c.failed) {
      EXPECT_FALSE(err.text.empty());
      // An empty error_part is found at position 0 of whatever text there is, so such cases ask
      // only for some message; the line above makes sure there is one.
      EXPECT_NE(err.text.find(c.error_part), std::string::npos) << err.text;
    } else {
      EXPECT_EQ(err.text, "");
    }
  }
}

}  // namespace
