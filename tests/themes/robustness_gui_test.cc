// A settings file that cannot be written never stops the program: every
// switch still recolours, prints its one line, leaves the file as it was, and
// the first switch after the obstacle has gone stores the theme again.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "gui_fixture.h"
#include "robustness/private_mounts.h"
#include "core/note_file.h"
#include "storage/note_store.h"
#include "core/settings_file.h"
#include "themes/theme_table.h"

namespace {

namespace fs = std::filesystem;

struct SettingsFaultTest : GuiTest {
  std::vector<std::string> mounts;  // undone at the end

  void TearDown() override {
    drain();  // work left for idle time, while the state exists (the base cancels start-up's raise timer)
    for (const std::string& mounted : mounts) robustness::unmount(mounted);
    GuiTest::TearDown();
  }

  /// Clicks the button of `theme` and returns the console lines.
  std::vector<std::string> choose(const themes::Theme& theme) {
    for (const std::string& button : state.window.theme_button_widgets)
      if (tcl({button, "cget", "-text"}) == theme.label) tcl({button, "invoke"});
    return take_lines();
  }

  /// Returns true if the editor shows the colours of `theme`.
  bool shows(const themes::Theme& theme) {
    return tcl({state.window.toolbar, "cget", "-background"}) == theme.palette.toolbar_bg &&
           tcl({state.window.textbox, "cget", "-foreground"}) == theme.palette.editor_fg;
  }

  /// Checks that every theme still switches while the settings file cannot be written.
  void expect_every_switch_fails_alone(const std::string& unchanged_bytes) {
    const std::string failed = "Error saving theme: ";
    for (const themes::Theme& theme : themes::THEMES) {
      SCOPED_TRACE(theme.label);
      std::vector<std::string> lines = choose(theme);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(failed, 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(path(core::SETTINGS_FILE_NAME)), std::string::npos) << lines[0];
      EXPECT_TRUE(shows(theme));
      if (!unchanged_bytes.empty()) {
        EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), unchanged_bytes);
      }
    }
    // Notes still save meanwhile.
    tcl({state.window.textbox, "insert", "1.0", "still typing"});
    storage::save_note(state);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"Notes with formatting saved to: " + path(core::NOTE_FILE_NAME)});
    for (const auto& entry : fs::directory_iterator(dir))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }

  /// Checks that a switch stores its theme again, in the settings file's one line.
  void expect_next_switch_stores(const themes::Theme& theme) {
    EXPECT_EQ(choose(theme), std::vector<std::string>{});
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), core::write_settings_json(std::string(theme.stored_name)));
  }
};

TEST_F(SettingsFaultTest, ASettingsFileThatIsADirectoryIsStoredAgainOnceItIsGone) {
  fs::create_directory(path(core::SETTINGS_FILE_NAME));
  write_file("settings.json/inside", "not ours");
  start();
  take_lines();
  expect_every_switch_fails_alone("");
  EXPECT_EQ(read_file("settings.json/inside"), "not ours");
  fs::remove_all(path(core::SETTINGS_FILE_NAME));
  expect_next_switch_stores(themes::THEMES[3]);
}

TEST_F(SettingsFaultTest, ASettingsFileThatCannotBeReplacedKeepsItsThemeForTheNextStart) {
  write_file(core::SETTINGS_FILE_NAME, core::write_settings_json("green"));
  if (std::string why = robustness::bind_read_only(path(core::SETTINGS_FILE_NAME)); !why.empty())
    GTEST_SKIP() << "needs a read-only bind mount over the settings file: " << why;
  mounts.push_back(path(core::SETTINGS_FILE_NAME));
  start();
  // The stored theme is applied; only its rewrite fails.
  std::vector<std::string> lines = take_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Error saving theme: " + std::string(std::strerror(EBUSY)) + ": '" + path(core::SETTINGS_FILE_NAME) + "'");
  EXPECT_TRUE(shows(*themes::find_theme("green")));
  expect_every_switch_fails_alone(core::write_settings_json("green"));
  robustness::unmount(path(core::SETTINGS_FILE_NAME));
  mounts.clear();
  expect_next_switch_stores(themes::THEMES[5]);
}

TEST_F(SettingsFaultTest, AReadOnlySettingsFileIsReplacedWholeLikeAnyOther) {
  // Saving replaces the file through the directory, so the file's own mode does not stop it.
  write_file(core::SETTINGS_FILE_NAME, core::write_settings_json("green"));
  ASSERT_EQ(chmod(path(core::SETTINGS_FILE_NAME).c_str(), 0444), 0);
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  EXPECT_TRUE(shows(*themes::find_theme("green")));
  expect_next_switch_stores(themes::THEMES[2]);
}

}  // namespace
