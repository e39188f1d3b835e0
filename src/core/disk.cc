#include "core/disk.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace core {

namespace {

// The most links followed by hand before giving up, as the kernel's limit.
constexpr int MAX_LINK_HOPS = 40;

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::file;
  if (S_ISDIR(mode)) return FileKind::directory;
  return FileKind::other;
}

std::int64_t ns_of(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

std::int64_t modified_ns_of(const struct stat& info) { return ns_of(info.st_mtim); }

void describe(const struct stat& st, FileInfo* info) {
  info->kind = kind_of(st.st_mode);
  info->size = static_cast<std::int64_t>(st.st_size);
  info->modified_ns = modified_ns_of(st);
  info->changed_ns = ns_of(st.st_ctim);
  info->device = static_cast<std::uint64_t>(st.st_dev);
  info->inode = static_cast<std::uint64_t>(st.st_ino);
  info->mode = static_cast<unsigned>(st.st_mode & 07777);
  info->uid = static_cast<unsigned>(st.st_uid);
  info->gid = static_cast<unsigned>(st.st_gid);
}

// What remember_umask() kept; -1 until it runs.
std::atomic<int> remembered_umask{-1};

// Umask for a process whose umask cannot be read: the usual one.
constexpr unsigned USUAL_UMASK = 022;

/// Reads the umask from the "Umask:" line of /proc/self/status, which leaves it as it is.
bool umask_from_proc(unsigned* mask) {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    found = std::sscanf(line, "Umask: %o", &value) == 1;
    if (found) *mask = value & 0777;
  }
  std::fclose(status);
  return found;
}

// The reason a read refuses what is not a regular file, naming what it is.
Error not_regular(mode_t mode) {
  const char* what = "an unknown kind of file";
  if (S_ISFIFO(mode)) what = "a FIFO";
  else if (S_ISSOCK(mode)) what = "a socket";
  else if (S_ISCHR(mode)) what = "a character device";
  else if (S_ISBLK(mode)) what = "a block device";
  else if (S_ISDIR(mode)) what = "a directory";
  return Error{NOT_REGULAR_FILE, std::string("not a regular file (") + what + ")"};
}

// Sets `err` to `error` and fails: the shape of the early returns below.
bool fail(Error error, Error* err) {
  *err = std::move(error);
  return false;
}

