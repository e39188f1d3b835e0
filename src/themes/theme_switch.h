// Applying a theme's palette to the windows, and the ten theme switches.
#pragma once

#include <string_view>

#include "app/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Recolours everything a theme colours, in order, then stores the theme's name.
void apply_theme(app::AppState& state, const Theme& theme);

/// Registers each theme's switch as the Tcl command named in its row (`color_change_dark` ...);
/// the command applies that row.
void register_theme_switches(app::AppState& state);

}  // namespace themes
