// Any bytes as a preferences file: the reader never throws, fails exactly when
// there is no JSON object or a known member is wrong, and what it reads is
// written and read back as itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "core/preferences_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  core::Preferences prefs;
  core::Error err;
  const bool ok = core::read_preferences_json(bytes, &prefs, &err);
  fuzz::require(ok == err.text.empty(), "an error text exactly when failed");
  fuzz::require(prefs.unknown.is_object(), "unknown members are an object");
  for (const char* known : {"spelling", "languages", "zoom_percent"})
    fuzz::require(!prefs.unknown.contains(known), "a known member is never kept as unknown");
  if (!ok) {
    fuzz::require(!prefs.spelling_set && prefs.languages.empty() && !prefs.zoom_percent, "defaults on failure");
    return 0;
  }
  const std::string written = core::write_preferences_json(prefs);
  fuzz::require(fuzz::pure_ascii(written.substr(0, written.size() - 1)) && written.ends_with("\n"),
                "pure ASCII lines ending in a newline");
  core::Preferences again;
  fuzz::require(core::read_preferences_json(written, &again, &err), "what was written reads back");
  fuzz::require(again.spelling_on == prefs.spelling_on && again.spelling_set == prefs.spelling_set &&
                    again.languages == prefs.languages && again.zoom_percent == prefs.zoom_percent &&
                    again.unknown == prefs.unknown,
                "the same preferences read back");
  return 0;
}
