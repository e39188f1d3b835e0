// The toolbar's buttons on an ordinary screen: as wide as asked, to the pixel.
#include "app/toolbar_widths.h"
#include "gui_fixture.h"

namespace {

TEST_F(GuiTest, ToolbarButtonsAreAsWideAsAskedOnAnOrdinaryScreen) {
  start();
  EXPECT_EQ(state.scale.factor(), 1.0);
  expect_toolbar_buttons_as_wide_as_asked(*this, 1);
}

}  // namespace
