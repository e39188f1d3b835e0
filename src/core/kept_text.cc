#include "core/kept_text.h"

#include <ctime>

#include "core/atomic_write.h"
#include "core/history.h"

namespace core {

namespace {

/// The most names tried in one second before giving up.
constexpr int MAX_ORDINAL = 1000;

std::string local_stamp(std::int64_t time_s) {
  std::time_t time = static_cast<std::time_t>(time_s);
  std::tm parts{};
  localtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

bool ensure_dir(Disk& disk, const std::string& dir, std::string* err) {
  FileKind kind = disk.kind(dir);
  if (kind == FileKind::directory) return true;
  std::string reason;
  if (kind == FileKind::missing && disk.make_dirs(dir, &reason)) return true;
  *err = with_path(kind == FileKind::missing ? reason : "not a directory", dir);
  return false;
}

/// Writes `bytes` crash-safe as the new file `dir`/name(ordinal) for the first ordinal from 1 whose
/// name is free; sets `path` to it. False with `err` (the reason and the path) when it cannot be written.
template <typename Name>
bool write_new_file(Disk& disk, const std::string& dir, const Name& name, const std::string& bytes,
                    std::string* path, std::string* err) {
  for (int ordinal = 1; ordinal <= MAX_ORDINAL; ++ordinal) {
    std::string candidate = join_path(dir, name(ordinal));
    if (disk.kind(candidate) != FileKind::missing) continue;
    if (!write_file_atomic(disk, candidate, bytes, err)) return false;
    *path = candidate;
    return true;
  }
  *err = with_path("every name for this second is taken", dir);
  return false;
}

}  // namespace

std::string unsaved_note_name(std::int64_t time_s, int ordinal) {
  std::string name = "notes-unsaved-" + local_stamp(time_s);
  if (ordinal > 1) name += "-" + std::to_string(ordinal);
  return name + ".json";
}

bool keep_as_snapshot(Disk& disk, const std::string& data_dir, const std::string& bytes, std::int64_t now_s,
                      std::string* path, std::string* err) {
  std::string dir = history_dir(data_dir);
  if (!ensure_dir(disk, dir, err)) return false;
  return write_new_file(
      disk, dir, [now_s](int ordinal) { return snapshot_name(now_s, ordinal); }, bytes, path, err);
}

bool keep_unsaved_note(Disk& disk, const std::vector<std::string>& dirs, const std::string& bytes,
                       std::int64_t now_s, std::string* path, std::string* err) {
  *err = "there is no place to keep it";
  for (const std::string& dir : dirs) {
    if (!ensure_dir(disk, dir, err)) continue;
    if (write_new_file(
            disk, dir, [now_s](int ordinal) { return unsaved_note_name(now_s, ordinal); }, bytes, path, err))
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
  if (!absolute(state_home) && absolute(home)) state_home = join_path(home, ".local/state");
  if (absolute(state_home)) dirs.push_back(join_path(state_home, "Pennywren"));
  if (absolute(home)) dirs.push_back(home);
  return dirs;
}

}  // namespace core
