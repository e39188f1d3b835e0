// Applying a theme's palette to the windows, and the ten theme switches.
#pragma once

#include <string_view>

#include "state/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Colours the main editor's display-only tags (links, misspelled words) as the palette says and keeps them
/// below the selection; a tag that has no text yet is made. Start-up and show_theme call it.
void color_display_tags(app::AppState& state, const Palette& colors);

/// Recolours everything a theme colours (the views built after the first paint once they are). Windows
/// that copy the main window's colours get widgets::COLORS_CHANGED_EVENT to copy them again.
void show_theme(app::AppState& state, const Theme& theme);

/// Shows the theme, then stores its name in the settings file.
void apply_theme(app::AppState& state, const Theme& theme);

/// Gives the views built after the first paint the colours of the theme on show; then the editor's bar,
/// the banner and the states every widget shows only now and then (selected, disabled, unfocused)
/// take the theme's colours too, as every later switch gives them.
void color_hidden_views(app::AppState& state);

/// Registers each theme's switch as the Tcl command named in its row (`color_change_dark` ...);
/// the command applies that row.
void register_theme_switches(app::AppState& state);

}  // namespace themes
