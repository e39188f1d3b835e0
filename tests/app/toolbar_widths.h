// How wide the toolbar's buttons are laid out, checked the same way at each scale of the desktop.
#pragma once

#include <algorithm>
#include <string>

#include "gui_fixture.h"
#include "widgets/style.h"

/// Expects each toolbar button, as laid out, `scale` times 30 px wide, or as wide as its label and
/// margin where that is more; and the gear and B apart, with their padding between them.
inline void expect_toolbar_buttons_as_wide_as_asked(GuiTest& test, int scale) {
  test.wait_mapped(test.state.window.toolbar);
  test.tcl({"update"});
  for (const std::string& button : tk::call_list(test.interp, {"winfo", "children", test.state.window.toolbar})) {
    std::string label = test.tcl({button, "cget", "-text"});
    SCOPED_TRACE(label);
    std::string font = test.tcl({button, "cget", "-font"});
    int label_width = std::stoi(test.tcl({"font", "measure", font, "-displayof", button, label}));
    int wanted = std::max(scale * widgets::MIN_BUTTON_WIDTH, label_width + scale * widgets::BUTTON_LABEL_MARGIN);
    EXPECT_EQ(std::stoi(test.tcl({"winfo", "width", button})), wanted);
  }
  const std::string& gear = test.state.window.settings_menu_button;
  int gear_end = std::stoi(test.tcl({"winfo", "x", gear})) + std::stoi(test.tcl({"winfo", "width", gear}));
  int bold_start = std::stoi(test.tcl({"winfo", "x", test.state.window.bold_button}));
  EXPECT_GT(bold_start - gear_end, 2 * 5 * scale);
}
