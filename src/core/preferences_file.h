// The preferences file: preferences.json in the user's configuration
// directory, the choices that are not the note's (spelling, its languages,
// the zoom). Members this version does not know are kept as they were, so a
// newer version's choices survive a save by this one. No Tk here.
// Thread: any thread; no shared state (the UI thread reads and writes it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data_dir.h"
#include "core/disk.h"
#include "core/error.h"

namespace core {

/// The preferences file's name in the configuration directory.
inline constexpr char PREFERENCES_FILE_NAME[] = "preferences.json";

/// What the preferences file holds. A plain value.
struct Preferences {
  bool spelling_on = false;            // "spelling": check spelling
  bool spelling_set = false;           // the user chose spelling_on (the file has "spelling")
  std::vector<std::string> languages;  // "languages": the spelling languages, in order ("en_GB")
  bool languages_set = false;          // the user chose the languages (the file has "languages", maybe empty)
  std::optional<int> zoom_percent;     // "zoom_percent": 1 .. 1000 when chosen
  nlohmann::json unknown = nlohmann::json::object();  // every other member, as read
};

/// Reads preferences-file bytes into `prefs`. False with `err` (its text says why; no code) when they are
/// not UTF-8 JSON without a byte-order mark, not an object, or a known member has the wrong type or range;
/// then the known choices are the defaults, and `unknown` holds the object's other members when there is
/// an object. Never throws.
bool read_preferences_json(const std::string& bytes, Preferences* prefs, Error* err);

/// Returns the file's bytes: one JSON object, two-space indented, pure ASCII, ending in a newline; the
/// unknown members and then the chosen ones (a known member of `unknown` is overwritten or dropped).
/// Throws std::invalid_argument when a language is not valid UTF-8.
std::string write_preferences_json(const Preferences& prefs);

/// Reads the file at `path` through `disk` (never blocking, refusing what is not a regular file, and never
/// reading one of more than `max_bytes`: false, "the file is larger than N bytes"). A missing file gives
/// the defaults and true; otherwise as read_preferences_json, with the path in `err`.
bool load_preferences(Disk& disk, const std::string& path, std::int64_t max_bytes, Preferences* prefs, Error* err);

/// Writes the file at `path` as the note is written (write_file_atomic), making its private directory first
/// when missing. False with `err` (reason and path).
bool save_preferences(Disk& disk, const std::string& path, const Preferences& prefs, Error* err);

}  // namespace core
