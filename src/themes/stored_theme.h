// The stored theme: written by every theme switch, restored and written again at start-up.
#pragma once

#include <optional>
#include <string>

#include "state/app_state.h"
#include "themes/theme_table.h"

namespace themes {

/// Writes the settings file with the theme's stored name; prints "Error saving theme: " on failure.
void save_theme(app::AppState& state, const std::string& theme_name);

/// Returns the stored "theme" value (nullopt when it is not a string), or DEFAULT_THEME.
/// Sets `bytes`, when given, to the settings file's bytes if it could be read.
std::optional<std::string> load_theme(app::AppState& state, std::optional<std::string>* bytes = nullptr);

/// The settings file as start-up found it.
struct SavedTheme {
  /// The stored theme, or the default theme for anything unrecognised.
  const Theme* theme = nullptr;
  /// The file's bytes, when there was one and it could be read.
  std::optional<std::string> bytes;
};

/// Reads the settings file; prints a failed read.
SavedTheme saved_theme(app::AppState& state);

/// Stores the saved theme again, as its switch would, at start-up's cost: a file that already says so only
/// gets a new time, and a first settings file is flushed after the first paint. Prints a failure.
void store_saved_theme(app::AppState& state, const SavedTheme& saved);

}  // namespace themes
