// Replacing a file whole without ever leaving it half written.
#pragma once

#include <string>

#include "storage/disk.h"

namespace storage {

/// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`.
/// On failure sets `err` (the reason and the path), leaves `path` as it was, removes the temporary file.
bool write_file_atomic(Disk& disk, const std::string& path, const std::string& bytes, std::string* err);

/// Returns true if `name` is one of this program's temporary files ("notes.json.tmp-" + 6 characters).
bool is_temp_file_name(const std::string& name);

/// Removes this program's leftover temporary files from `dir` (after a crash); never fails loudly.
void remove_stale_temp_files(Disk& disk, const std::string& dir);

}  // namespace storage
