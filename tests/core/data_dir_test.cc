#include "core/data_dir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/forwarding_disk.h"

namespace {

namespace fs = std::filesystem;
using core::Platform;

core::EnvLookup env_of(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto found = shared->find(name);
    return found == shared->end() ? nullptr : found->second.c_str();
  };
}

core::HomeLookup home_of(std::optional<std::string> home) {
  return [home] { return home; };
}

TEST(DataDir, FollowsEachPlatformsConvention) {
  struct Case {
    Platform platform;
    std::map<std::string, std::string> env;
    std::optional<std::string> account_home;
    std::string expected;
  } cases[] = {
      {Platform::linux_desktop, {{"HOME", "/home/ann"}}, "/home/acct", "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}}, std::nullopt,
       "/data/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative/dir"}}, std::nullopt,
       "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, std::nullopt,
       "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"XDG_DATA_HOME", "/data"}}, std::nullopt, "/data/Pennywren"},
      // Without a usable HOME the account's home directory stands in.
      {Platform::linux_desktop, {}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", ""}}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "relative"}}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::macos, {{"HOME", "/Users/ann"}}, "/Users/acct", "/Users/ann/Library/Application Support/Pennywren"},
      {Platform::macos, {}, "/Users/acct", "/Users/acct/Library/Application Support/Pennywren"},
      {Platform::windows, {{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}}, std::nullopt,
       "C:\\Users\\ann\\AppData\\Local\\Brackenfold\\Pennywren"},
  };
  for (const Case& c : cases) {
    std::string dir, err;
    EXPECT_TRUE(core::user_data_dir(c.platform, env_of(c.env), home_of(c.account_home), &dir, &err)) << err;
    EXPECT_EQ(dir, c.expected);
  }
}

TEST(DataDir, NoAbsoluteHomeIsAnError) {
  const std::string no_home =
      "cannot find the data directory: no home directory is known (HOME is unset or relative and the user account "
      "names none)";
  struct Case {
    const char* name;
    Platform platform;
    std::map<std::string, std::string> env;
    std::optional<std::string> account_home;
    std::string reason;
  } cases[] = {
      {"linux, neither", Platform::linux_desktop, {}, std::nullopt, no_home},
      {"linux, both relative", Platform::linux_desktop, {{"HOME", "ann"}}, "acct", no_home},
      {"linux, account empty", Platform::linux_desktop, {{"XDG_DATA_HOME", "data"}}, "", no_home},
      {"macos, neither", Platform::macos, {}, std::nullopt, no_home},
      {"windows, HOME is not enough", Platform::windows, {{"HOME", "/x"}}, "/home/acct",
       "cannot find the data directory: LOCALAPPDATA is not set"},
  };
  for (const Case& c : cases) {
    std::string dir = "untouched", err;
    EXPECT_FALSE(core::user_data_dir(c.platform, env_of(c.env), home_of(c.account_home), &dir, &err)) << c.name;
    EXPECT_EQ(err, c.reason) << c.name;
    EXPECT_EQ(dir, "untouched") << c.name;
  }
}

TEST(DataDir, TheAccountHomeComesFromThePasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr) {
    EXPECT_EQ(core::account_home(), std::nullopt);
    return;
  }
  EXPECT_EQ(core::account_home(), std::string(entry->pw_dir));
  // Without a lookup of its own the real account stands in for HOME.
  if (entry->pw_dir[0] != '/') return;
  std::string dir, err;
  ASSERT_TRUE(core::user_data_dir(Platform::linux_desktop, env_of({}), &dir, &err)) << err;
  EXPECT_EQ(dir, std::string(entry->pw_dir) + "/.local/share/Pennywren");
}

struct PrepareTest : ::testing::Test {
  fs::path base;
  void SetUp() override {
    std::string name = fs::temp_directory_path() / "pennywren-dir-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    base = name;
  }
  void TearDown() override { fs::remove_all(base); }
};

TEST_F(PrepareTest, CreatesMissingParentsAndKeepsAnExistingDirectory) {
  fs::path dir = base / "a" / "b" / "Pennywren";
  core::DataPaths paths;
  std::string err;
  ASSERT_TRUE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << err;
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(paths.data_dir, dir.string());
  EXPECT_EQ(paths.filepath, (dir / "notes.json").string());
  EXPECT_EQ(paths.settings_path, (dir / "settings.json").string());
  std::ofstream(dir / "notes.json") << "kept";
  ASSERT_TRUE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << err;
  EXPECT_TRUE(fs::exists(dir / "notes.json"));
}

TEST_F(PrepareTest, APlainFileInThePlaceOfTheDirectoryIsAnError) {
  std::ofstream(base / "Pennywren") << "not a directory";
  std::ofstream(base / "parent") << "file";
  for (const fs::path& dir : {base / "Pennywren", base / "parent" / "Pennywren"}) {
    core::DataPaths paths;
    std::string err;
    EXPECT_FALSE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << dir;
    std::string prefix = "cannot create the data directory '" + dir.string() + "': ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix);
    EXPECT_GT(err.size(), prefix.size());
  }
}

/// A disk on which creating directories fails, or claims success but makes nothing.
struct NoDirsDisk : ForwardingDisk {
  bool pretend = false;
  bool make_dirs(const std::string&, std::string* err) override {
    if (pretend) return true;
    *err = "Read-only file system";
    return false;
  }
};

TEST_F(PrepareTest, TheReasonNamesTheDirectory) {
  std::string dir = (base / "Pennywren").string();
  NoDirsDisk disk;
  core::DataPaths paths;
  std::string err;
  EXPECT_FALSE(core::prepare_data_dir(disk, dir, &paths, &err));
  EXPECT_EQ(err, "cannot create the data directory '" + dir + "': Read-only file system");
  disk.pretend = true;
  EXPECT_FALSE(core::prepare_data_dir(disk, dir, &paths, &err));
  EXPECT_EQ(err, "cannot create the data directory '" + dir + "': not a directory");
}

}  // namespace
