// Which of the icon's pictures go to the window manager at each scale of the desktop.
#include <vector>

#include <gtest/gtest.h>

#include "app/window_identity.h"

namespace {

TEST(WindowIconSizes, TheLargestSuitsTheScaleAndEverySmallerOneFollows) {
  struct Case {
    double scale;
    std::vector<int> sizes;
  } cases[] = {
      {1.0, {64, 32}},  // as on every ordinary screen
      {1.25, {128, 64, 32}},
      {2.0, {128, 64, 32}},
      {2.5, {256, 128, 64, 32}},
      {4.0, {256, 128, 64, 32}},
      {8.0, {256, 128, 64, 32}},  // none is that large: the largest there is
  };
  for (const Case& c : cases) {
    std::vector<int> sizes;
    for (const app::IconPicture& picture : app::window_icon_pictures(c.scale)) sizes.push_back(picture.size);
    EXPECT_EQ(sizes, c.sizes) << c.scale;
  }
}

}  // namespace
