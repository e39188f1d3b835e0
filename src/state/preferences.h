// The owner of the user's preferences (core/preferences_file.h): loaded once
// at start-up, changed only through here, and written back at once on each
// change, crash-safe. Choices this version does not know are kept as read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/disk.h"
#include "core/preferences_file.h"

namespace app {

/// A preferences file larger than this is refused unread, in bytes: it holds a few short choices.
inline constexpr std::int64_t MAX_PREFERENCES_BYTES = 64 * 1024;

/// Returns the preferences file's path in the user's configuration directory (core::user_config_dir, from
/// the process's environment); false with `err` when no home directory is known.
bool preferences_path(std::string* path, std::string* err);

/// The loaded preferences and their saving. Held by the application state (`state.preferences`); UI thread
/// only. Its disk must outlive it.
class PreferencesKeeper {
 public:
  /// Keeps the preferences of the file at `path` ("" when none could be found: loads give the defaults
  /// and saves fail), read and written through `disk`.
  PreferencesKeeper(core::Disk& disk, std::string path);

  /// Reads the file. Missing, it gives the defaults silently; unreadable, not JSON, not a regular file (a
  /// FIFO is never opened for reading) or larger than MAX_PREFERENCES_BYTES, it gives the defaults and
  /// prints PREFERENCES_LOAD_FAILED once. Never blocks.
  void load();

  /// The preferences as loaded and changed since.
  const core::Preferences& get() const { return prefs_; }

  /// Changes the preferences with `change` and writes the file. False, after printing
  /// PREFERENCES_SAVE_FAILED, when it cannot be written (the change is kept for the next save).
  bool change(const std::function<void(core::Preferences&)>& change);

  /// The file's path.
  const std::string& path() const { return path_; }

 private:
  core::Disk& disk_;
  std::string path_;
  core::Preferences prefs_;
};

}  // namespace app
