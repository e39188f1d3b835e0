#include "core/atomic_write.h"

#include <array>
#include <filesystem>
#include <string_view>

namespace core {

namespace {

constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::array<std::string_view, 2> OWN_FILES = {"notes.json", "settings.json"};
// The owner's write permission bit (S_IWUSR), spelled out to keep this file free of system headers.
constexpr unsigned OWNER_WRITE = 0200;

}  // namespace

bool resolve_write_target(Disk& disk, const std::string& path, std::string* target, std::string* err) {
  std::string reason;
  if (!disk.resolve_link(path, target, &reason)) {
    *err = with_path(reason, path);
    return false;
  }
  return true;
}

bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, std::string* err,
                       bool replace_read_only) {
  // Replacing a symbolic link would cut it off from the file it names, so
  // the new file goes beside the link's final target and replaces that.
  std::string target;
  if (!resolve_write_target(disk, path, &target, err)) return false;
  std::string reason;
  if (disk.kind(target) != FileKind::missing) {
    FileInfo info;
    if (!disk.stat(target, &info, &reason)) {
      *err = with_path(reason, path);
      return false;
    }
    // A rename needs only the directory's permission, so without this check
    // a file the user marked read-only would be replaced all the same.
    if (!replace_read_only && info.kind == FileKind::file && (info.mode & OWNER_WRITE) == 0) {
      *err = with_path("the file is read-only", path);
      return false;
    }
  }
  std::filesystem::path target_path(target);
  std::string dir = target_path.parent_path().string();
  if (dir.empty()) dir = ".";
  std::string prefix = target_path.filename().string() + std::string(TEMP_MARK);

  int handle = -1;
  std::string temp_path;
  if (!disk.create_temp(dir, prefix, &handle, &temp_path, &reason)) {
    *err = with_path(reason, path);
    return false;
  }
  // The new file keeps the old one's owner (this only works for root) and
  // permissions; failing that it keeps the creator and the private mode it
  // was made with, which loses nothing. The owner goes first because
  // changing it clears the set-id bits the mode may restore.
  std::string ignored;
  disk.set_owner_like(handle, target, &ignored);
  disk.set_mode_like(handle, target, &ignored);
  bool ok = disk.write_all(handle, bytes, &reason) && disk.sync(handle, &reason);
  std::string close_reason;
  bool closed = disk.close(handle, &close_reason);
  if (ok && !closed) {
    ok = false;
    reason = close_reason;
  }
  if (ok) ok = disk.rename(temp_path, target, &reason);
  if (!ok) {
    disk.remove(temp_path, &ignored);
    *err = with_path(reason, path);
    return false;
  }
  // The rename is in place; flushing the directory makes it survive a power
  // loss too. The new content is already safe from a crash, so a failure here
  // is not reported.
  disk.sync_dir(dir, &ignored);
  return true;
}

bool is_temp_file_name(const std::string& name) {
  for (std::string_view own : OWN_FILES) {
    std::string prefix = std::string(own) + std::string(TEMP_MARK);
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool random_tail = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      char c = name[i];
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) random_tail = false;
    }
    if (random_tail) return true;
  }
  return false;
}

void remove_stale_temp_files(Disk& disk, const std::string& dir) {
  std::vector<std::string> names;
  std::string ignored;
  if (!disk.list_dir(dir, &names, &ignored)) return;
  for (const std::string& name : names) {
    std::string path = join_path(dir, name);
    if (is_temp_file_name(name) && disk.kind(path) == FileKind::file) disk.remove(path, &ignored);
  }
}

}  // namespace core
