// The stored theme: written by every theme switch, restored and written again at start-up.
#pragma once

#include <optional>
#include <string>

#include "app/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Writes the settings file with the theme's stored name; prints "Error saving theme: " on failure.
void save_theme(app::AppState& state, const std::string& theme_name);

/// Returns the stored "theme" value (nullopt when it is not a string), or DEFAULT_THEME.
std::optional<std::string> load_theme(app::AppState& state);

/// Returns the stored theme, or the default theme for anything unrecognised; prints a failed read.
const Theme& saved_theme(app::AppState& state);

}  // namespace themes
