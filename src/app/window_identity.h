// How the window manager, docks and task bars know the program: the main
// window's class and the program's icon.
#pragma once

#include <string>

#include "state/app_state.h"

namespace app {

/// The application's name, the instance part of WM_CLASS (Tk adds " #2" if another copy holds it).
inline constexpr const char* APP_NAME = "pennywren";

/// Returns the name of the photo image that holds the icon at `size` pixels.
std::string icon_image_name(int size);

/// Sets the main window's class to WINDOW_CLASS and the application's name to
/// APP_NAME, whatever the executable is called, and makes the program's icon
/// the default icon of every window.
/// A missing icon is not fatal: the windows keep the window manager's icon.
void set_window_identity(AppState& state);

}  // namespace app
