// A desktop set to twice the ordinary scale as a user's session sets it: "Xft.dpi: 192" in the X
// resource database (the root window's RESOURCE_MANAGER property, which xrdb writes) of the test's
// private display.
#pragma once

#include <optional>
#include <string>

#include "gui_fixture.h"

struct _XDisplay;

/// Runs start-up on a display whose resource database holds RESOURCES. The property is set before the
/// test's interpreter opens the display (Xlib reads the database then) and put back as it was after.
/// The connection that sets it stays open until then: an X server that loses its last client starts
/// afresh, without the property.
struct ScaledDesktopTest : GuiTest {
  static constexpr const char* RESOURCES = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";

  void SetUp() override;
  void TearDown() override;

 private:
  _XDisplay* display_ = nullptr;       // the fixture's own connection
  std::optional<std::string> saved_;  // the property as it was; nothing when it was not set
};
