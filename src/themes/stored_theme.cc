#include "themes/stored_theme.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/console.h"
#include "core/atomic_write.h"
#include "core/settings_file.h"
#include "themes/theme_table.h"

namespace themes {

namespace {

/// Prints the loading failure and returns the default theme's name.
std::optional<std::string> default_after_error(const std::string& error) {
  core::print(core::THEME_LOAD_FAILED, error);
  return std::string(DEFAULT_THEME);
}

}  // namespace

void save_theme(app::AppState& state, const std::string& theme_name) {
  try {
    core::Error err;
    // The theme is the program's own choice, not the user's words: a settings file
    // marked read-only is replaced like any other, as it always was.
    if (!core::write_file_atomic(state.env->disk(), state.settings_path, core::write_settings_json(theme_name), &err,
                                 /*replace_read_only=*/true))
      core::print(core::THEME_SAVE_FAILED, err.text);
  } catch (const std::exception& error) {
    core::print(core::THEME_SAVE_FAILED, error.what());
  }
}

std::optional<std::string> load_theme(app::AppState& state, std::optional<std::string>* bytes_read) {
  const std::string& path = state.settings_path;
  try {
    if (state.env->disk().kind(path) == core::FileKind::missing) return std::string(DEFAULT_THEME);
    std::string bytes;
    core::Error reason;
    if (!state.env->disk().read_file(path, &bytes, &reason)) return default_after_error(core::with_path(reason.text, path));
    if (bytes_read != nullptr) *bytes_read = bytes;
    core::SettingsRead read;
    if (!core::read_settings_json(bytes, &read, &reason))
      return default_after_error(core::with_path(reason.text, path));
    if (!read.has_theme) return std::string(DEFAULT_THEME);
    return read.theme;
  } catch (const std::exception& error) {
    return default_after_error(error.what());
  }
}

SavedTheme saved_theme(app::AppState& state) {
  SavedTheme saved;
  std::optional<std::string> stored = load_theme(state, &saved.bytes);
  saved.theme = stored ? find_theme(*stored) : nullptr;
  if (saved.theme == nullptr) saved.theme = find_theme(DEFAULT_THEME);
  return saved;
}

void store_saved_theme(app::AppState& state, const SavedTheme& saved) {
  try {
    core::Error err;
    std::unique_ptr<core::OwedFlush> owed;
    // As in save_theme, a read-only settings file is replaced.
    if (!core::store_file(state.env->disk(), state.settings_path, core::write_settings_json(std::string(saved.theme->stored_name)),
                          saved.bytes, &err, /*replace_read_only=*/true, &owed)) {
      core::print(core::THEME_SAVE_FAILED, err.text);
      return;
    }
    if (!owed) return;
    // The flush waits until the window shows: a first settings file holds nothing a crash could lose.
    state.views.after_first_paint.push_back([flush = std::shared_ptr<core::OwedFlush>(std::move(owed))] {
      core::Error why;
      if (!flush->flush(&why)) core::print(core::THEME_SAVE_FAILED, why.text);
    });
  } catch (const std::exception& error) {
    core::print(core::THEME_SAVE_FAILED, error.what());
  }
}

}  // namespace themes
