// Another program's version of the note is never lost to a save: right before
// the save's rename replaces the note file, a file there that is not the one
// this program last loaded or wrote is kept beside it first.
// Thread: the step is made on the UI thread and runs on the save writer's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/disk.h"
#include "core/file_identity.h"
#include "core/save_writer.h"

namespace core {

/// Returns a step for SaveJob::before_replace named `name`: when the regular file at `note_path` has an
/// identity other than `known`'s (and other than a version this step already kept), its bytes are kept
/// in `dir` as "notes-conflict-YYYYMMDD-HHMMSS[-N].json" with the note's permissions, and the message
/// names the copy. Nothing is kept when `known` holds nothing or no file stands at `note_path`.
/// A failure to keep the copy stops the save. The copy's name takes the local time of `now_s()`, the wall
/// clock (Env::now_s), read on the writer when a copy is kept.
SaveStep conflict_copy_step(Disk& disk, std::function<std::int64_t()> now_s, const std::string& dir,
                            const std::string& note_path, std::shared_ptr<const KnownIdentity> known,
                            const std::string& name);

}  // namespace core
