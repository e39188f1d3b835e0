/*
 * Checks where the note's data directory is placed and how it is made ready. The path tests pass
 * in a made-up environment, so the platform rules run on any host without reading its real
 * variables. The directory tests work on the real disk instead, each in a fresh temporary
 * directory that is removed afterwards.
 */
#include "storage/data_dir.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using storage::Platform;

// The returned lookup and its copies share one map, so a pointer from c_str() stays valid while
// any copy lives. A missing name gives nullptr but an empty value gives "", which lets a case tell
// unset from empty.
storage::EnvLookup env_of(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto found = shared->find(name);
    return found == shared->end() ? nullptr : found->second.c_str();
  };
}

TEST(DataDir, FollowsEachPlatformsConvention) {
  struct Case {
    Platform platform;
    // An XDG_DATA_HOME that is relative or empty counts as unset: "relative/dir" with
    // HOME=/home/ann still gives /home/ann/.local/share/Pennywren.
    std::map<std::string, std::string> env;
    std::string expected;
  } cases[] = {
      {Platform::linux_desktop, {{"HOME", "/home/ann"}}, "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}}, "/data/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative/dir"}},
       "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, "/home/ann/.local/share/Pennywren"},
      {Platform::macos, {{"HOME", "/Users/ann"}}, "/Users/ann/Library/Application Support/Pennywren"},
      {Platform::windows, {{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}},
       "C:\\Users\\ann\\AppData\\Local\\Brackenfold\\Pennywren"},
  };
  for (const Case& c : cases) EXPECT_EQ(storage::user_data_dir(c.platform, env_of(c.env)), c.expected);
}

TEST(DataDir, NoHomeIsAnError) {
  EXPECT_THROW(storage::user_data_dir(Platform::linux_desktop, env_of({})), std::runtime_error);
  // HOME is no substitute for LOCALAPPDATA on Windows.
  EXPECT_THROW(storage::user_data_dir(Platform::windows, env_of({{"HOME", "/x"}})), std::runtime_error);
}

struct PrepareTest : ::testing::Test {
  fs::path base;
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so the template must be a writable string.
    std::string name = fs::temp_directory_path() / "pennywren-dir-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    base = name;
  }
  void TearDown() override { fs::remove_all(base); }
};

TEST_F(PrepareTest, CreatesMissingParentsAndKeepsAnExistingDirectory) {
  fs::path dir = base / "a" / "b" / "Pennywren";
  storage::DataPaths paths = storage::prepare_data_dir(storage::real_disk(), dir.string());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(paths.filepath, (dir / "notes.json").string());
  EXPECT_EQ(paths.settings_path, (dir / "settings.json").string());
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // second call.
  std::ofstream(dir / "notes.json") << "kept";
  storage::prepare_data_dir(storage::real_disk(), dir.string());
  EXPECT_TRUE(fs::exists(dir / "notes.json"));
}

TEST_F(PrepareTest, APlainFileInThePlaceOfTheDirectoryIsAnError) {
  std::ofstream(base / "Pennywren") << "not a directory";
  EXPECT_THROW(storage::prepare_data_dir(storage::real_disk(), (base / "Pennywren").string()), std::runtime_error);
  // Here a parent is the plain file, so the directory below it cannot be created.
  std::ofstream(base / "parent") << "file";
  EXPECT_THROW(storage::prepare_data_dir(storage::real_disk(), (base / "parent" / "Pennywren").string()),
               std::runtime_error);
}

}  // namespace
