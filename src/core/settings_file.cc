/*
 * Converts between a theme name and the settings file's JSON text. Writing throws
 * std::invalid_argument for a name it cannot encode, while reading turns each failure into a false
 * return through one helper that also clears the result.
 */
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

/// Fails a read with `reason`, leaving nothing in `read`.
bool fail_read(std::string reason, SettingsRead* read, Error* err) {
  *read = SettingsRead{};
  *err = Error{NO_CODE, std::move(reason)};
  return false;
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

bool read_settings_json(const std::string& bytes, SettingsRead* read, Error* err) {
  try {
    // Must come before the parse, because nlohmann's parser skips a leading UTF-8 mark and would
    // accept the file.
    if (std::string_view(bytes).starts_with(BYTE_ORDER_MARK))
      return fail_read("the settings file begins with a byte-order mark", read, err);
    if (!core::is_valid_utf8(bytes)) return fail_read("the settings file is not valid UTF-8", read, err);
    // Throws on malformed or empty input; the handlers below turn that into a failed read.
    const json document = json::parse(bytes);
    if (!document.is_object()) return fail_read("the settings file does not hold a JSON object", read, err);
    *read = SettingsRead{};
    const auto theme = document.find("theme");
    read->has_theme = theme != document.end();
    // A theme of another type is no failure: {"theme": 5} gives has_theme true, no theme, and a
    // true return.
    if (read->has_theme && theme->is_string()) read->theme = theme->get<std::string>();
    return true;
  } catch (const std::exception& error) {
    return fail_read(error.what(), read, err);
  } catch (...) {
    return fail_read("the settings file could not be read", read, err);
  }
}

}  // namespace core
