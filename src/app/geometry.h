// The main window's size and its centred place on the screen.
#pragma once

#include <string>

namespace app {

/// The main window's fixed width in pixels.
inline constexpr int WINDOW_WIDTH = 400;
/// The main window's fixed height in pixels.
inline constexpr int WINDOW_HEIGHT = 450;

/// Returns "400x450+x+y" centring the window on a screen of the given size (offsets truncated toward zero).
std::string centred_geometry(int screen_width, int screen_height);

}  // namespace app
