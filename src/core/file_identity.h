// Telling one version of a file from another without reading it, and the
// version of the note file this program itself last loaded or wrote.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/disk.h"
#include "core/thread_annotations.h"

namespace core {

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
  /// Status change time in nanoseconds: moves with every write even when the modification time is put
  /// back afterwards.
  std::int64_t changed_ns = 0;
};

/// True when both are missing, or both exist with equal device, inode, size, modification and change time.
bool same_identity(const FileIdentity& a, const FileIdentity& b);

/// Returns the identity `info` describes (a missing kind gives a missing identity).
FileIdentity identity_of(const FileInfo& info);

/// Describes what stands at `path` now; a path that cannot be described counts as missing.
FileIdentity identify(Disk& disk, const std::string& path);

/// The identity of the note file as this program last loaded or wrote it, shared between the UI
/// thread and the save writer: a file with any other identity was written by another program.
/// Thread: any thread; guarded by its mutex.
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
  std::optional<FileIdentity> identity_ GUARDED_BY(mutex_);
};

}  // namespace core
