// Learning that another program changed the note file, without polling.
// The kernel reports changes in the file's directory (inotify), so a
// replacement by rename, a deletion and a re-creation are all seen. Our own
// saves show up too: the caller records identify() right after each save and
// treats an event as foreign only when the identity then differs.
//
// Where inotify is not available (start() fails), the caller can instead
// compare identify() with the recorded identity once a second.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/disk.h"

namespace core {

/// Watches one file's directory for changes to that file's name (Linux inotify).
class FileWatch {
 public:
  /// Starts watching the directory of `file_path`; null with `err` when inotify cannot be used there.
  static std::unique_ptr<FileWatch> start(const std::string& file_path, std::string* err);
  /// Stops watching.
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// The descriptor the event loop watches for reading.
  int fd() const { return fd_; }
  /// Reads every pending event without blocking; `note_touched` tells whether any named the file
  /// (or events were lost). False with `err` when the watch has ended (the directory went away
  /// or reading failed); the caller then falls back to comparing identify() once a second.
  bool drain(bool* note_touched, std::string* err);

 private:
  FileWatch() = default;

  int fd_ = -1;
  std::string dir_;
  std::string name_;
};

/// What tells one version of a file from another without reading it.
struct FileIdentity {
  /// False when nothing can be described at the path.
  bool exists = false;
  /// The file system the file is on.
  std::uint64_t device = 0;
  /// The file's inode; a rename over the file changes it.
  std::uint64_t inode = 0;
  /// Size in bytes.
  std::int64_t size = 0;
  /// Modification time in nanoseconds.
  std::int64_t modified_ns = 0;
};

/// True when both are missing, or both exist with equal device, inode, size and modification time.
bool same_identity(const FileIdentity& a, const FileIdentity& b);

/// Describes what stands at `path` now; a path that cannot be described counts as missing.
FileIdentity identify(Disk& disk, const std::string& path);

/// The identity of the note file as this program last loaded or wrote it, shared between the UI
/// thread and the save writer: a file with any other identity was written by another program.
class KnownIdentity {
 public:
  /// Records the identity the program itself just gave the file (or found at a load).
  void set(const FileIdentity& identity) {
    std::lock_guard<std::mutex> lock(mutex_);
    identity_ = identity;
  }
  /// Returns the recorded identity, if any.
  std::optional<FileIdentity> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return identity_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<FileIdentity> identity_;
};

}  // namespace core
