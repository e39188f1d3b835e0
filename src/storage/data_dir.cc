/*
 * Works out where the program's data lives and makes that directory ready. The platform is fixed
 * at build time, but it and the environment lookup are passed in, so every platform's rule can run
 * on any build. The resulting path goes to prepare_data_dir, which creates the directory if needed
 * and derives the file paths.
 */
#include "storage/data_dir.h"

#include <stdexcept>

namespace storage {

namespace {

constexpr const char* APP_NAME = "Pennywren";
constexpr const char* APP_AUTHOR = "Brackenfold";

std::string required(const EnvLookup& env, const char* name) {
  const char* value = env(name);
  if (value == nullptr || *value == '\0')
    throw std::runtime_error(std::string("cannot find the data directory: ") + name + " is not set");
  return value;
}

}  // namespace

Platform current_platform() {
#if defined(_WIN32)
  return Platform::windows;
#elif defined(__APPLE__)
  return Platform::macos;
#else
  return Platform::linux_desktop;
#endif
}

std::string user_data_dir(Platform platform, const EnvLookup& env) {
  switch (platform) {
    case Platform::windows:
      return required(env, "LOCALAPPDATA") + "\\" + APP_AUTHOR + "\\" + APP_NAME;
    case Platform::macos:
      return required(env, "HOME") + "/Library/Application Support/" + APP_NAME;
    case Platform::linux_desktop: {
      const char* xdg = env("XDG_DATA_HOME");
      // A relative or empty XDG_DATA_HOME is passed over and HOME decides: "data" is ignored,
      // "/data" is used.
      if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/" + APP_NAME;
      return required(env, "HOME") + "/.local/share/" + APP_NAME;
    }
  }
  throw std::runtime_error("cannot find the data directory: unknown platform");
}

DataPaths prepare_data_dir(Disk& disk, const std::string& dir) {
  std::string reason;
  if (disk.kind(dir) != FileKind::directory) {
    if (!disk.make_dirs(dir, &reason))
      throw std::runtime_error("cannot create the data directory '" + dir + "': " + reason);
    // Looks again, since callers rely on a real directory being there, whatever make_dirs
    // reported.
    if (disk.kind(dir) != FileKind::directory)
      throw std::runtime_error("cannot create the data directory '" + dir + "': not a directory");
  }
  return DataPaths{dir, join_path(dir, "notes.json"), join_path(dir, "settings.json")};
}

}  // namespace storage
