// How the window manager, docks and task bars know the program: the main
// window's class and the program's icon.
#pragma once

#include <string>
#include <vector>

#include "app/icon_data.h"
#include "state/app_state.h"

namespace app {

/// The application's name, the instance part of WM_CLASS (Tk adds " #2" if another copy holds it).
inline constexpr const char* APP_NAME = "pennywren";

/// Returns the name of the photo image that holds the icon at `size` pixels.
std::string icon_image_name(int size);

/// The icon's largest picture on an ordinary screen, in pixels.
inline constexpr int BASE_ICON_SIZE = 64;

/// Returns the icon pictures handed to the window manager at the desktop's scale `scale`, largest first:
/// the smallest picture of at least BASE_ICON_SIZE times the scale (the largest there is when none is that
/// large), then every smaller one. At scale 1 that is the 64 and 32 px pictures.
std::vector<IconPicture> window_icon_pictures(double scale);

/// Sets the main window's class to WINDOW_CLASS and the application's name to
/// APP_NAME, whatever the executable is called, and makes the program's icon
/// the default icon of every window, in the pictures that suit the state's scale.
/// A missing icon is not fatal: the windows keep the window manager's icon.
void set_window_identity(AppState& state);

}  // namespace app
