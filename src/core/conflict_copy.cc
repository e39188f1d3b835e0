#include "core/conflict_copy.h"

#include <optional>
#include <utility>

#include "core/kept_copy.h"

namespace core {

SaveStep conflict_copy_step(Disk& disk, std::function<std::int64_t()> now_s, const std::string& dir,
                            const std::string& note_path, std::shared_ptr<const KnownIdentity> known,
                            const std::string& name) {
  // The version this step kept last: the writer runs it again after it kept one, and the same version
  // is not kept twice.
  auto kept = std::make_shared<std::optional<FileIdentity>>();
  auto run = [&disk, now_s = std::move(now_s), dir, note_path, known, kept](Error* message) {
    std::optional<FileIdentity> expected = known->get();
    if (!expected) return true;
    FileInfo info;
    Error ignored;
    if (!disk.stat(note_path, &info, &ignored) || info.kind != FileKind::file) return true;
    // Taken before the bytes are read: if the file changes while it is read, the next look sees an
    // identity other than the one kept and keeps that version too.
    FileIdentity now = identity_of(info);
    if (same_identity(now, *expected) || (*kept && same_identity(now, **kept))) return true;
    std::string bytes;
    Error reason;
    if (!disk.read_file(note_path, &bytes, &reason)) {
      *message = with_path(reason, note_path);
      return false;
    }
    std::string stamp = local_stamp(now_s());
    std::string copy;
    auto name_for = [&stamp](int ordinal) { return conflict_copy_name(stamp, ordinal); };
    if (!keep_copy(disk, dir, name_for, bytes, note_path, &copy, message)) return false;
    *kept = now;
    message->text = copy;
    return true;
  };
  return {name, run, /*stops_save=*/true};
}

}  // namespace core
