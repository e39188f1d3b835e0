// On every theme, what the program colours by itself reads well on screen,
// and what the theme colours keeps the theme's colour.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/notes_list.h"
#include "app/views.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"
#include "themes/theme_table.h"
#include "widgets/contrast.h"

namespace {

struct ContrastTest : GuiTest {
  // Work left for idle time runs while this test's state still exists (the base cancels start-up's raise timer).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Returns the contrast of two colours as Tk draws them.
  double ratio(const std::string& a, const std::string& b) {
    return widgets::contrast_ratio(widgets::resolve_color(interp, ".", a), widgets::resolve_color(interp, ".", b));
  }

  /// Checks that `option` of `widget` stands out enough from `background_option`.
  void expect_readable(const std::string& widget, const char* option, const char* background_option, double least) {
    std::string fg = tcl({widget, "cget", option});
    std::string bg = tcl({widget, "cget", background_option});
    EXPECT_GE(ratio(fg, bg), least) << widget << " " << option << " " << fg << " on " << bg;
  }

  /// Returns the notes list's entry buttons.
  std::vector<std::string> entries() {
    std::vector<std::string> found;
    for (const std::vector<std::string>& row : state.notes_search->rows_made()) found.push_back(row.front());
    return found;
  }

  /// Checks the heading and every entry of the list against the background they are drawn on.
  void expect_list_readable(const themes::Theme& theme) {
    std::string heading = state.window.notes_list_main_frame.inner + ".heading";
    EXPECT_EQ(tcl({heading, "cget", "-background"}), theme.palette.notes_list_bg);
    expect_readable(heading, "-foreground", "-background", widgets::MIN_TEXT_CONTRAST);
    std::vector<std::string> buttons = entries();
    EXPECT_GE(buttons.size(), 2u);
    for (const std::string& button : buttons) {
      expect_readable(button, "-foreground", "-background", widgets::MIN_TEXT_CONTRAST);
      expect_readable(button, "-activeforeground", "-activebackground", widgets::MIN_TEXT_CONTRAST);
    }
  }
};

// The list is built under one theme and recoloured by the next, then built again under it.
TEST_F(ContrastTest, TheNotesListReadsWellOnEveryTheme) {
  write_file("first.json", "{}");
  write_file("second.json", "{}");
  start();
  app::set_current_view(state, "notes_list");
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    tcl({std::string(theme.switch_name)});
    {
      SCOPED_TRACE("recoloured by the switch");
      expect_list_readable(theme);
    }
    app::set_current_view(state, "textbox");
    app::set_current_view(state, "notes_list");
    {
      SCOPED_TRACE("built under the theme");
      expect_list_readable(theme);
    }
  }
}

TEST_F(ContrastTest, AnEmptyListKeepsItsGrayLine) {
  start();
  // Start-up stores the theme in the data directory, where the list would show it.
  std::remove(path(core::SETTINGS_FILE_NAME).c_str());
  std::remove(path(core::NOTE_FILE_NAME).c_str());
  app::set_current_view(state, "notes_list");
  std::string empty = state.window.notes_list_main_frame.inner + ".empty";
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    tcl({std::string(theme.switch_name)});
    EXPECT_EQ(tcl({empty, "cget", "-foreground"}), "gray");
    expect_readable(state.window.notes_list_main_frame.inner + ".heading", "-foreground", "-background",
                    widgets::MIN_TEXT_CONTRAST);
  }
}

// What a theme colours keeps the theme's colour, readable or not (some themes put white on light by design).
TEST_F(ContrastTest, ColoursTheThemeGivesAreKept) {
  start();
  app::set_current_view(state, "settings");
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    const themes::Palette& p = theme.palette;
    tcl({std::string(theme.switch_name)});
    EXPECT_EQ(tcl({state.window.theme_label, "cget", "-foreground"}), p.theme_label_fg);
    EXPECT_EQ(tcl({state.window.website_button, "cget", "-foreground"}), p.info_fg);
    for (const std::string& button : state.window.theme_button_widgets)
      EXPECT_EQ(tcl({button, "cget", "-foreground"}), "white") << button;
    for (const std::string* button : app::toolbar_buttons_in_theme_order(state.window))
      EXPECT_EQ(tcl({*button, "cget", "-foreground"}), p.button_fg) << *button;
  }
}

// The editors' bars: the trough is the editor's background, the slider stands out from it (3:1, the
// least for a control without text), and the view around the editor has the editor's background.
TEST_F(ContrastTest, ScrollBarsFollowTheirEditorsOnEveryTheme) {
  start();
  mini::open_mini(state);
  std::string mini_bar = *state.mini.window + ".scrollbar";
  // A new mini window's bar matches its editor before any theme is chosen.
  EXPECT_EQ(tcl({mini_bar, "cget", "-troughcolor"}), tcl({*state.mini.textbox, "cget", "-background"}));
  expect_readable(mini_bar, "-background", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    const themes::Palette& p = theme.palette;
    tcl({std::string(theme.switch_name)});
    EXPECT_EQ(tcl({state.window.editor_scrollbar, "cget", "-troughcolor"}), p.editor_bg);
    expect_readable(state.window.editor_scrollbar, "-background", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
    expect_readable(state.window.editor_scrollbar, "-activebackground", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
    EXPECT_EQ(tcl({state.window.editor_view, "cget", "-background"}), p.editor_bg);
    EXPECT_EQ(tcl({mini_bar, "cget", "-troughcolor"}), p.mini_editor_bg);
    expect_readable(mini_bar, "-background", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
  }
}

}  // namespace
