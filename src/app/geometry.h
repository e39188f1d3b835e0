// The main window's size and its centred place on the screen.
#pragma once

#include <string>

namespace app {

/// The main window's fixed width in pixels at scale 1.
inline constexpr int WINDOW_WIDTH = 400;
/// The main window's fixed height in pixels at scale 1.
inline constexpr int WINDOW_HEIGHT = 450;

/// Returns "WxH+x+y" centring a window `width` by `height` (by default the main window's size at
/// scale 1) on a screen of the given size (offsets truncated toward zero).
std::string centred_geometry(int screen_width, int screen_height, int width = WINDOW_WIDTH,
                             int height = WINDOW_HEIGHT);

}  // namespace app
