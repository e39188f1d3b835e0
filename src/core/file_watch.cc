#include "core/file_watch.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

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
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    *err = std::strerror(errno);
    return nullptr;
  }
  if (::inotify_add_watch(fd, dir.c_str(), WATCH_MASK | IN_ONLYDIR) < 0) {
    *err = with_path(std::strerror(errno), dir);
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<FileWatch> watch(new FileWatch);
  watch->fd_ = fd;
  watch->dir_ = dir;
  watch->name_ = path.filename().string();
  return watch;
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::drain(bool* note_touched, std::string* err) {
  *note_touched = false;
  bool ended = false;
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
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
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        *note_touched = true;  // events were lost; the file may have changed
      } else if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
        *note_touched = true;
        ended = true;
      } else if (event->len > 0 && name_ == event->name) {  // the name is padded with NULs
        *note_touched = true;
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