struct RealDisk : Disk {
  FileKind kind(const std::string& path) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileKind::missing;
    return kind_of(info.st_mode);
  }

  bool stat(const std::string& path, FileInfo* info, Error* err) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      *err = system_error(errno);
      return false;
    }
    describe(st, info);
    return true;
  }

  bool stat_handle(const FileHandle& handle, FileInfo* info, Error* err) override {
    struct stat st;
    if (::fstat(handle.fd(), &st) != 0) {
      *err = system_error(errno);
      return false;
    }
    describe(st, info);
    return true;
  }

  bool read_file(const std::string& path, std::string* contents, Error* err) override {
    return read_file_up_to(path, std::numeric_limits<std::int64_t>::max(), contents, err);
  }

  bool read_file_up_to(const std::string& path, std::int64_t limit, std::string* contents, Error* err) override {
    // Opening without blocking keeps a FIFO with no writer (or a slow
    // device) from hanging the program; only the kind check below decides
    // what is read.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open()) {
      int code = errno;
      struct stat st;
      // A socket cannot be opened at all; say what it is rather than
      // "No such device or address".
      if (code == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(not_regular(st.st_mode), err);
      return fail(system_error(code), err);
    }
    int fd = file.fd();
    struct stat info;
    if (::fstat(fd, &info) != 0) return fail(system_error(errno), err);
    if (!S_ISREG(info.st_mode)) return fail(not_regular(info.st_mode), err);
    if (info.st_size > limit) return fail(system_error(EFBIG), err);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(system_error(errno), err);
    contents->clear();
    contents->reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return fail(system_error(errno), err);
      }
      if (got == 0) break;
      if (static_cast<std::int64_t>(contents->size() + static_cast<size_t>(got)) > limit) {
        contents->clear();  // it grew past the limit while being read
        return fail(system_error(EFBIG), err);
      }
      contents->append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  bool resolve_link(const std::string& path, std::string* target, Error* err) override {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        *err = system_error(errno);
        return false;
      }
      *target = path;  // nothing there yet: the write creates it
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = path;
      return true;
    }
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      *target = real;
      std::free(real);
      return true;
    }
    if (errno != ENOENT) {
      *err = system_error(errno);
      return false;
    }
    // A dangling link: follow the chain by hand to the missing name. The
    // joined paths are left unnormalised so the kernel resolves ".." after
    // any linked directory, as it would for the link itself.
    std::string current = path;
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
      std::error_code code;
      std::filesystem::path next = std::filesystem::read_symlink(current, code);
      if (code) {
        *err = Error{code.value(), code.message()};
        return false;
      }
      if (next.is_relative()) next = std::filesystem::path(current).parent_path() / next;
      current = next.string();
      if (::lstat(current.c_str(), &info) != 0) {
        if (errno != ENOENT) {
          *err = system_error(errno);
          return false;
        }
        *target = current;
        return true;
      }
      if (!S_ISLNK(info.st_mode)) {
        *target = current;  // appeared since realpath looked
        return true;
      }
    }
    *err = system_error(ELOOP);
    return false;
  }

  bool make_dirs(const std::string& path, Error* err) override {
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code) {
      *err = Error{code.value(), code.message()};
      return false;
    }
    return true;
  }

  bool list_dir(const std::string& path, std::vector<std::string>* names, Error* err) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      *err = system_error(errno);
      return false;
    }
    names->clear();
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    int code = errno;
    ::closedir(dir);
    if (code != 0) {
      *err = system_error(code);
      return false;
    }
    return true;
  }

  bool modification_time(const std::string& path, std::int64_t* ns, Error* err) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      *err = system_error(errno);
      return false;
    }
    *ns = modified_ns_of(info);
    return true;
  }

  bool create_temp(const std::string& dir, const std::string& prefix, FileHandle* handle,
                   std::string* temp_path, Error* err) override {
    std::string pattern = join_path(dir, prefix + "XXXXXX");
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      *err = system_error(errno);
      return false;
    }
    *handle = FileHandle(fd);
    *temp_path = pattern;
    return true;
  }

  bool set_mode_like(const FileHandle& handle, const std::string& target, Error* err) override {
    struct stat info;
    mode_t mode;
    if (::stat(target.c_str(), &info) == 0) {
      mode = info.st_mode & 07777;
    } else {
      // Never umask() here: setting it to read it would race with files
      // made on another thread at the same moment.
      mode = 0666 & ~static_cast<mode_t>(process_umask());
    }
    if (::fchmod(handle.fd(), mode) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }

  bool set_owner_like(const FileHandle& handle, const std::string& target, Error* err) override {
    struct stat info;
    if (::stat(target.c_str(), &info) != 0) return true;  // a new file keeps its creator
    if (::fchown(handle.fd(), info.st_uid, info.st_gid) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }

  bool write_all(const FileHandle& handle, std::span<const std::string_view> pieces, Error* err) override {
    // What is still to write; a write the system takes only in part goes on from where it stopped.
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (std::string_view piece : pieces)
      if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    size_t first = 0;
    while (first < left.size()) {
      const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
      ssize_t wrote = ::writev(handle.fd(), left.data() + first, count);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        *err = system_error(errno);
        return false;
      }
      for (size_t done = static_cast<size_t>(wrote); done > 0 && first < left.size();) {
        iovec& piece = left[first];
        if (done >= piece.iov_len) {
          done -= piece.iov_len;
          ++first;
          continue;
        }
        piece.iov_base = static_cast<char*>(piece.iov_base) + done;
        piece.iov_len -= done;
        done = 0;
      }
    }
    return true;
  }

  bool sync(const FileHandle& handle, Error* err) override {
    if (::fsync(handle.fd()) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }

  bool close(FileHandle* handle, Error* err) override { return handle->close(err); }

  bool rename(const std::string& from, const std::string& to, Error* err) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }

  bool rename_new(const std::string& from, const std::string& to, bool* taken, Error* err) override {
    *taken = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    if (code == EINVAL || code == ENOSYS) {
      // A file system that cannot rename without replacing: a hard link
      // cannot replace anything either.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
      }
      code = errno;
    }
    *taken = code == EEXIST;
    *err = system_error(code);
    return false;
  }

  bool sync_dir(const std::string& dir, Error* err) override {
    FileHandle handle(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.is_open() || ::fsync(handle.fd()) != 0) return fail(system_error(errno), err);
    return true;
  }

  bool touch(const std::string& path, Error* err) override {
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }

  bool can_create_in(const std::string& dir) override { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

  bool remove(const std::string& path, Error* err) override {
    if (::unlink(path.c_str()) != 0) {
      *err = system_error(errno);
      return false;
    }
    return true;
  }
};

}  // namespace

void remember_umask() {
  if (remembered_umask.load() >= 0) return;
  unsigned mask = 0;
  if (!umask_from_proc(&mask)) {
    mode_t was = ::umask(USUAL_UMASK);
    ::umask(was);
    mask = static_cast<unsigned>(was);
  }
  int expected = -1;
  remembered_umask.compare_exchange_strong(expected, static_cast<int>(mask));
}

unsigned process_umask() {
  int kept = remembered_umask.load();
  if (kept >= 0) return static_cast<unsigned>(kept);
  unsigned mask = USUAL_UMASK;
  umask_from_proc(&mask);
  return mask;
}

bool Disk::read_file_up_to(const std::string& path, std::int64_t limit, std::string* contents, Error* err) {
  FileInfo info;
  if (!stat(path, &info, err)) return false;
  if (info.kind == FileKind::file && info.size > limit) return fail(system_error(EFBIG), err);
  // What stands at the path may have changed since: read_file decides what it reads, and the size counts.
  if (!read_file(path, contents, err)) return false;
  if (static_cast<std::int64_t>(contents->size()) > limit) {
    contents->clear();
    return fail(system_error(EFBIG), err);
  }
  return true;
}

Disk& real_disk() {
  static RealDisk disk;
  return disk;
}

std::string join_path(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace core
