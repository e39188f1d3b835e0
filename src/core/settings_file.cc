#include "core/settings_file.h"

#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/byte_order_mark.h"
#include "core/note_file.h"

namespace core {

namespace {

using nlohmann::json;

/// Returns a failed read carrying `error`.
SettingsRead failed_read(std::string error) {
  SettingsRead read;
  read.failed = true;
  read.error = std::move(error);
  return read;
}

}  // namespace

std::string write_settings_json(const std::string& theme_name) {
  if (!core::is_valid_utf8(theme_name))
    throw std::invalid_argument("the theme name is not valid UTF-8");
  try {
    // ensure_ascii: quote, backslash and control characters by their short
    // escapes, everything else outside space..tilde as lower-case \u escapes.
    return "{\"theme\": " + json(theme_name).dump(-1, ' ', true) + "}";
  } catch (const json::type_error& error) {
    throw std::invalid_argument(error.what());
  }
}

SettingsRead read_settings_json(const std::string& bytes) {
  try {
    if (std::string_view(bytes).starts_with(BYTE_ORDER_MARK))
      return failed_read("the settings file begins with a byte-order mark");
    if (!core::is_valid_utf8(bytes)) return failed_read("the settings file is not valid UTF-8");
    const json document = json::parse(bytes);
    if (!document.is_object()) return failed_read("the settings file does not hold a JSON object");
    SettingsRead read;
    const auto theme = document.find("theme");
    read.has_theme = theme != document.end();
    if (read.has_theme && theme->is_string()) read.theme = theme->get<std::string>();
    return read;
  } catch (const std::exception& error) {
    return failed_read(error.what());
  } catch (...) {
    return failed_read("the settings file could not be read");
  }
}

}  // namespace core
