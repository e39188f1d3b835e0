// The windows on a desktop at twice the scale (Xft.dpi 192): every pixel size twice as large.
// Tk opens a display once per process and keeps it for every later interpreter, and Xlib reads the
// resource database when it opens one: this binary holds only tests on that desktop.
#include <map>
#include <string>
#include <vector>

#include "storage/notes_list.h"
#include "app/toolbar_widths.h"
#include "app/window_identity.h"
#include "mini/mini_window.h"
#include "scaled_desktop.h"
#include "state/commands.h"
#include "tk/error.h"

namespace {

TEST_F(ScaledDesktopTest, ToolbarButtonsAreAsWideAsAskedAtTwiceTheScale) {
  start();
  expect_toolbar_buttons_as_wide_as_asked(*this, 2);
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.toolbar}))
    EXPECT_NE(tcl({"pack", "info", child}).find("-padx 10"), std::string::npos) << child;
}

TEST_F(ScaledDesktopTest, TheMainWindowIsTwiceAsLargeAndCentred) {
  use_fake_time();
  start();
  EXPECT_EQ(state.scale.factor(), 2.0);
  // Centred on Xvfb's 1280x800 screen, which the window is taller than.
  EXPECT_EQ(tcl({"wm", "geometry", "."}), "800x900+240+-50");
  wait_mapped(".");
  EXPECT_EQ(tcl({"winfo", "width", "."}), "800");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "900");
  EXPECT_GE(std::stoi(tcl({"winfo", "height", state.window.toolbar})), 50);
  // Sizes in points follow: Tk counts 192 dpi, 192/72 pixels a point (as near as it keeps the screen's
  // size, in whole millimetres).
  EXPECT_NEAR(std::stod(tcl({"tk", "scaling"})), 192.0 / 72.0, 0.01);
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-padx"}), "12");
  EXPECT_EQ(tcl({state.window.editor_scrollbar, "cget", "-width"}), "18");
  // Tk's fonts, sized in pixels, are twice as large too: the editor's text and the toolbar's labels.
  EXPECT_GE(std::stoi(tcl({"font", "metrics", "TkTextFont", "-linespace"})), 26);
  EXPECT_GE(std::stoi(tcl({"font", "metrics", "TkDefaultFont", "-linespace"})), 26);
}

TEST_F(ScaledDesktopTest, TheMiniWindowIsTwiceAsLarge) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini.window.has_value());
  wait_mapped(*state.mini.window);
  EXPECT_EQ(tcl({"winfo", "width", *state.mini.window}), "400");
  EXPECT_EQ(tcl({"winfo", "height", *state.mini.window}), "400");
}

/// Returns a packed widget's pack options by name.
std::map<std::string, std::string> pack_info(GuiTest& test, const std::string& widget) {
  std::vector<std::string> words = tk::call_list(test.interp, {"pack", "info", widget});
  std::map<std::string, std::string> info;
  for (size_t i = 0; i + 1 < words.size(); i += 2) info[words[i]] = words[i + 1];
  return info;
}

TEST_F(ScaledDesktopTest, TheViewsKeepTwiceTheRoomAroundThem) {
  write_file("older.json", "{\"content\": \"older\\n\", \"formatting\": []}");
  start();
  tcl({app::SETTINGS_COMMAND});
  EXPECT_EQ(pack_info(*this, state.window.settings_frame)["-pady"], "40");
  for (const std::string& button : state.window.theme_button_widgets)
    EXPECT_GE(std::stoi(tcl({"winfo", "reqwidth", button})), 60) << button;
  tcl({app::NOTES_LIST_COMMAND});
  EXPECT_EQ(pack_info(*this, state.window.notes_list_main_frame.outer)["-pady"], "40");
  std::vector<std::vector<std::string>> entries = state.notes_search->rows_made();
  ASSERT_FALSE(entries.empty());
  tcl({"update"});
  EXPECT_EQ(tcl({"winfo", "x", entries.front().front()}), "20");
  tcl({app::NOTES_LIST_COMMAND});
  tcl({app::FIND_OPEN_COMMAND});
  EXPECT_EQ(tcl({state.window.find_bar, "cget", "-padx"}), "12");
}

TEST_F(ScaledDesktopTest, TheIconComesInPicturesForTheDenserScreen) {
  start();
  for (int size : {128, 64, 32}) EXPECT_EQ(tcl({"image", "width", app::icon_image_name(size)}), std::to_string(size));
  EXPECT_THROW(tcl({"image", "width", app::icon_image_name(256)}), tk::TclError);
}

}  // namespace
