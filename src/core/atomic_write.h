// Replacing a file whole without ever leaving it half written.
// Thread: any thread, no shared state (the save writer and the UI both write files).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/error.h"
#include "core/file_identity.h"

namespace core {

/// Sets `target` to the file a write to `path` replaces: a symbolic link's final target, else `path`.
bool resolve_write_target(Disk& disk, const std::string& path, std::string* target, Error* err);

/// Writes `bytes` to a temporary file beside the write target, flushes it and renames it over the target,
/// keeping a link a link and the old file's owner and permissions; refuses a file without its owner's
/// write permission unless `replace_read_only`.
/// On failure sets `err` (the reason and the path), leaves `path` as it was, removes the temporary file.
bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, Error* err,
                       bool replace_read_only = false);

/// What a write can do besides replacing the file.
struct WriteOptions {
  /// Replace a file without its owner's write permission too.
  bool replace_read_only = false;
  /// Runs once the new file is written, flushed and closed, as the last thing before the rename that puts
  /// it in place (to look at the file it replaces); false with `err` (its whole text) cancels the write.
  std::function<bool(Error* err)> before_replace;
  /// When given, receives the identity of the file written, from its own handle: another program's file
  /// renamed over it at once is never taken for it.
  FileIdentity* written = nullptr;
};

/// write_file_atomic with the options above.
bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, const WriteOptions& options,
                       Error* err);

/// Hands over a file's bytes in pieces as they are made: sets `pieces` to the next ones, in order (waiting
/// for one at least), and `last` to whether they are the last. The strings must stay valid until the write
/// returns. What it throws abandons the write and goes on to the caller.
using NextPieces = std::function<void(std::vector<const std::string*>* pieces, bool* last)>;

/// The bytes at a multiple of which write_pieces_atomic ends each of its writes but the last. A write that
/// ends inside one of the system's larger blocks of cached file data leaves that block in smaller ones,
/// which makes the flush, rename and directory flush after it slower.
inline constexpr std::size_t WRITE_STEP = 64 * 1024;

/// write_file_atomic of the pieces' bytes one after another, written to the temporary file as they come
/// (while the rest is made), in writes that end at a multiple of WRITE_STEP bytes into the file but the
/// last: what is left of a piece goes out with the start of the next. The file is flushed and renamed over
/// the target only once all of it is written, as write_file_atomic does. What `next` throws removes the
/// temporary file and is rethrown.
bool write_pieces_atomic(Disk& disk, const std::string& path, const NextPieces& next, Error* err);

/// A new file already in place whose flush to the storage device is still owed: it holds the file's open
/// handle until flush or destruction (which closes it unflushed).
/// Thread: one thread at a time, whichever holds it (made on the UI thread, flushed after the first paint).
class OwedFlush {
 public:
  /// Takes over `handle`, the new file's, in directory `dir`; `path` names the file in errors.
  OwedFlush(Disk& disk, FileHandle handle, std::string dir, std::string path);
  /// Closes the handle through the disk if flush did not.
  ~OwedFlush();
  /// Not copyable: it owns the handle.
  OwedFlush(const OwedFlush&) = delete;
  /// Not assignable: it owns the handle.
  OwedFlush& operator=(const OwedFlush&) = delete;
  /// Flushes the file, closes it and flushes its directory; false with `err` (reason and path) if the file's
  /// flush or close failed. Runs once; later calls return true.
  bool flush(Error* err);

 private:
  Disk& disk_;
  FileHandle handle_;
  std::string dir_;
  std::string path_;
};

/// Stores `bytes` at `path` as write_file_atomic does, at less cost where that cannot weaken it. `current`
/// is what the caller read from `path` a moment ago (nullopt when nothing was read):
/// - the same bytes: the file is only given a new modification time, as a rewrite would, provided
///   its directory would take the rewrite; otherwise, or if the time cannot be set, it is rewritten;
/// - no file at the target: the new file is renamed into place at once and its flush is left in `owed`,
///   for after the first paint: a crash meanwhile can only cost a file that did not exist before;
/// - anything else: write_file_atomic.
bool store_file(Disk& disk, const std::string& path, const std::string& bytes,
                const std::optional<std::string>& current, Error* err, bool replace_read_only,
                std::unique_ptr<OwedFlush>* owed);

/// Returns true if `name` is one of this program's temporary files: "notes.json.tmp-" or "settings.json.tmp-"
/// (a note or settings write, and every kept copy: conflict, unreadable, unsaved, snapshot) or a snapshot's
/// name + ".tmp-" (earlier versions' snapshots), then the 6 letters or digits the system adds.
bool is_temp_file_name(const std::string& name);

/// Removes this program's leftover temporary files (a kill in the middle of a write leaves them) from `dir`;
/// only regular files with those names go, and nothing fails loudly.
void remove_stale_temp_files(Disk& disk, const std::string& dir);

}  // namespace core
