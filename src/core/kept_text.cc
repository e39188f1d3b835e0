/*
 * Puts note bytes into a directory under a name not yet taken, making the directory first if it is
 * missing. A snapshot has one possible place, the history directory; unsaved work tries a list of
 * directories in order, which unsaved_note_dirs builds, until keep_copy succeeds in one.
 */
#include "core/kept_text.h"

#include "core/data_dir.h"
#include "core/history.h"
#include "core/kept_copy.h"

namespace core {

namespace {

bool ensure_dir(Disk& disk, const std::string& dir, Error* err) {
  FileKind kind = disk.kind(dir);
  if (kind == FileKind::directory) return true;
  Error reason;
  // Only a missing path is created; anything else that is not a directory is left as it stands and
  // reported.
  if (kind == FileKind::missing && make_private_dirs(disk, dir, &reason)) return true;
  *err = with_path(kind == FileKind::missing ? reason : Error{NOT_A_DIRECTORY, "not a directory"}, dir);
  return false;
}

}  // namespace

bool keep_as_snapshot(Disk& disk, const std::string& data_dir, const std::string& bytes, std::int64_t now_s,
                      const std::string& mode_from, std::string* path, Error* err) {
  std::string dir = history_dir(data_dir);
  if (!ensure_dir(disk, dir, err)) return false;
  return keep_copy(
      disk, dir, [now_s](int ordinal) { return snapshot_name(now_s, ordinal); }, bytes, mode_from, path, err);
}

// `err` is filled before the first try, so it means something only when this returns false: the
// last directory's failure, or NO_PLACE when `dirs` is empty.
bool keep_unsaved_note(Disk& disk, const std::vector<std::string>& dirs, const std::string& bytes,
                       std::int64_t now_s, const std::string& mode_from, std::string* path, Error* err) {
  *err = Error{NO_PLACE, "there is no place to keep it"};
  const std::string stamp = local_stamp(now_s);
  for (const std::string& dir : dirs) {
    if (!ensure_dir(disk, dir, err)) continue;
    if (keep_copy(
            disk, dir, [&stamp](int ordinal) { return unsaved_copy_name(stamp, ordinal); }, bytes, mode_from, path,
            err))
      return true;
  }
  return false;
}

std::vector<std::string> unsaved_note_dirs(const std::string& data_dir, const char* xdg_state_home,
                                           const std::string& home) {
  std::vector<std::string> dirs;
  auto absolute = [](const std::string& dir) { return !dir.empty() && dir.front() == '/'; };
  if (absolute(data_dir)) dirs.push_back(data_dir);
  std::string state_home = xdg_state_home != nullptr ? xdg_state_home : "";
  // An unset, empty or relative state home falls back to the one under `home`: with "/home/u" the
  // list gets "/home/u/.local/state/Pennywren", then "/home/u" itself last.
  if (!absolute(state_home) && absolute(home)) state_home = join_path(home, ".local/state");
  if (absolute(state_home)) dirs.push_back(join_path(state_home, "Pennywren"));
  if (absolute(home)) dirs.push_back(home);
  return dirs;
}

}  // namespace core
