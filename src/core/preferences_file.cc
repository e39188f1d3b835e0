/*
 * Converts preferences between a Preferences value and a JSON file. Loading reads the bytes up to
 * a size limit, checks their encoding, parses them and takes over the known members, keeping the
 * others in `unknown`. Saving lays the known members over `unknown`, so members this code does not
 * know survive a load and a save. A failed read leaves the known preferences at their defaults,
 * and saving builds the whole JSON text before it touches the disk.
 */
#include "core/preferences_file.h"

#include <cerrno>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/atomic_write.h"
#include "core/byte_order_mark.h"
#include "core/note_file.h"

namespace core {

namespace {

using nlohmann::json;

constexpr const char* SPELLING = "spelling";
constexpr const char* LANGUAGES = "languages";
constexpr const char* ZOOM = "zoom_percent";
constexpr int MIN_ZOOM = 1;
constexpr int MAX_ZOOM = 1000;

/// Fails a read with `reason`: the defaults, with `unknown` as given.
bool fail_read(std::string reason, json unknown, Preferences* prefs, Error* err) {
  *prefs = Preferences{};
  // One wrong member does not cost the unknown ones: {"spelling": 3, "x": 1} gives the defaults
  // with {"x": 1} kept here.
  prefs->unknown = std::move(unknown);
  *err = Error{NO_CODE, std::move(reason)};
  return false;
}

/// Reads the known members of `object` into `prefs`; false with `reason` at the first of the wrong type.
bool read_known(const json& object, Preferences* prefs, std::string* reason) {
  if (const auto it = object.find(SPELLING); it != object.end()) {
    if (!it->is_boolean()) return *reason = "\"spelling\" is not true or false", false;
    prefs->spelling_on = it->get<bool>();
    prefs->spelling_set = true;
  }
  if (const auto it = object.find(LANGUAGES); it != object.end()) {
    if (!it->is_array()) return *reason = "\"languages\" is not a list", false;
    // Set even when the list is empty, so that an empty list counts as a choice and is written
    // back as [].
    prefs->languages_set = true;
    for (const json& language : *it) {
      if (!language.is_string()) return *reason = "\"languages\" holds something other than text", false;
      prefs->languages.push_back(language.get<std::string>());
    }
  }
  if (const auto it = object.find(ZOOM); it != object.end()) {
    if (!it->is_number_integer()) return *reason = "\"zoom_percent\" is not a whole number", false;
    // Read in 64 bits and checked before narrowing: 4294967396 would otherwise become 100 as a
    // 32-bit int.
    const auto zoom = it->get<std::int64_t>();
    if (zoom < MIN_ZOOM || zoom > MAX_ZOOM) return *reason = "\"zoom_percent\" is not between 1 and 1000", false;
    prefs->zoom_percent = static_cast<int>(zoom);
  }
  return true;
}

}  // namespace

bool read_preferences_json(const std::string& bytes, Preferences* prefs, Error* err) {
  try {
    // json::parse would skip the mark without an error, so it is refused first.
    if (std::string_view(bytes).starts_with(BYTE_ORDER_MARK))
      return fail_read("the preferences file begins with a byte-order mark", json::object(), prefs, err);
    if (!is_valid_utf8(bytes))
      return fail_read("the preferences file is not valid UTF-8", json::object(), prefs, err);
    json document = json::parse(bytes);
    if (!document.is_object())
      return fail_read("the preferences file does not hold a JSON object", json::object(), prefs, err);
    Preferences read;
    std::string reason;
    const bool ok = read_known(document, &read, &reason);
    // Erased before `ok` is looked at, so that a failed read also hands on only the unknown
    // members.
    for (const char* known : {SPELLING, LANGUAGES, ZOOM}) document.erase(known);
    if (!ok) return fail_read(reason, std::move(document), prefs, err);
    read.unknown = std::move(document);
    *prefs = std::move(read);
    return true;
  } catch (const std::exception& error) {
    return fail_read(error.what(), json::object(), prefs, err);
  } catch (...) {
    return fail_read("the preferences file could not be read", json::object(), prefs, err);
  }
}

std::string write_preferences_json(const Preferences& prefs) {
  json document = prefs.unknown.is_object() ? prefs.unknown : json::object();
  // An old value must not come back through `unknown`; a preference that is not set is then left
  // out.
  for (const char* known : {SPELLING, LANGUAGES, ZOOM}) document.erase(known);
  if (prefs.spelling_set) document[SPELLING] = prefs.spelling_on;
  if (prefs.languages_set || !prefs.languages.empty()) {
    for (const std::string& language : prefs.languages)
      if (!is_valid_utf8(language)) throw std::invalid_argument("a spelling language is not valid UTF-8");
    document[LANGUAGES] = prefs.languages;
  }
  if (prefs.zoom_percent) document[ZOOM] = *prefs.zoom_percent;
  try {
    return document.dump(2, ' ', true) + "\n";
  } catch (const json::type_error& error) {
    throw std::invalid_argument(error.what());
  }
}

bool load_preferences(Disk& disk, const std::string& path, std::int64_t max_bytes, Preferences* prefs, Error* err) {
  std::string bytes;
  Error reason;
  if (!disk.read_file_up_to(path, max_bytes, &bytes, &reason)) {
    *prefs = Preferences{};
    // No file yet is no failure: the defaults stand and `err` stays untouched.
    if (reason.code == ENOENT) return true;
    if (reason.code == EFBIG) reason.text = "the file is larger than " + std::to_string(max_bytes) + " bytes";
    *err = Error{reason.code, with_path(reason.text, path)};
    return false;
  }
  if (!read_preferences_json(bytes, prefs, &reason)) {
    *err = Error{reason.code, with_path(reason.text, path)};
    return false;
  }
  return true;
}

bool save_preferences(Disk& disk, const std::string& path, const Preferences& prefs, Error* err) {
  std::string bytes;
  try {
    bytes = write_preferences_json(prefs);
  } catch (const std::exception& error) {
    *err = Error{NO_CODE, with_path(error.what(), path)};
    return false;
  }
  const std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare file name has no parent and needs no directory; otherwise the directory must exist
  // before the write.
  if (!dir.empty() && disk.kind(dir) != FileKind::directory) {
    Error reason;
    if (!make_private_dirs(disk, dir, &reason)) {
      *err = Error{reason.code, "cannot create the configuration directory: " + reason.text};
      return false;
    }
  }
  return write_file_atomic(disk, path, bytes, err);
}

}  // namespace core
