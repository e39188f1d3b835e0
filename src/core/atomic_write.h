// Replacing a file whole without ever leaving it half written.
#pragma once

#include <string>

#include "core/disk.h"

namespace core {

/// Sets `target` to the file a write to `path` replaces: a symbolic link's final target, else `path`.
bool resolve_write_target(Disk& disk, const std::string& path, std::string* target, std::string* err);

/// Writes `bytes` to a temporary file beside the write target, flushes it and renames it over the target,
/// keeping a link a link and the old file's owner and permissions; refuses a file without its owner's
/// write permission unless `replace_read_only`.
/// On failure sets `err` (the reason and the path), leaves `path` as it was, removes the temporary file.
bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, std::string* err,
                       bool replace_read_only = false);

/// Returns true if `name` is one of this program's temporary files ("notes.json.tmp-" + 6 characters).
bool is_temp_file_name(const std::string& name);

/// Removes this program's leftover temporary files from `dir` (after a crash); never fails loudly.
void remove_stale_temp_files(Disk& disk, const std::string& dir);

}  // namespace core
