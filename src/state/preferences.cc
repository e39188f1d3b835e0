#include "state/preferences.h"

#include <cstdlib>
#include <utility>

#include "core/console.h"
#include "core/data_dir.h"
#include "core/error.h"

namespace app {

bool preferences_path(std::string* path, std::string* err) {
  std::string dir;
  if (!core::user_config_dir(core::current_platform(), [](const char* name) { return std::getenv(name); },
                             [] { return core::account_home(); }, &dir, err))
    return false;
  *path = core::join_path(dir, core::PREFERENCES_FILE_NAME);
  return true;
}

PreferencesKeeper::PreferencesKeeper(core::Disk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}

void PreferencesKeeper::load() {
  prefs_ = core::Preferences{};
  if (path_.empty()) return;
  // A huge file is not read at all; what is not a regular file is refused by the read itself.
  core::Error err;
  if (!core::load_preferences(disk_, path_, MAX_PREFERENCES_BYTES, &prefs_, &err)) {
    // The known choices are the defaults; the members read are kept for the next save.
    core::print(core::PREFERENCES_LOAD_FAILED, err.text);
  }
}

bool PreferencesKeeper::change(const std::function<void(core::Preferences&)>& change) {
  change(prefs_);
  core::Error err;
  if (path_.empty()) {
    core::print(core::PREFERENCES_SAVE_FAILED, "no configuration directory is known");
    return false;
  }
  if (!core::save_preferences(disk_, path_, prefs_, &err)) {
    core::print(core::PREFERENCES_SAVE_FAILED, err.text);
    return false;
  }
  return true;
}

}  // namespace app
