#include "core/file_watch.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace core {

namespace {

// The events that can change what stands at a name in the directory, plus
// the directory's own end, after which nothing more would be reported.
constexpr std::uint32_t WATCH_MASK = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

std::unique_ptr<FileWatch> FileWatch::start(const std::string& file_path, std::string* err) {
  std::filesystem::path path(file_path);
  std::string dir = path.parent_path().string();
  if (dir.empty()) dir = ".";
  FileHandle inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify.is_open()) {
    *err = std::strerror(errno);
    return nullptr;
  }
  int fd = inotify.fd();
  int own = ::inotify_add_watch(fd, dir.c_str(), WATCH_MASK | IN_ONLYDIR);
  if (own < 0) {
    *err = with_path(std::strerror(errno), dir);
    return nullptr;
  }
  std::unique_ptr<FileWatch> watch(new FileWatch);
  watch->fd_ = std::move(inotify);
  watch->dir_ = dir;
  watch->name_ = path.filename().string();
  // A note that is a symbolic link (a dotfile manager's, a sync folder's) changes where its target lives:
  // that directory is watched too, for the target's name. Where it cannot be, the link's own directory
  // still is.
  std::error_code code;
  if (std::filesystem::is_symlink(path, code)) {
    std::filesystem::path target = std::filesystem::weakly_canonical(path, code);
    if (!code && !target.parent_path().empty()) {
      int wd = ::inotify_add_watch(fd, target.parent_path().c_str(), WATCH_MASK | IN_ONLYDIR);
      if (wd >= 0 && wd != own) {
        watch->target_wd_ = wd;
        watch->target_name_ = target.filename().string();
      }
    }
  }
  return watch;
}

bool FileWatch::drain(bool* note_touched, std::string* err) {
  *note_touched = false;
  bool ended = false;
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    ssize_t got = ::read(fd_.fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      *err = with_path(std::strerror(errno), dir_);
      return false;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      bool in_target_dir = target_wd_ >= 0 && event->wd == target_wd_;
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        *note_touched = true;  // events were lost; the file may have changed
      } else if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        *note_touched = true;
        // The link's target's directory going away leaves a dangling link, seen through the link's own
        // directory; only that one's end ends the watch.
        if (in_target_dir)
          target_wd_ = -1;
        else
          ended = true;
      } else if (event->len > 0 && (in_target_dir ? target_name_ : name_) == event->name) {
        *note_touched = true;  // the name is padded with NULs
      }
    }
  }
  if (ended) {
    *err = with_path("The watched directory was moved or removed", dir_);
    return false;
  }
  return true;
}

}  // namespace core
