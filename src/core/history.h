// Earlier versions of the note: before a save replaces notes.json, a copy of
// the file being replaced goes to <data_dir>/history/. This file names those
// copies, decides when one is due, prunes old ones and describes them for the
// window that lists them. No Tk here.
// Thread: any thread, no shared state (the save writer snapshots and prunes; the UI lists and reads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/error.h"

namespace core {

/// Seconds since the latest snapshot was written before a save takes another one.
inline constexpr std::int64_t SNAPSHOT_INTERVAL_S = 5 * 60;
/// Snapshots younger than this are all kept while history/ stays under HISTORY_HARD_MAX_BYTES.
inline constexpr std::int64_t KEEP_ALL_S = 7 * 24 * 60 * 60;
/// Snapshots up to this age keep the newest of each local calendar day; older ones go.
inline constexpr std::int64_t KEEP_DAILY_S = 30 * 24 * 60 * 60;
/// The soft limit: snapshots older than KEEP_ALL_S go, oldest first, while the snapshots take more bytes.
inline constexpr std::int64_t HISTORY_MAX_BYTES = std::int64_t{100} * 1024 * 1024;
/// The hard ceiling: past it even snapshots younger than KEEP_ALL_S go, oldest first.
inline constexpr std::int64_t HISTORY_HARD_MAX_BYTES = std::int64_t{1024} * 1024 * 1024;
/// How many of the newest snapshots pruning never deletes, whatever their age or size.
inline constexpr std::size_t KEEP_NEWEST = 10;

/// One snapshot as its name describes it.
struct Snapshot {
  std::string name;         // "notes-20261215-091200.json" or with "-2", "-3"... before ".json"
  std::int64_t time_s = 0;  // the replaced file's modification time, seconds since the epoch
  int ordinal = 1;          // 1 for the plain name, N for the "-N" suffix
};

/// A snapshot as the disk describes it, the input of pruning and of the snapshot rule.
struct SnapshotFile {
  std::string name;
  std::int64_t time_s = 0;  // from the name
  int ordinal = 1;          // from the name
  std::int64_t size = 0;    // bytes
  std::int64_t modified_ns = 0;  // the file's own modification time: when the snapshot was written
};

/// Returns <data_dir>/history.
std::string history_dir(const std::string& data_dir);

/// Builds a snapshot name from a time (local time) and an ordinal (1 means no suffix).
std::string snapshot_name(std::int64_t time_s, int ordinal);

/// Reads a snapshot name exactly; false for anything else, which is then never listed or deleted.
bool parse_snapshot_name(const std::string& name, Snapshot* out);

/// Returns true if `a` is newer than `b` (time, then ordinal, then name).
bool newer_snapshot(const Snapshot& a, const Snapshot& b);

/// What a save found when it asked for a snapshot.
enum class SnapshotResult {
  taken,       // a copy was written; `path` names it
  not_due,     // the newest snapshot is recent enough and nothing forces one
  same_bytes,  // the file being replaced already has an identical snapshot; `path` names it
  no_file,     // nothing (or no regular file) to copy
};

/// The facts the snapshot rule decides on.
struct SnapshotFacts {
  bool note_is_file = false;            // the file being replaced exists and is a regular file
  std::vector<std::int64_t> written_s;  // each snapshot's modification time, seconds since the epoch
  bool same_as_newest = false;          // its bytes equal the latest written snapshot's; read only when due
};

/// Returns when the latest snapshot was written as far as the clock can tell: the latest of `written_s` (the
/// snapshots' modification times) that is not after `now_s`. One dated later was written before the clock
/// was set back and says nothing of the last minutes, so it does not hold the next snapshot off; none when
/// no time is left. The names are not used: they are local time, which a change of time zone moves.
std::optional<std::int64_t> last_snapshot_time(const std::vector<std::int64_t>& written_s, std::int64_t now_s);

/// Returns true if, time and force alone considered, a snapshot is due: forced, or none written in the
/// last SNAPSHOT_INTERVAL_S by last_snapshot_time.
bool snapshot_due(const std::vector<std::int64_t>& written_s, std::int64_t now_s, bool force);

/// Decides whether a save takes a snapshot: due by age or force, never twice with the same bytes in a row.
SnapshotResult decide_snapshot(const SnapshotFacts& facts, std::int64_t now_s, bool force);

/// What take_snapshot_if_due did.
struct SnapshotOutcome {
  SnapshotResult result = SnapshotResult::no_file;
  std::string path;  // the snapshot written, or the identical one found
};

/// Copies `note_path` byte for byte into history/ when the rule says so, creating history/ (mode 0700)
/// when missing. The copy gets the note file's permissions, so a private note gives a private copy.
/// False with `err` when the copy cannot be kept; `err` names the system's reason and a fixed path
/// (history/ or the note), so a repeated cause yields the same text and the caller can report it once.
bool take_snapshot_if_due(Disk& disk, const std::string& data_dir, const std::string& note_path,
                          std::int64_t now_s, bool force, SnapshotOutcome* out, Error* err);

/// Chooses the snapshots to delete, oldest first. The KEEP_NEWEST newest always stay. Of the others: all
/// younger than KEEP_ALL_S stay; older, the newest of each local day up to KEEP_DAILY_S stays; then the
/// oldest of those older than KEEP_ALL_S go while the snapshots take over HISTORY_MAX_BYTES; and last the
/// oldest of any age go while they take over HISTORY_HARD_MAX_BYTES.
std::vector<std::string> plan_pruning(const std::vector<SnapshotFile>& files, std::int64_t now_s);

/// What prune_history did.
struct PruneOutcome {
  std::vector<std::string> removed;  // names deleted
  std::vector<std::string> failed;   // names that could not be deleted
};

/// Deletes the snapshots plan_pruning chooses; other names in history/ are never touched.
/// A missing history/ is nothing to do. Keeps going past a failure; false with the first one's reason.
bool prune_history(Disk& disk, const std::string& data_dir, std::int64_t now_s, PruneOutcome* out, Error* err);

/// Lists the snapshots newest first from their names alone (no file is read); none when history/ is missing.
bool list_snapshots(Disk& disk, const std::string& data_dir, std::vector<Snapshot>* snapshots, Error* err);

/// Reads one snapshot's bytes; refuses a name that is not a snapshot name.
bool read_snapshot(Disk& disk, const std::string& data_dir, const std::string& name, std::string* bytes,
                   Error* err);

/// Labels a row in local time: "Today 14:05", "Yesterday 09:12", "Mon 7 Dec 18:40", "12 Nov 2026 08:00".
std::string snapshot_label(std::int64_t snapshot_s, std::int64_t now_s);

/// Returns the first non-blank line, whitespace collapsed, cut at a word to at most `max_chars`
/// characters (the closing "…" included) without splitting a UTF-8 sequence.
std::string first_words(const std::string& content, std::size_t max_chars = 40);

}  // namespace core
