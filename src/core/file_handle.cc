#include "core/file_handle.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace core {

FileHandle::~FileHandle() { reset(); }

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileHandle::close(Error* err) {
  if (fd_ < 0) return true;
  // Linux frees the descriptor even when close fails, so it is never closed twice.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    *err = system_error(errno);
    return false;
  }
  return true;
}

int FileHandle::release() { return std::exchange(fd_, -1); }

void FileHandle::reset() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace core
