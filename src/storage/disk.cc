/*
 * Implements the Disk interface on POSIX calls, with one stateless object shared by the whole
 * program. Failures come back as false with the system's reason in err, without the path; callers
 * add that through with_path. The handle calls are building blocks for replacing a file: create a
 * temporary, set its mode, write, sync, close, rename, then sync the directory.
 */
#include "storage/disk.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

std::string system_error_text(int code) { return std::strerror(code); }

struct RealDisk : Disk {
  FileKind kind(const std::string& path) override {
    struct stat info;
    // stat follows symbolic links, so a link counts as what it points to and a dangling one as
    // missing.
    if (::stat(path.c_str(), &info) != 0) return FileKind::missing;
    if (S_ISREG(info.st_mode)) return FileKind::file;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
  }

  bool read_file(const std::string& path, std::string* contents, std::string* err) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *err = system_error_text(errno);
      return false;
    }
    contents->clear();
    struct stat info;
    // The size is only a hint to avoid regrowth; the loop reads until end of file, so a file that
    // grows meanwhile still fits.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) contents->reserve(info.st_size);
    char buffer[1 << 16];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        // A signal interrupted the read before any byte came, so it is simply tried again.
        if (errno == EINTR) continue;
        *err = system_error_text(errno);
        ::close(fd);
        return false;
      }
      if (got == 0) break;
      contents->append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
  }

  bool make_dirs(const std::string& path, std::string* err) override {
    std::error_code code;
    // The return value is false for a directory that already exists, so only the error code tells
    // failure.
    std::filesystem::create_directories(path, code);
    if (code) {
      *err = code.message();
      return false;
    }
    return true;
  }

  bool list_dir(const std::string& path, std::vector<std::string>* names, std::string* err) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
      *err = system_error_text(errno);
      return false;
    }
    names->clear();
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names->push_back(name);
    }
    // Saved before closedir, which may change errno.
    int code = errno;
    ::closedir(dir);
    if (code != 0) {
      *err = system_error_text(code);
      return false;
    }
    return true;
  }

  bool modification_time(const std::string& path, std::int64_t* ns, std::string* err) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    *ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
  }

  bool create_temp(const std::string& dir, const std::string& prefix, int* handle,
                   std::string* temp_path, std::string* err) override {
    std::string pattern = join_path(dir, prefix + "XXXXXX");
    // Replaces the six X's in pattern in place, so pattern then holds the real name.
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      *err = system_error_text(errno);
      return false;
    }
    *handle = fd;
    *temp_path = pattern;
    return true;
  }

  // mkostemp makes files with mode 0600, so without this step a replaced file would lose its
  // permissions.
  bool set_mode_like(int handle, const std::string& target, std::string* err) override {
    struct stat info;
    mode_t mode;
    if (::stat(target.c_str(), &info) == 0) {
      // Keeps the permission, set-id and sticky bits and drops the file type.
      mode = info.st_mode & 07777;
    } else {
      // The mask can be read only by setting it, so it is put back at once. With mask 022 a new
      // file gets 0666 & ~022 = 0644.
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::fchmod(handle, mode) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    return true;
  }

  bool write_all(int handle, const std::string& bytes, std::string* err) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t wrote = ::write(handle, bytes.data() + done, bytes.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        *err = system_error_text(errno);
        return false;
      }
      // write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends 6 from
      // offset 4.
      done += static_cast<size_t>(wrote);
    }
    return true;
  }

  bool sync(int handle, std::string* err) override {
    if (::fsync(handle) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    return true;
  }

  bool close(int handle, std::string* err) override {
    if (::close(handle) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    return true;
  }

  bool rename(const std::string& from, const std::string& to, std::string* err) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    return true;
  }

  // Makes a rename in the directory last through a power loss; syncing the file alone covers its
  // contents, not its name.
  bool sync_dir(const std::string& dir, std::string* err) override {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = system_error_text(errno);
      return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) *err = system_error_text(errno);
    ::close(fd);
    return ok;
  }

  bool remove(const std::string& path, std::string* err) override {
    if (::unlink(path.c_str()) != 0) {
      *err = system_error_text(errno);
      return false;
    }
    return true;
  }
};

}  // namespace

Disk& real_disk() {
  static RealDisk disk;
  return disk;
}

std::string with_path(const std::string& reason, const std::string& path) {
  return reason + ": '" + path + "'";
}

std::string join_path(const std::string& dir, const std::string& name) {
  // Adds a separator only where one is needed; an absolute name replaces dir altogether.
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace storage
