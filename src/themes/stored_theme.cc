#include "themes/stored_theme.h"

#include <exception>

#include "app/console.h"
#include "storage/atomic_write.h"
#include "themes/settings_file.h"
#include "themes/theme_switch.h"
#include "themes/theme_table.h"

namespace themes {

namespace {

/// Prints the loading failure and returns the default theme's name.
std::optional<std::string> default_after_error(const std::string& error) {
  console::print_line("Error loading theme: " + error);
  return std::string(DEFAULT_THEME);
}

}  // namespace

void save_theme(app::AppState& state, const std::string& theme_name) {
  try {
    std::string err;
    if (!storage::write_file_atomic(*state.disk, state.settings_path, write_settings_json(theme_name), &err))
      console::print_line("Error saving theme: " + err);
  } catch (const std::exception& error) {
    console::print_line(std::string("Error saving theme: ") + error.what());
  }
}

std::optional<std::string> load_theme(app::AppState& state) {
  const std::string& path = state.settings_path;
  try {
    if (state.disk->kind(path) == storage::FileKind::missing) return std::string(DEFAULT_THEME);
    std::string bytes;
    std::string reason;
    if (!state.disk->read_file(path, &bytes, &reason)) return default_after_error(storage::with_path(reason, path));
    SettingsRead read = read_settings_json(bytes);
    if (read.failed) return default_after_error(storage::with_path(read.error, path));
    if (!read.has_theme) return std::string(DEFAULT_THEME);
    return read.theme;
  } catch (const std::exception& error) {
    return default_after_error(error.what());
  }
}

void apply_saved_theme(app::AppState& state) {
  std::optional<std::string> stored = load_theme(state);
  const Theme* theme = stored ? find_theme(*stored) : nullptr;
  if (theme == nullptr) theme = find_theme(DEFAULT_THEME);
  find_switch(theme->switch_name)(state);
}

}  // namespace themes
