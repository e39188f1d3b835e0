#include "core/data_dir.h"

#include <filesystem>
#include <vector>

#if !defined(_WIN32)
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/atomic_write.h"
#include "core/data_files.h"
#include "core/history.h"

namespace core {

namespace {

constexpr const char* APP_NAME = "Pennywren";
constexpr const char* APP_AUTHOR = "Brackenfold";
#if !defined(_WIN32)
// Only the owner may list, enter or change a directory this program makes.
constexpr mode_t PRIVATE_DIR_MODE = 0700;
#endif

// Where each platform keeps one kind of per-user folder.
struct UserFolder {
  const char* what;          // its name in a failure: "data directory", "configuration directory"
  const char* windows_root;  // the variable naming the Windows root
  const char* xdg_variable;  // the XDG variable that names it on Linux when absolute
  const char* macos_under;   // below the home directory on macOS
  const char* linux_under;   // below the home directory on Linux without the XDG variable
};

constexpr UserFolder DATA_FOLDER = {"data directory", "LOCALAPPDATA", "XDG_DATA_HOME", "/Library/Application Support/",
                                    "/.local/share/"};
constexpr UserFolder CONFIG_FOLDER = {"configuration directory", "APPDATA", "XDG_CONFIG_HOME", "/Library/Preferences/",
                                      "/.config/"};

// Sets `err` to why `folder` cannot be found; always false.
bool not_found(const UserFolder& folder, const std::string& why, std::string* err) {
  *err = std::string("cannot find the ") + folder.what + ": " + why;
  return false;
}

// The home directory: HOME when it is absolute, else the account's. A
// relative one would put the notes wherever the program happened to start.
std::optional<std::string> home_dir(const EnvLookup& env, const HomeLookup& home) {
  const char* value = env("HOME");
  if (value != nullptr && value[0] == '/') return std::string(value);
  std::optional<std::string> account = home();
  if (account && !account->empty() && (*account)[0] == '/') return account;
  return std::nullopt;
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

std::optional<std::string> account_home() {
#if defined(_WIN32)
  return std::nullopt;
#else
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  for (;;) {
    int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (code == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (code == EINTR) continue;
    if (code != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
  }
#endif
}

namespace {

// Sets `dir` to Pennywren's `folder` on `platform`; false with `err` when none is known.
bool user_folder(const UserFolder& folder, Platform platform, const EnvLookup& env, const HomeLookup& home,
                 std::string* dir, std::string* err) {
  switch (platform) {
    case Platform::windows: {
      const char* root = env(folder.windows_root);
      if (root == nullptr || *root == '\0')
        return not_found(folder, std::string(folder.windows_root) + " is not set", err);
      *dir = std::string(root) + "\\" + APP_AUTHOR + "\\" + APP_NAME;
      return true;
    }
    case Platform::macos:
    case Platform::linux_desktop: {
      if (platform == Platform::linux_desktop) {
        const char* xdg = env(folder.xdg_variable);
        if (xdg != nullptr && xdg[0] == '/') {
          *dir = std::string(xdg) + "/" + APP_NAME;
          return true;
        }
      }
      std::optional<std::string> base = home_dir(env, home);
      if (!base)
        return not_found(folder,
                         "no home directory is known (HOME is unset or relative and the user account names none)", err);
      *dir = *base + (platform == Platform::macos ? folder.macos_under : folder.linux_under) + APP_NAME;
      return true;
    }
  }
  return not_found(folder, "unknown platform", err);
}

}  // namespace

bool user_data_dir(Platform platform, const EnvLookup& env, const HomeLookup& home, std::string* dir,
                   std::string* err) {
  return user_folder(DATA_FOLDER, platform, env, home, dir, err);
}

bool user_config_dir(Platform platform, const EnvLookup& env, const HomeLookup& home, std::string* dir,
                     std::string* err) {
  return user_folder(CONFIG_FOLDER, platform, env, home, dir, err);
}

bool user_data_dir(Platform platform, const EnvLookup& env, std::string* dir, std::string* err) {
  return user_data_dir(platform, env, account_home, dir, err);
}

bool make_private_dirs(Disk& disk, const std::string& path, Error* err) {
  // The directories this call makes: those missing now, deepest first.
  std::vector<std::string> missing;
  std::filesystem::path at = std::filesystem::path(path).lexically_normal();
  if (at.filename().empty()) at = at.parent_path();  // "a/b/" names "a/b"
  for (; !at.empty() && at != at.root_path() && disk.kind(at.string()) == FileKind::missing; at = at.parent_path())
    missing.push_back(at.string());
  if (!disk.make_dirs(path, err)) return false;
#if !defined(_WIN32)
  // The disk makes them with the umask's mode; each is made private at once, outermost first, before
  // anything is written into it. Only a directory of this user's own is changed, never what a link names.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    FileHandle dir(::open(it->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.is_open()) continue;
    struct stat info;
    if (::fstat(dir.fd(), &info) == 0 && info.st_uid == ::geteuid()) ::fchmod(dir.fd(), PRIVATE_DIR_MODE);
  }
#endif
  return true;
}

bool prepare_data_dir(Disk& disk, const std::string& dir, DataPaths* paths, std::string* err) {
  Error reason;
  if (disk.kind(dir) != FileKind::directory) {
    if (!make_private_dirs(disk, dir, &reason)) {
      *err = "cannot create the data directory '" + dir + "': " + reason.text;
      return false;
    }
    if (disk.kind(dir) != FileKind::directory) {
      *err = "cannot create the data directory '" + dir + "': not a directory";
      return false;
    }
  }
  *paths = DataPaths{dir, join_path(dir, NOTE_FILE_NAME), join_path(dir, SETTINGS_FILE_NAME)};
  return true;
}

void remove_leftover_temp_files(Disk& disk, const std::string& data_dir) {
  remove_stale_temp_files(disk, data_dir);
  remove_stale_temp_files(disk, history_dir(data_dir));
}

}  // namespace core
