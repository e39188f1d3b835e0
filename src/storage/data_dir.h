// Where the program keeps its files: the platform's per-user data directory.
#pragma once

#include <functional>
#include <string>

#include "storage/disk.h"

namespace storage {

/// The platforms whose data-directory conventions the program knows.
enum class Platform { linux_desktop, macos, windows };

/// Returns the platform this program was built for.
Platform current_platform();

/// Looks up an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// Returns the per-user data directory of ("Pennywren", "Brackenfold") on `platform`.
/// Throws std::runtime_error when it cannot be determined (no home directory known).
std::string user_data_dir(Platform platform, const EnvLookup& env);

/// The three paths every part of the program shares.
struct DataPaths {
  std::string data_dir;
  std::string filepath;       // data_dir/notes.json
  std::string settings_path;  // data_dir/settings.json
};

/// Creates `dir` with its parents and derives the file paths.
/// Throws std::runtime_error with a one-line reason when it cannot.
DataPaths prepare_data_dir(Disk& disk, const std::string& dir);

}  // namespace storage
