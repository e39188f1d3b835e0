// The colours of the editor's display-only tags, read back through Tk: the
// saved theme's at start-up and each theme's once shown, the tags kept below
// the selection so selected text still shows as selected.
#include <algorithm>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "gui_fixture.h"
#include "state/display_tags.h"
#include "themes/theme_switch.h"
#include "themes/theme_table.h"

namespace {

struct TagColorsTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  /// Checks both tags' colours against `theme`'s and their place below the selection.
  void expect_colors_of(const themes::Theme& theme) {
    SCOPED_TRACE(std::string(theme.label));
    const std::string& editor = state.window.textbox;
    EXPECT_EQ(tcl({editor, "tag", "cget", app::LINK_TAG, "-foreground"}), theme.palette.link_fg);
    EXPECT_EQ(tcl({editor, "tag", "cget", app::LINK_TAG, "-underline"}), "1");
    EXPECT_EQ(tcl({editor, "tag", "cget", app::MISSPELLED_TAG, "-underlinefg"}), theme.palette.misspelled_fg);
    std::vector<std::string> order = tk::call_list(interp, {editor, "tag", "names"});  // lowest priority first
    auto place = [&order](const std::string& tag) { return std::find(order.begin(), order.end(), tag) - order.begin(); };
    EXPECT_LT(place(app::LINK_TAG), place("sel"));
    EXPECT_LT(place(app::MISSPELLED_TAG), place("sel"));
  }
};

TEST_F(TagColorsTest, StartUpColoursTheTagsInTheSavedTheme) {
  const themes::Theme& velvet = *themes::find_theme("velvet");
  write_file(core::SETTINGS_FILE_NAME, R"({"theme": "velvet"})");
  start();
  expect_colors_of(velvet);
}

TEST_F(TagColorsTest, EachThemeColoursTheTagsWhenShown) {
  start();
  for (const themes::Theme& theme : themes::THEMES) {
    themes::show_theme(state, theme);
    expect_colors_of(theme);
  }
}

}  // namespace
