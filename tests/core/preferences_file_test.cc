/*
 * Checks where preferences live, how their JSON is parsed and written, and how they are kept on
 * disk. The first tests work on strings and a made-up environment; the later ones go through
 * real_disk() inside a temporary directory that the fixture creates and removes. Reading and
 * writing are also tested as a pair: written bytes are read back, and members the reader does not
 * know must survive the trip. A failed read has to give an error text and put the choices back to
 * their defaults, whatever the caller's object held before.
 */
#include "core/preferences_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/byte_order_mark.h"

namespace {

using core::Platform;
using core::Preferences;

// The environment and the account's home directory are passed in as callables, so each platform's
// rule can run on any host. On Linux a relative value is passed over: XDG_CONFIG_HOME "rel" with
// HOME "/home/u" gives "/home/u/.config/Pennywren", and a relative HOME falls back to the
// account's directory.
TEST(UserConfigDir, FollowsEachPlatformsConvention) {
  struct Case {
    Platform platform;
    std::map<std::string, std::string> env;
    std::optional<std::string> account;
    bool ok;
    std::string dir;
  };
  // The macOS row sets XDG_CONFIG_HOME to show that it has no effect there, and the last row shows
  // that HOME does not stand in for a missing APPDATA on Windows.
  const Case cases[] = {
      {Platform::linux_desktop, {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}}, std::nullopt, true,
       "/x/cfg/Pennywren"},
      {Platform::linux_desktop, {{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}}, std::nullopt, true,
       "/home/u/.config/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/u"}}, std::nullopt, true, "/home/u/.config/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "rel"}}, "/home/acct", true, "/home/acct/.config/Pennywren"},
      {Platform::linux_desktop, {}, std::nullopt, false, ""},
      {Platform::macos, {{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/Users/u"}}, std::nullopt, true,
       "/Users/u/Library/Preferences/Pennywren"},
      {Platform::windows, {{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}}, std::nullopt, true,
       "C:\\Users\\u\\AppData\\Roaming\\Brackenfold\\Pennywren"},
      {Platform::windows, {{"HOME", "/home/u"}}, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    // Like getenv, gives a null pointer for an unset variable. The pointer otherwise returned
    // points into the case's own map, which outlives the call.
    const auto env = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    std::string dir, err;
    EXPECT_EQ(core::user_config_dir(c.platform, env, [&] { return c.account; }, &dir, &err), c.ok) << c.dir;
    if (c.ok) EXPECT_EQ(dir, c.dir);
    else EXPECT_NE(err.find("configuration directory"), std::string::npos) << err;
  }
}

// One bad member fails the whole read, even for members that were good: a true spelling beside a
// languages list holding 5 still comes back off and unset. Unknown members are kept when only a
// value is wrong, so the row with "k" fails and still yields {"k":1}, while text that does not
// parse yields {}.
TEST(ReadPreferencesJson, ReadsChoicesAndFailsToDefaults) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    bool spelling_on;
    // Tells an explicit false from a missing member, since spelling_on is false in both cases.
    bool spelling_set;
    std::vector<std::string> languages;
    // Empty when the file names no zoom and when its value is refused. 99999999999 is a whole
    // number but does not fit a 32-bit int.
    std::optional<int> zoom;
    std::string unknown;  // the unknown members, dumped
    std::string error_part;
  };
  // The mark is refused, not skipped, although the "{}" after it would parse on its own.
  const std::string bom(core::BYTE_ORDER_MARK);
  const Case cases[] = {
      {"empty object", "{}", true, false, false, {}, std::nullopt, "{}", ""},
      {"all set", R"({"spelling": true, "languages": ["en_GB", "de_DE"], "zoom_percent": 125})", true, true,
       true, {"en_GB", "de_DE"}, 125, "{}", ""},
      {"spelling off is a choice", R"({"spelling": false})", true, false, true, {}, std::nullopt, "{}", ""},
      {"unknown kept", R"({"theme2": {"a": [1]}, "zoom_percent": 90})", true, false, false, {}, 90,
       R"({"theme2":{"a":[1]}})", ""},
      {"not JSON", "{", false, false, false, {}, std::nullopt, "{}", "parse"},
      {"empty", "", false, false, false, {}, std::nullopt, "{}", "parse"},
      {"not an object", "[1]", false, false, false, {}, std::nullopt, "{}", "object"},
      {"byte-order mark", bom + "{}", false, false, false, {}, std::nullopt, "{}", "byte-order mark"},
      {"not UTF-8", "{\"x\": \"\xFF\"}", false, false, false, {}, std::nullopt, "{}", "UTF-8"},
      {"spelling a string", R"({"spelling": "yes", "k": 1})", false, false, false, {}, std::nullopt,
       R"({"k":1})", "spelling"},
      {"languages a string", R"({"languages": "en"})", false, false, false, {}, std::nullopt, "{}",
       "languages"},
      {"a language a number", R"({"spelling": true, "languages": ["en", 5]})", false, false, false, {},
       std::nullopt, "{}", "languages"},
      {"zoom a fraction", R"({"zoom_percent": 1.5})", false, false, false, {}, std::nullopt, "{}", "zoom"},
      {"zoom a string", R"({"zoom_percent": "100"})", false, false, false, {}, std::nullopt, "{}", "zoom"},
      {"zoom zero", R"({"zoom_percent": 0})", false, false, false, {}, std::nullopt, "{}", "zoom"},
      {"zoom huge", R"({"zoom_percent": 99999999999})", false, false, false, {}, std::nullopt, "{}", "zoom"},
  };
  for (const Case& c : cases) {
    Preferences prefs;
    prefs.spelling_on = true;  // what was there before must not leak through
    prefs.zoom_percent = 50;
    core::Error err;
    EXPECT_EQ(core::read_preferences_json(c.bytes, &prefs, &err), c.ok) << c.what;
    EXPECT_EQ(prefs.spelling_on, c.spelling_on) << c.what;
    EXPECT_EQ(prefs.spelling_set, c.spelling_set) << c.what;
    EXPECT_EQ(prefs.languages, c.languages) << c.what;
    EXPECT_EQ(prefs.zoom_percent, c.zoom) << c.what;
    // dump() without an indent gives compact text, so the expected strings have no spaces even
    // where the input does.
    EXPECT_EQ(prefs.unknown.dump(), c.unknown) << c.what;
    if (c.ok) EXPECT_TRUE(err.text.empty()) << c.what;
    else EXPECT_NE(err.text.find(c.error_part), std::string::npos) << c.what << ": " << err.text;
  }
}

