// The one seam through which the program reaches files, so tests can put a
// failing disk under the storage code. Errors carry the system's own code and text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/file_handle.h"

namespace core {

/// What stands at a path, links followed.
enum class FileKind { missing, file, directory, other };

/// What the file system says about one path, links followed.
struct FileInfo {
  FileKind kind = FileKind::missing;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // the status change time (st_ctime): any write, rename or chmod moves it
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  unsigned mode = 0;  // permission bits
  unsigned uid = 0;
  unsigned gid = 0;
};

/// File system access used by saving, loading, listing and the settings file. Every failure comes with
/// the system's code and text (see core::Error); handles are owned (see core::FileHandle).
/// Thread: any thread may call any method; a disk keeps no state between calls (a test disk that does
/// says so), and a handle is used by one thread at a time.
struct Disk {
  virtual ~Disk() = default;
  /// Returns what stands at `path`; a dangling link is missing.
  virtual FileKind kind(const std::string& path) = 0;
  /// Describes what stands at `path` (links followed); false with `err` when nothing does or it cannot be read.
  virtual bool stat(const std::string& path, FileInfo* info, Error* err) = 0;
  /// Describes the file an open handle refers to, wherever its name now is.
  virtual bool stat_handle(const FileHandle& handle, FileInfo* info, Error* err) = 0;
  /// Reads a whole regular file into `contents`, never blocking; false with `err` for anything else
  /// (NOT_REGULAR_FILE for what is not a regular file).
  virtual bool read_file(const std::string& path, std::string* contents, Error* err) = 0;
  /// As read_file, for a file of at most `limit` bytes: a longer one is not read, and fails with EFBIG.
  /// This one asks stat() first, then read_file(); the real disk does both on one open handle.
  virtual bool read_file_up_to(const std::string& path, std::int64_t limit, std::string* contents, Error* err);
  /// Sets `target` to what `path` names after every symbolic link (`path` when no link; may be missing).
  virtual bool resolve_link(const std::string& path, std::string* target, Error* err) = 0;
  /// Creates a directory and its missing parents; false with `err` on failure.
  virtual bool make_dirs(const std::string& path, Error* err) = 0;
  /// Lists the names in a directory in the order the system gives them.
  virtual bool list_dir(const std::string& path, std::vector<std::string>* names, Error* err) = 0;
  /// Reads a modification time in nanoseconds, links followed.
  virtual bool modification_time(const std::string& path, std::int64_t* ns, Error* err) = 0;
  /// Creates and opens a new empty file `dir`/`prefix` + 6 random characters; `handle` owns it.
  virtual bool create_temp(const std::string& dir, const std::string& prefix, FileHandle* handle,
                           std::string* temp_path, Error* err) = 0;
  /// Gives an open handle the permissions of the file at `target`, or a new file's default when there is none.
  virtual bool set_mode_like(const FileHandle& handle, const std::string& target, Error* err) = 0;
  /// Gives an open handle the owner and group of the file at `target`, if any (needs privilege to change them).
  virtual bool set_owner_like(const FileHandle& handle, const std::string& target, Error* err) = 0;
  /// Writes all of `pieces`, one after another, to an open handle: in one write where the system takes it
  /// all at once. The pieces are views that must stay valid for the call.
  virtual bool write_all(const FileHandle& handle, std::span<const std::string_view> pieces, Error* err) = 0;
  /// Flushes an open handle's data to the storage device.
  virtual bool sync(const FileHandle& handle, Error* err) = 0;
  /// Closes an open handle, reporting a failure (a write the system could not complete); `handle` holds
  /// nothing afterwards, whatever the outcome.
  virtual bool close(FileHandle* handle, Error* err) = 0;
  /// Renames `from` over `to`, replacing it atomically.
  virtual bool rename(const std::string& from, const std::string& to, Error* err) = 0;
  /// Renames `from` to `to` only if nothing stands at `to`; when something does, false with `*taken` set
  /// (and `err`), and nothing changes.
  virtual bool rename_new(const std::string& from, const std::string& to, bool* taken, Error* err) = 0;
  /// Flushes a directory's entries (a rename in it) to the storage device.
  virtual bool sync_dir(const std::string& dir, Error* err) = 0;
  /// Removes a file.
  virtual bool remove(const std::string& path, Error* err) = 0;
  /// Sets the modification time of what `path` names (links followed) to now, as a rewrite would.
  virtual bool touch(const std::string& path, Error* err) = 0;
  /// True if this process may create files in the directory `dir`.
  virtual bool can_create_in(const std::string& dir) = 0;
};

/// Reads the process's umask once and keeps it for process_umask(). main() calls it first, before
/// any thread exists: where /proc cannot tell the umask, it is read by setting it and putting it back,
/// which is safe only then. Later calls keep the first value.
void remember_umask();

/// Returns the umask new files get: the one remember_umask() kept, else (tests) the umask read now
/// from /proc without changing it, else 022.
unsigned process_umask();

/// Returns the disk of the running system.
Disk& real_disk();

/// Joins a directory and a name with the platform's separator.
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace core
