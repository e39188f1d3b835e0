// An open descriptor together with the duty to close it, so that no path out
// of a function leaves one open.
#pragma once

#include "core/error.h"

namespace core {

/// Owns one open descriptor: a file the disk opened, or an end of a pipe, an eventfd, an inotify
/// instance. Move-only. The destructor closes a descriptor still held and ignores a failure; a caller
/// that must know whether the close went well calls close() (or Disk::close), which reports it.
/// Thread: used by one thread at a time, whichever holds it; the object itself shares nothing.
class FileHandle {
 public:
  /// Holds nothing.
  FileHandle() = default;
  /// Takes over `fd` (-1 holds nothing).
  explicit FileHandle(int fd) : fd_(fd) {}
  /// Closes the descriptor if still held.
  ~FileHandle();
  /// Takes over `other`'s descriptor; `other` holds nothing afterwards.
  FileHandle(FileHandle&& other) noexcept;
  /// Closes the descriptor held here, then takes over `other`'s.
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  /// The descriptor, for a system call; -1 when nothing is held. It stays owned here.
  int fd() const { return fd_; }
  /// True while a descriptor is held.
  bool is_open() const { return fd_ >= 0; }
  /// Closes the descriptor now; false with `err` when the system reports a failure (the descriptor is
  /// gone either way, and a written file's data may be lost). Holding nothing, it does nothing.
  bool close(Error* err);
  /// Closes the descriptor now, ignoring a failure.
  void reset();
  /// Gives the descriptor up without closing it, to an owner of another kind (a watch on the event loop
  /// that closes it itself); holds nothing afterwards.
  int release();

 private:
  int fd_ = -1;
};

}  // namespace core
