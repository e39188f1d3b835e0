// The settings file: one line {"theme": "<name>"} and a reader for any JSON
// object. No Tk here.
#pragma once

#include <optional>
#include <string>

#include "core/error.h"

namespace core {

/// Returns the settings file's bytes for a theme name: {"theme": "<name>"}, pure ASCII, no newline.
std::string write_settings_json(const std::string& theme_name);

/// What settings-file bytes hold.
struct SettingsRead {
  std::optional<std::string> theme;  // the "theme" member when it is a string
  bool has_theme = false;            // the object has a "theme" member (of any type)
};

/// Reads settings-file bytes into `read`; false with `err` (its text says why; no code) when they are not
/// JSON, not valid UTF-8, or not an object, and then `read` holds nothing. Never throws.
/// Thread: any thread; no state.
bool read_settings_json(const std::string& bytes, SettingsRead* read, Error* err);

}  // namespace core
