// Copies of the note kept beside it (another program's version, a file that
// could not be read, work that could not be saved): each goes under a new
// name and never replaces a file already there, even when two are made in
// the same second or the local time repeats.
// Thread: any thread, no shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/disk.h"
#include "core/error.h"

namespace core {

/// Names the copy made at one local time: gets the ordinal (1 for the plain name, 2, 3... after it).
using CopyNamer = std::function<std::string(int ordinal)>;

/// Returns the local time of `time_s` as YYYYMMDD-HHMMSS.
std::string local_stamp(std::int64_t time_s);

/// Returns the suffix an ordinal adds to a name: "" for 1, "-N" for N from 2 up.
std::string ordinal_suffix(int ordinal);

/// "notes-conflict-" + stamp + suffix + ".json": another program's version of the note.
std::string conflict_copy_name(const std::string& stamp, int ordinal);

/// "notes-unsaved-" + stamp + suffix + ".json": work that could not be saved to the note file.
std::string unsaved_copy_name(const std::string& stamp, int ordinal);

/// `note_name` + ".unreadable-" + stamp + suffix: a note file that could not be read.
std::string unreadable_copy_name(const std::string& note_name, const std::string& stamp, int ordinal);

/// Keeps `bytes` in `dir` under the first of name_for(1), name_for(2)... that is free, never replacing a
/// file: written to a temporary file, flushed, then renamed only where nothing stands. The copy gets the
/// permissions (and, for root, the owner) of the file at `mode_from`, else a new file's default.
/// Sets `path` to the copy; on failure `err` names the reason and the first name, and no file is left.
bool keep_copy(Disk& disk, const std::string& dir, const CopyNamer& name_for, const std::string& bytes,
               const std::string& mode_from, std::string* path, Error* err);

}  // namespace core
