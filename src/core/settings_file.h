// The settings file: one line {"theme": "<name>"} and a reader for any JSON
// object. No Tk here.
#pragma once

#include <optional>
#include <string>

namespace core {

/// Returns the settings file's bytes for a theme name: {"theme": "<name>"}, pure ASCII, no newline.
std::string write_settings_json(const std::string& theme_name);

/// The result of reading settings-file bytes.
struct SettingsRead {
  bool failed = false;               // not JSON, not valid UTF-8, or not an object
  std::string error;                 // why, when failed
  std::optional<std::string> theme;  // the "theme" member when it is a string
  bool has_theme = false;            // the object has a "theme" member (of any type)
};

/// Reads settings-file bytes; never throws.
SettingsRead read_settings_json(const std::string& bytes);

}  // namespace core
