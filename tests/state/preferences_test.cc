// The preferences' owner: what a bad file does at start-up, and saving on each change.
#include "state/preferences.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/console.h"
#include "core/failing_disk.h"

namespace {

// Gives each test a fresh directory, a file path inside it and a record of the console lines
// printed. Tests put bytes at `path` directly, run a keeper over `disk`, then compare `lines`, the
// keeper's values and the file's bytes.
struct PreferencesKeeperTest : ::testing::Test {
  std::string dir;
  std::string path;
  std::vector<std::string> lines;
  FailingDisk disk;

  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so `base` must be a writable string and holds the
    // real directory name afterwards.
    std::string base = std::filesystem::temp_directory_path() / "pennywren-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    path = dir + "/Pennywren/preferences.json";
    std::filesystem::create_directories(dir + "/Pennywren");
    // The sink holds a pointer to this fixture, so TearDown has to replace it before the object
    // goes away.
    core::set_sink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override {
    core::set_sink({});
    // With an error code passed in, remove_all reports a failed clean-up there instead of throwing
    // out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // keeper loads it.
  void write(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
};

TEST_F(PreferencesKeeperTest, ABadFileGivesTheDefaultsAndOneLine) {
  struct Case {
    const char* what;
    std::function<void(PreferencesKeeperTest&)> prepare;
  };
  const Case cases[] = {
      {"not JSON", [](PreferencesKeeperTest& t) { t.write("{\"spelling\": fal"); }},
      {"not an object", [](PreferencesKeeperTest& t) { t.write("[true]"); }},
      {"a wrong type", [](PreferencesKeeperTest& t) { t.write("{\"spelling\": \"yes\"}"); }},
      {"a directory", [](PreferencesKeeperTest& t) { std::filesystem::create_directory(t.path); }},
      // A FIFO with no writer would block a plain open for reading forever.
      {"a FIFO", [](PreferencesKeeperTest& t) { ASSERT_EQ(mkfifo(t.path.c_str(), 0600), 0); }},
      {"huge",
       [](PreferencesKeeperTest& t) {
         // The padding alone is MAX_PREFERENCES_BYTES long, so the JSON around it takes the file
         // over that size. The text is otherwise valid, which leaves size as the reason for
         // refusing it.
         t.write("{\"spelling\": true, \"pad\": \"" + std::string(app::MAX_PREFERENCES_BYTES, 'x') + "\"}");
       }},
      {"unreadable",
       [](PreferencesKeeperTest& t) {
         // The content is good and would set spelling, so only the injected read error can lead to
         // the defaults.
         t.write("{\"spelling\": true}");
         t.disk.fail_at = DiskStep::read_file;
         t.disk.error = core::system_error(EACCES);
       }},
  };
  for (const Case& c : cases) {
    // An earlier case may have left a directory or a FIFO here, not just a file; remove_all clears
    // each kind, and mkfifo would fail on an existing path.
    std::filesystem::remove_all(path);
    disk.fail_at = DiskStep::none;
    c.prepare(*this);
    // Dropping the earlier cases' lines makes the count below cover this load alone.
    lines.clear();
    app::PreferencesKeeper keeper(disk, path);
    keeper.load();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_TRUE(lines[0].starts_with("Error loading preferences: ")) << c.what << ": " << lines[0];
    EXPECT_NE(lines[0].find(path), std::string::npos) << c.what << ": " << lines[0];
    EXPECT_FALSE(keeper.get().spelling_set) << c.what;
    EXPECT_TRUE(keeper.get().languages.empty()) << c.what;
    EXPECT_FALSE(keeper.get().zoom_percent) << c.what;
  }
}

TEST_F(PreferencesKeeperTest, AMissingFileGivesTheDefaultsSilently) {
  app::PreferencesKeeper keeper(disk, path);
  keeper.load();
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(keeper.get().spelling_set);
  EXPECT_FALSE(std::filesystem::exists(path));  // nothing is written until something changes
}

TEST_F(PreferencesKeeperTest, AChangeIsSavedAtOnceAndUnknownMembersSurvive) {
  // "later" stands for a member this program does not know; its nested array checks that the whole
  // value is carried through a save, not just the name.
  write(R"({"spelling": true, "languages": ["en_US"], "zoom_percent": 120, "later": {"keep": [1, 2]}})");
  app::PreferencesKeeper keeper(disk, path);
  keeper.load();
  ASSERT_TRUE(lines.empty());
  EXPECT_TRUE(keeper.get().spelling_on);
  EXPECT_EQ(keeper.get().languages, std::vector<std::string>{"en_US"});
  EXPECT_EQ(keeper.get().zoom_percent, 120);
  EXPECT_TRUE(keeper.change([](core::Preferences& prefs) {
    prefs.spelling_on = false;
    prefs.languages = {"en_GB", "de"};
  }));
  EXPECT_TRUE(lines.empty());
  // The saved file is compared as parsed JSON, so the order of members and the spacing do not
  // matter here.
  nlohmann::json saved = nlohmann::json::parse(read());
  EXPECT_EQ(saved["later"], nlohmann::json::parse(R"({"keep": [1, 2]})"));
  EXPECT_EQ(saved["spelling"], false);
  EXPECT_EQ(saved["languages"], nlohmann::json::array({"en_GB", "de"}));
  // The change did not touch the zoom, yet it must be written back with the rest.
  EXPECT_EQ(saved["zoom_percent"], 120);
  // What was saved loads back.
  app::PreferencesKeeper again(disk, path);
  // A second keeper has only the file to go by, so these values cannot come from the first one's
  // memory.
  again.load();
  EXPECT_EQ(again.get().languages, (std::vector<std::string>{"en_GB", "de"}));
  EXPECT_FALSE(again.get().spelling_on);
}

TEST_F(PreferencesKeeperTest, AFailedSavePrintsItsLineAndKeepsTheChangeForTheNext) {
  write(R"({"spelling": true})");
  app::PreferencesKeeper keeper(disk, path);
  keeper.load();
  // The old file must survive a failure at each of these steps, up to and including the rename
  // that would replace it.
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::rename}) {
    disk.fail_at = step;
    lines.clear();
    EXPECT_FALSE(keeper.change([](core::Preferences& prefs) { prefs.languages = {"de"}; }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Error saving preferences: ")) << lines[0];
    EXPECT_EQ(read(), R"({"spelling": true})");  // the file on disk stays whole
  }
  disk.fail_at = DiskStep::none;
  lines.clear();
  // This change touches spelling only. The "de" expected in the file below can therefore come only
  // from the failed changes, which the keeper still held in memory.
  EXPECT_TRUE(keeper.change([](core::Preferences& prefs) { prefs.spelling_on = false; }));
  EXPECT_TRUE(lines.empty());
  nlohmann::json saved = nlohmann::json::parse(read());
  EXPECT_EQ(saved["languages"], nlohmann::json::array({"de"}));
  EXPECT_EQ(saved["spelling"], false);
}

}  // namespace