TEST(WritePreferencesJson, WritesChoicesAndKeepsUnknownMembers) {
  Preferences prefs;
  prefs.spelling_on = true;
  prefs.spelling_set = true;
  // languages_set is not touched here: a list with entries is written without it.
  prefs.languages = {"en_GB", "fr_FR-\xC3\xA9"};
  prefs.zoom_percent = 150;
  // The unknown zoom_percent of 3 clashes with a known member. The real choice, 150, must win, and
  // the name must appear once in the output.
  prefs.unknown = nlohmann::json{{"newer", {{"choice", "[exec x]"}}}, {"zoom_percent", 3}};
  const std::string bytes = core::write_preferences_json(prefs);
  EXPECT_EQ(bytes,
            "{\n  \"languages\": [\n    \"en_GB\",\n    \"fr_FR-\\u00e9\"\n  ],\n  \"newer\": {\n"
            "    \"choice\": \"[exec x]\"\n  },\n  \"spelling\": true,\n  \"zoom_percent\": 150\n}\n");
  Preferences again;
  core::Error err;
  ASSERT_TRUE(core::read_preferences_json(bytes, &again, &err)) << err.text;
  EXPECT_EQ(again.languages, prefs.languages);
  EXPECT_EQ(again.zoom_percent, prefs.zoom_percent);
  EXPECT_TRUE(again.spelling_on && again.spelling_set);
  EXPECT_EQ(again.unknown, (nlohmann::json{{"newer", {{"choice", "[exec x]"}}}}));

  EXPECT_EQ(core::write_preferences_json(Preferences{}), "{}\n");  // nothing chosen, nothing written
  // Choosing no language at all is a choice too, kept as such.
  Preferences none;
  // Needed because an empty list alone counts as no choice, as the default object above shows by
  // writing only "{}".
  none.languages_set = true;
  const std::string none_bytes = core::write_preferences_json(none);
  EXPECT_EQ(none_bytes, "{\n  \"languages\": []\n}\n");
  Preferences none_again;
  ASSERT_TRUE(core::read_preferences_json(none_bytes, &none_again, &err)) << err.text;
  EXPECT_TRUE(none_again.languages_set);
  EXPECT_TRUE(none_again.languages.empty());
  Preferences bad;
  // The byte FF cannot occur in UTF-8, so the writer throws instead of producing text that the
  // reader would refuse.
  bad.languages = {"\xFF"};
  EXPECT_THROW(core::write_preferences_json(bad), std::invalid_argument);
}

class PreferencesFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array, and root_ is
    // copied from it only afterwards.
    char pattern[] = "/tmp/pw-prefs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string root_;
};

/// A size limit no preferences file of these tests comes near.
constexpr std::int64_t ANY_SIZE = std::int64_t{1} << 20;

TEST_F(PreferencesFileOnDisk, SavesIntoANewPrivateDirectoryAndLoadsBack) {
  const std::string path = root_ + "/cfg/Pennywren/preferences.json";
  core::Preferences prefs;
  core::Error err;
  ASSERT_TRUE(core::load_preferences(core::real_disk(), path, ANY_SIZE, &prefs, &err)) << err.text;  // missing: defaults
  EXPECT_FALSE(prefs.spelling_set);
  prefs.zoom_percent = 110;
  prefs.unknown = nlohmann::json{{"later", 1}};
  ASSERT_TRUE(core::save_preferences(core::real_disk(), path, prefs, &err)) << err.text;
  struct stat info;
  ASSERT_EQ(::stat((root_ + "/cfg/Pennywren").c_str(), &info), 0);
  // The mask drops the file-type bits. 0700 leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  core::Preferences loaded;
  ASSERT_TRUE(core::load_preferences(core::real_disk(), path, ANY_SIZE, &loaded, &err)) << err.text;
  EXPECT_EQ(loaded.zoom_percent, 110);
  EXPECT_EQ(loaded.unknown, (nlohmann::json{{"later", 1}}));
}

// The three bad paths are a JSON array, a FIFO and a directory. An ordinary blocking open of a
// FIFO with no writer waits without end, so a load that did not guard against it would hang here.
TEST_F(PreferencesFileOnDisk, LoadFailsWithThePathOnBadFilesAndFifos) {
  const std::string bad = root_ + "/bad.json";
  std::ofstream(bad) << "[]";
  const std::string fifo = root_ + "/fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {bad, fifo, root_}) {
    core::Preferences prefs;
    prefs.zoom_percent = 5;
    core::Error err;
    EXPECT_FALSE(core::load_preferences(core::real_disk(), path, ANY_SIZE, &prefs, &err)) << path;
    EXPECT_NE(err.text.find(path), std::string::npos) << err.text;
    EXPECT_FALSE(prefs.zoom_percent) << path;
  }
  // A file over the limit is not read.
  const std::string long_file = root_ + "/long.json";
  // These 13 bytes are valid JSON, so with a limit of 8 only the size can make the load fail.
  std::ofstream(long_file) << "{\"zoom\": 110}";
  core::Preferences prefs;
  core::Error err;
  EXPECT_FALSE(core::load_preferences(core::real_disk(), long_file, 8, &prefs, &err));
  EXPECT_EQ(err.text, core::with_path("the file is larger than 8 bytes", long_file));
  EXPECT_EQ(err.code, EFBIG);
}

TEST_F(PreferencesFileOnDisk, SaveFailsWhenTheDirectoryCannotBeMade) {
  // A regular file stands where a parent directory is needed. This fails for root too, which a
  // test based on permissions would not.
  const std::string blocker = root_ + "/file";
  std::ofstream(blocker) << "x";
  core::Error err;
  EXPECT_FALSE(core::save_preferences(core::real_disk(), blocker + "/Pennywren/preferences.json",
                                      core::Preferences{}, &err));
  EXPECT_FALSE(err.text.empty());
}

}  // namespace
