// Applying a theme's palette to the windows, and the ten theme switches.
#pragma once

#include <string_view>

#include "app/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Recolours everything a theme colours, in order, then stores the theme's name.
void apply_theme(app::AppState& state, const Theme& theme);

/// The ten switches, one per theme button.
void color_change_Pennywren(app::AppState& state);
void color_change_dark(app::AppState& state);
void color_change_light(app::AppState& state);
void color_change_earth(app::AppState& state);
void color_change_orange(app::AppState& state);
void color_change_green(app::AppState& state);
void color_change_pink(app::AppState& state);
void color_change_earthy(app::AppState& state);
void color_change_velvet(app::AppState& state);
void color_change_menlon(app::AppState& state);

/// A theme switch: applies one theme and stores its name.
using ThemeSwitch = void (*)(app::AppState&);

/// Returns the switch called `switch_name` (e.g. "color_change_dark"), or nullptr.
ThemeSwitch find_switch(std::string_view switch_name);

}  // namespace themes
