// Where the editor's note goes when the note file cannot take it: a snapshot
// in history/ before the editor is given another note, or a note file of its
// own when the program closes. Each is a new file; none replaces another.
// Thread: the UI thread calls these, but they share nothing and would run anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/error.h"

namespace core {

/// Keeps `bytes` (a note file's) as a new snapshot of the note in history/, named after `now_s`,
/// creating history/ when missing; sets `path` to it. The copy gets the permissions of `mode_from`.
bool keep_as_snapshot(Disk& disk, const std::string& data_dir, const std::string& bytes, std::int64_t now_s,
                      const std::string& mode_from, std::string* path, Error* err);

/// Keeps `bytes` as "notes-unsaved-YYYYMMDD-HHMMSS.json" in the first of `dirs` that takes it,
/// creating that directory when missing; sets `path` to it. False with the last place's reason in `err`
/// when none does.
bool keep_unsaved_note(Disk& disk, const std::vector<std::string>& dirs, const std::string& bytes,
                       std::int64_t now_s, const std::string& mode_from, std::string* path, Error* err);

/// The places an unsaved note goes at close, in order: the data directory, then
/// `state_home`/Pennywren (`state_home` is $XDG_STATE_HOME when absolute, else `home`/.local/state),
/// then `home`. Empty or relative entries are left out.
std::vector<std::string> unsaved_note_dirs(const std::string& data_dir, const char* xdg_state_home,
                                           const std::string& home);

}  // namespace core
