#include "app/geometry.h"

#include <gtest/gtest.h>

TEST(Geometry, CentresTheWindowAndTruncatesTowardZero) {
  struct Case {
    int width, height;
    const char* expected;
  } cases[] = {
      {800, 600, "400x450+200+75"},
      {801, 600, "400x450+200+75"},   // 400.5 - 200 = 200.5, truncated
      {300, 600, "400x450+-50+75"},   // narrower than the window: negative after the plus
      {301, 600, "400x450+-49+75"},   // -49.5 truncated toward zero
      {1920, 1080, "400x450+760+315"},
      {400, 451, "400x450+0+0"},      // 0.5 truncated
      {400, 300, "400x450+0+-75"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::centred_geometry(c.width, c.height), c.expected) << c.width;
}

TEST(Geometry, CentresAWindowOfAnotherSize) {
  struct Case {
    int screen_width, screen_height, width, height;
    const char* expected;
  } cases[] = {
      {2560, 1600, 800, 900, "800x900+880+350"},  // the main window at scale 2
      {1280, 800, 800, 900, "800x900+240+-50"},   // taller than the screen
      {1281, 801, 500, 563, "500x563+390+119"},   // 390.5 truncated
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::centred_geometry(c.screen_width, c.screen_height, c.width, c.height), c.expected) << c.width;
}
