// The stored theme: written by every theme switch, restored and written again at start-up.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Writes the settings file with the theme's stored name; prints "Error saving theme: " on failure.
void save_theme(app::AppState& state, const std::string& theme_name);

/// Writes the settings file with the theme's stored name on a thread of its own, so start-up goes on
/// building the window meanwhile; the future gives the reason of a failure, "" once written.
std::future<std::string> store_theme_meanwhile(app::AppState& state, const std::string& theme_name);

/// Prints "Error saving theme: " and `err` when a write of the settings file failed (`err` not empty).
void finish_storing_theme(const std::string& err);

/// Returns the stored "theme" value (nullopt when it is not a string), or DEFAULT_THEME.
std::optional<std::string> load_theme(app::AppState& state);

/// Returns the stored theme, or the default theme for anything unrecognised; prints a failed read.
const Theme& saved_theme(app::AppState& state);

}  // namespace themes
