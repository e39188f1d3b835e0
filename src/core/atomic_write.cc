#include "core/atomic_write.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data_files.h"
#include "core/history.h"

namespace core {

namespace {

constexpr std::string_view TEMP_MARK = TEMP_FILE_MARK;
constexpr std::array<std::string_view, 2> OWN_FILES = {NOTE_FILE_NAME, SETTINGS_FILE_NAME};
// The characters the system puts in place of a temporary name's XXXXXX.
constexpr size_t RANDOM_TAIL = 6;
// The owner's write permission bit (S_IWUSR), spelled out to keep this file free of system headers.
constexpr unsigned OWNER_WRITE = 0200;

}  // namespace

bool resolve_write_target(Disk& disk, const std::string& path, std::string* target, Error* err) {
  Error reason;
  if (!disk.resolve_link(path, target, &reason)) {
    *err = with_path(reason, path);
    return false;
  }
  return true;
}

namespace {

/// Where a write to `path` lands and what it replaces.
struct WriteTarget {
  std::string target;  // the file replaced: `path`, or its link's final target
  std::string dir;     // the target's directory, where the temporary file is made
  bool exists = false; // something stands at the target
};

/// Finds the write target and refuses a read-only file unless `replace_read_only`.
bool find_write_target(Disk& disk, const std::string& path, bool replace_read_only, WriteTarget* out,
                       Error* err) {
  // Replacing a symbolic link would cut it off from the file it names, so
  // the new file goes beside the link's final target and replaces that.
  if (!resolve_write_target(disk, path, &out->target, err)) return false;
  Error reason;
  out->exists = disk.kind(out->target) != FileKind::missing;
  if (out->exists) {
    FileInfo info;
    if (!disk.stat(out->target, &info, &reason)) {
      *err = with_path(reason, path);
      return false;
    }
    // A rename needs only the directory's permission, so without this check
    // a file the user marked read-only would be replaced all the same.
    if (!replace_read_only && info.kind == FileKind::file && (info.mode & OWNER_WRITE) == 0) {
      *err = with_path(Error{FILE_READ_ONLY, "the file is read-only"}, path);
      return false;
    }
  }
  out->dir = std::filesystem::path(out->target).parent_path().string();
  if (out->dir.empty()) out->dir = ".";
  return true;
}

/// Closes `handle` after steps that came out as `ok`; returns whether all went well. A failed close is
/// reported in `reason` only when the steps before it succeeded: the first failure is the one that explains.
bool close_after(Disk& disk, FileHandle* handle, bool ok, Error* reason) {
  Error close_reason;
  bool closed = disk.close(handle, &close_reason);
  if (ok && !closed) *reason = close_reason;
  return ok && closed;
}

/// The identity of the file written, once it stands at `target`. `before` is its handle's, taken before
/// the rename, which moves the change time: the file at `target` now is taken as ours only if it is the
/// same inode with the same size and modification time, or it is another program's that replaced ours
/// at once, and ours keeps the identity its handle gave.
FileIdentity identity_after_rename(Disk& disk, const std::string& target, const FileIdentity& before) {
  FileIdentity now = identify(disk, target);
  bool ours = now.exists && before.exists && now.device == before.device && now.inode == before.inode &&
              now.size == before.size && now.modified_ns == before.modified_ns;
  return ours ? now : before;
}

/// Writes the pieces `next` gives to `handle` as they come (while the rest is made), every write but the last
/// ending at a multiple of WRITE_STEP bytes into the file. False with `reason` when a write fails.
bool write_pieces(Disk& disk, const FileHandle& handle, const NextPieces& next, Error* reason) {
  std::vector<const std::string*> pieces;
  std::vector<std::string_view> waiting;  // not yet written, in order
  std::size_t waiting_bytes = 0;
  std::size_t written = 0;
  std::vector<std::string_view> now;
  bool last = false;
  while (!last) {
    next(&pieces, &last);
    for (const std::string* piece : pieces) {
      if (piece->empty()) continue;
      waiting.emplace_back(*piece);
      waiting_bytes += piece->size();
    }
    const std::size_t end = last ? written + waiting_bytes : (written + waiting_bytes) / WRITE_STEP * WRITE_STEP;
    std::size_t take = end - written;
    if (take == 0) continue;
    // The views that make up `take` bytes; the rest wait for the next write.
    now.clear();
    std::size_t used = 0;
    for (; used < waiting.size() && take > 0; ++used) {
      const std::string_view piece = waiting[used];
      if (piece.size() > take) {
        now.push_back(piece.substr(0, take));
        waiting[used] = piece.substr(take);
        take = 0;
        break;
      }
      now.push_back(piece);
      take -= piece.size();
    }
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(used));
    waiting_bytes -= end - written;
    if (!disk.write_all(handle, now, reason)) return false;
    written = end;
  }
  return true;
}

/// Writes the pieces `next` gives to a temporary file beside the target and renames it over the target. With
/// `flush_now` the file is flushed before the rename and closed, and the directory after it; without, the
/// file's handle is left open in `*kept` for its owed flush. On failure removes the temporary file, and so
/// it does when `next` throws, which goes on to the caller. `options` may look at the target right before
/// the rename and ask for the written file's identity.
bool write_and_rename(Disk& disk, const std::string& path, const WriteTarget& where, const NextPieces& next,
                      bool flush_now, FileHandle* kept, const WriteOptions& options, Error* err) {
  Error reason;
  std::string prefix = std::filesystem::path(where.target).filename().string() + std::string(TEMP_MARK);
  FileHandle handle;
  std::string temp_path;
  if (!disk.create_temp(where.dir, prefix, &handle, &temp_path, &reason)) {
    *err = with_path(reason, path);
    return false;
  }
  // The new file keeps the old one's owner (this only works for root) and
  // permissions; failing that it keeps the creator and the private mode it
  // was made with, which loses nothing. The owner goes first because
  // changing it clears the set-id bits the mode may restore.
  Error ignored;
  disk.set_owner_like(handle, where.target, &ignored);
  disk.set_mode_like(handle, where.target, &ignored);
  bool ok = false;
  try {
    ok = write_pieces(disk, handle, next, &reason);
  } catch (...) {
    disk.close(&handle, &ignored);
    disk.remove(temp_path, &ignored);
    throw;
  }
  ok = ok && (!flush_now || disk.sync(handle, &reason));
  // Asked of the handle, which can only be this file, before it is closed.
  FileInfo info;
  FileIdentity own;
  if (ok && options.written != nullptr && disk.stat_handle(handle, &info, &ignored)) own = identity_of(info);
  if (flush_now || !ok) ok = close_after(disk, &handle, ok, &reason);
  bool cancelled = false;
  // The look at the target comes last, so that as little time as possible
  // passes between it and the rename.
  if (ok && options.before_replace) cancelled = !options.before_replace(&reason);
  if (ok && !cancelled) ok = disk.rename(temp_path, where.target, &reason);
  if (!ok || cancelled) {
    if (handle.is_open()) disk.close(&handle, &ignored);
    disk.remove(temp_path, &ignored);
    *err = cancelled ? reason : with_path(reason, path);
    return false;
  }
  if (options.written != nullptr) *options.written = identity_after_rename(disk, where.target, own);
  if (!flush_now) {
    *kept = std::move(handle);
    return true;
  }
  // The rename is in place; flushing the directory makes it survive a power
  // loss too. The new content is already safe from a crash, so a failure here
  // is not reported.
  disk.sync_dir(where.dir, &ignored);
  return true;
}

/// The pieces of a write of one string: the string.
NextPieces whole(const std::string& bytes) {
  return [&bytes](std::vector<const std::string*>* pieces, bool* last) {
    pieces->assign(1, &bytes);
    *last = true;
  };
}

}  // namespace

bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, Error* err,
                       bool replace_read_only) {
  WriteOptions options;
  options.replace_read_only = replace_read_only;
  return write_file_atomic(disk, path, bytes, options, err);
}

bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, const WriteOptions& options,
                       Error* err) {
  WriteTarget where;
  if (!find_write_target(disk, path, options.replace_read_only, &where, err)) return false;
  return write_and_rename(disk, path, where, whole(bytes), /*flush_now=*/true, nullptr, options, err);
}

bool write_pieces_atomic(Disk& disk, const std::string& path, const NextPieces& next, Error* err) {
  WriteTarget where;
  if (!find_write_target(disk, path, /*replace_read_only=*/false, &where, err)) return false;
  return write_and_rename(disk, path, where, next, /*flush_now=*/true, nullptr, WriteOptions{}, err);
}

OwedFlush::OwedFlush(Disk& disk, FileHandle handle, std::string dir, std::string path)
    : disk_(disk), handle_(std::move(handle)), dir_(std::move(dir)), path_(std::move(path)) {}

OwedFlush::~OwedFlush() {
  Error ignored;
  if (handle_.is_open()) disk_.close(&handle_, &ignored);
}

bool OwedFlush::flush(Error* err) {
  if (!handle_.is_open()) return true;
  Error reason;
  bool ok = close_after(disk_, &handle_, disk_.sync(handle_, &reason), &reason);
  if (!ok) {
    *err = with_path(reason, path_);
    return false;
  }
  Error ignored;  // as in write_file_atomic: the content itself is safe by now
  disk_.sync_dir(dir_, &ignored);
  return true;
}

bool store_file(Disk& disk, const std::string& path, const std::string& bytes,
                const std::optional<std::string>& current, Error* err, bool replace_read_only,
                std::unique_ptr<OwedFlush>* owed) {
  WriteTarget where;
  if (!find_write_target(disk, path, replace_read_only, &where, err)) return false;
  // The bytes are already there and safe: a rewrite would only renew the time. It stands in for the
  // rewrite only where that rewrite would succeed, so a directory that refuses new files is still
  // reported as before.
  Error ignored;
  if (where.exists && current && *current == bytes && disk.can_create_in(where.dir) &&
      disk.touch(where.target, &ignored))
    return true;
  WriteOptions plain;
  if (where.exists) return write_and_rename(disk, path, where, whole(bytes), /*flush_now=*/true, nullptr, plain, err);
  FileHandle handle;
  if (!write_and_rename(disk, path, where, whole(bytes), /*flush_now=*/false, &handle, plain, err)) return false;
  *owed = std::make_unique<OwedFlush>(disk, std::move(handle), where.dir, path);
  return true;
}

bool is_temp_file_name(const std::string& name) {
  if (name.size() <= TEMP_MARK.size() + RANDOM_TAIL) return false;
  size_t mark = name.size() - RANDOM_TAIL - TEMP_MARK.size();
  if (name.compare(mark, TEMP_MARK.size(), TEMP_MARK) != 0) return false;
  for (size_t i = mark + TEMP_MARK.size(); i < name.size(); ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  std::string file = name.substr(0, mark);
  for (std::string_view own : OWN_FILES)
    if (file == own) return true;
  return parse_snapshot_name(file, nullptr);
}

void remove_stale_temp_files(Disk& disk, const std::string& dir) {
  std::vector<std::string> names;
  Error ignored;
  if (!disk.list_dir(dir, &names, &ignored)) return;
  for (const std::string& name : names) {
    std::string path = join_path(dir, name);
    if (is_temp_file_name(name) && disk.kind(path) == FileKind::file) disk.remove(path, &ignored);
  }
}

}  // namespace core
