// Where an export starts: the desktop's Documents folder, else home.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/documents_dir.h"

namespace {

// Both sources the lookup consults are supplied here: variables come from the vars map instead of
// the process environment, and the account's home is a fixed string. The disk is the real one, so
// the folders made in SetUp are what it finds.
struct DocumentsDirTest : ::testing::Test {
  std::string home;
  std::map<std::string, std::string> vars;
  void SetUp() override {
    // mkdtemp overwrites the six X in this string, so home holds the real name only after the next
    // line.
    home = std::filesystem::temp_directory_path() / "pennywren-docs-XXXXXX";
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(home + "/Dokumente");
    vars["HOME"] = home;
  }
  void TearDown() override { std::filesystem::remove_all(home); }
  std::string documents() {
    // A name absent from vars reads as null, like an unset variable. The pointer handed out
    // belongs to the map's string and lasts until that entry changes.
    return core::documents_dir(
        core::real_disk(), [this](const char* name) { return vars.count(name) ? vars[name].c_str() : nullptr; },
        [] { return std::optional<std::string>("/account/home"); });
  }
};

TEST_F(DocumentsDirTest, ReadsTheDesktopsNameForDocuments) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // relative to home; "" for home itself
  };
  const Case cases[] = {
      {"home_relative", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/Dokumente"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"" + home + "/Dokumente\"\n", "/Dokumente"},
      {"missing_folder_gives_home", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", ""},
      {"home_itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", ""},
      {"no_entry", "XDG_MUSIC_DIR=\"$HOME/Dokumente\"\n", ""},
      {"unquoted_is_ignored", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", ""},
      {"nothing_else_expands", "XDG_DOCUMENTS_DIR=\"$(touch x)/Dokumente\"\n", ""},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // documents() reads it.
    std::ofstream(home + "/.config/user-dirs.dirs", std::ios::trunc) << c.file;
    EXPECT_EQ(documents(), home + c.expected) << c.name;
  }
}

TEST_F(DocumentsDirTest, FollowsXdgConfigHomeAndFallsBackToTheAccountsHome) {
  std::filesystem::create_directories(home + "/cfg");
  std::ofstream(home + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  vars["XDG_CONFIG_HOME"] = home + "/cfg";
  EXPECT_EQ(documents(), home + "/Dokumente");
  vars["XDG_CONFIG_HOME"] = "relative/cfg";  // ignored: ~/.config has no file
  EXPECT_EQ(documents(), home);
  // Without HOME the expected path is exactly the account callback's string.
  vars.erase("HOME");
  EXPECT_EQ(documents(), "/account/home");
}

}  // namespace
