// Where the program keeps its files: the platform's per-user data directory.
// Thread: any thread, no shared state (start-up, and the save writer making the folder again).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/disk.h"
#include "core/error.h"

namespace core {

/// The platforms whose data-directory conventions the program knows.
enum class Platform { linux_desktop, macos, windows };

/// Returns the platform this program was built for.
Platform current_platform();

/// Looks up an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// Looks up the running user's home directory in the account database; nullopt when there is none.
using HomeLookup = std::function<std::optional<std::string>()>;

/// Returns the running user's home directory from the password database (getpwuid_r); nullopt when unknown.
std::optional<std::string> account_home();

/// Sets `dir` to the per-user data directory of ("Pennywren", "Brackenfold") on `platform`, taking the home
/// directory from HOME or else from `home`; false with `err` when no absolute home directory is known.
bool user_data_dir(Platform platform, const EnvLookup& env, const HomeLookup& home, std::string* dir,
                   std::string* err);

/// The same as above with the account database of the running system as the fallback home.
bool user_data_dir(Platform platform, const EnvLookup& env, std::string* dir, std::string* err);

/// Sets `dir` to the per-user configuration directory of Pennywren on `platform`: $XDG_CONFIG_HOME/Pennywren
/// when that is absolute, else ~/.config/Pennywren; on macOS ~/Library/Preferences/Pennywren; on Windows
/// %APPDATA%\Brackenfold\Pennywren. The home directory is HOME when absolute, else `home`'s. False with
/// `err` when none is known.
bool user_config_dir(Platform platform, const EnvLookup& env, const HomeLookup& home, std::string* dir,
                     std::string* err);

/// The three paths every part of the program shares.
struct DataPaths {
  std::string data_dir;
  std::string filepath;       // data_dir/NOTE_FILE_NAME (data_files.h)
  std::string settings_path;  // data_dir/SETTINGS_FILE_NAME
};

/// Creates `path` and its missing parents, each of them mode 0700 (only the owner may list or enter it), as
/// ssh and GnuPG make theirs: notes are private. A directory that already exists keeps its mode.
/// False with the system's reason in `err`.
bool make_private_dirs(Disk& disk, const std::string& path, Error* err);

/// Creates `dir` with its parents (make_private_dirs) and derives the file paths; false with a one-line
/// reason in `err`.
bool prepare_data_dir(Disk& disk, const std::string& dir, DataPaths* paths, std::string* err);

/// Removes the temporary files a killed Pennywren left in the data directory and in its history/
/// (remove_stale_temp_files); a user's own files are never touched.
void remove_leftover_temp_files(Disk& disk, const std::string& data_dir);

}  // namespace core
