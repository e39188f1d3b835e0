// Any bytes as a settings file: the reader never throws, fails exactly when the
// bytes are no JSON object, and a theme it finds is written and read back as itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "core/byte_order_mark.h"
#include "core/note_file.h"
#include "core/settings_file.h"

namespace {

/// Returns true if the bytes are UTF-8 JSON, without byte-order mark, whose top level is an object.
bool holds_json_object(const std::string& bytes) {
  if (bytes.starts_with(core::BYTE_ORDER_MARK) || !core::is_valid_utf8(bytes)) return false;
  const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
  return !document.is_discarded() && document.is_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  core::SettingsRead read;
  core::Error err;
  const bool failed = !core::read_settings_json(bytes, &read, &err);
  fuzz::require(failed == !err.text.empty(), "an error text exactly when failed");
  fuzz::require(failed == !holds_json_object(bytes), "fails exactly when there is no JSON object");
  if (failed) {
    fuzz::require(!read.has_theme && !read.theme, "a failed read has no theme");
    return 0;
  }
  fuzz::require(!read.theme || read.has_theme, "a theme string implies a theme member");
  if (!read.theme) return 0;
  const std::string written = core::write_settings_json(*read.theme);
  fuzz::require(written == "{\"theme\": " + fuzz::quoted_ascii(*read.theme) + "}", "one line in the layout");
  fuzz::require(fuzz::pure_ascii(written) && written.find('\n') == std::string::npos, "pure ASCII, one line");
  core::SettingsRead again;
  fuzz::require(core::read_settings_json(written, &again, &err) && again.theme == read.theme,
                "the theme reads back as itself");
  return 0;
}
