// The settings view by keyboard: the focus on the current theme's button when the view is shown, the
// arrows and Tab along the ten theme buttons and "Themes Information".
#pragma once

#include <string>
#include <vector>

#include "state/app_state.h"

namespace themes {

/// Returns the settings view's buttons in the order the keys go through them: the ten theme buttons,
/// then "Themes Information".
std::vector<std::string> settings_buttons(const app::AppState& state);

/// Gives the keyboard focus to the button of the theme on show (the settings view was shown); the focus
/// ring goes around it when a key showed the view.
void focus_current_theme(app::AppState& state);

/// Puts the view's keys tag on its buttons and registers the commands of the keys that move along them.
/// Once, after the view's buttons exist. UI thread.
void register_settings_keys(app::AppState& state);

}  // namespace themes
