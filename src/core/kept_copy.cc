#include "core/kept_copy.h"

#include <ctime>

#include "core/data_files.h"

namespace core {

namespace {

// The temporary file a copy is written to is named as the note's own are, so remove_stale_temp_files
// knows it after a crash.
std::string temp_prefix() { return std::string(NOTE_FILE_NAME) + TEMP_FILE_MARK; }
// Names tried before giving up: far more copies than one second can bring.
constexpr int MOST_ORDINALS = 1000;

}  // namespace

std::string local_stamp(std::int64_t time_s) {
  std::time_t t = static_cast<std::time_t>(time_s);
  std::tm parts{};
  localtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

std::string ordinal_suffix(int ordinal) { return ordinal > 1 ? "-" + std::to_string(ordinal) : ""; }

std::string conflict_copy_name(const std::string& stamp, int ordinal) {
  return CONFLICT_COPY_PREFIX + stamp + ordinal_suffix(ordinal) + NOTE_FILE_EXTENSION;
}

std::string unsaved_copy_name(const std::string& stamp, int ordinal) {
  return UNSAVED_COPY_PREFIX + stamp + ordinal_suffix(ordinal) + NOTE_FILE_EXTENSION;
}

std::string unreadable_copy_name(const std::string& note_name, const std::string& stamp, int ordinal) {
  return note_name + UNREADABLE_COPY_MARK + stamp + ordinal_suffix(ordinal);
}

bool keep_copy(Disk& disk, const std::string& dir, const CopyNamer& name_for, const std::string& bytes,
               const std::string& mode_from, std::string* path, Error* err) {
  std::string first = join_path(dir, name_for(1));
  Error reason;
  Error ignored;
  FileHandle handle;
  std::string temp_path;
  if (!disk.create_temp(dir, temp_prefix(), &handle, &temp_path, &reason)) {
    *err = with_path(reason, first);
    return false;
  }
  // As for the note itself: the owner first, since changing it clears set-id bits the mode may restore.
  disk.set_owner_like(handle, mode_from, &ignored);
  disk.set_mode_like(handle, mode_from, &ignored);
  const std::string_view whole = bytes;
  bool ok = disk.write_all(handle, {&whole, 1}, &reason) && disk.sync(handle, &reason);
  bool closed = disk.close(&handle, ok ? &reason : &ignored);
  ok = ok && closed;
  for (int ordinal = 1; ok; ++ordinal) {
    std::string candidate = ordinal == 1 ? first : join_path(dir, name_for(ordinal));
    bool taken = false;
    if (disk.rename_new(temp_path, candidate, &taken, &reason)) {
      *path = candidate;
      // The copy is whole under its name already; this only makes the name survive a power loss.
      disk.sync_dir(dir, &ignored);
      return true;
    }
    ok = taken && ordinal < MOST_ORDINALS;
  }
  disk.remove(temp_path, &ignored);
  *err = with_path(reason, first);
  return false;
}

}  // namespace core
