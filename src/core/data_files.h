// The names of the files and folders the program keeps in its data directory,
// written only here. Changing one changes where users' notes are found.
#pragma once

namespace core {

/// The note the editor shows and saves.
inline constexpr char NOTE_FILE_NAME[] = "notes.json";
/// The settings: the chosen theme.
inline constexpr char SETTINGS_FILE_NAME[] = "settings.json";
/// The folder of earlier versions of the note (history.h).
inline constexpr char HISTORY_DIR_NAME[] = "history";
/// The plain-text note an earlier version of the program kept; taken over when found.
inline constexpr char LEGACY_NOTE_FILE_NAME[] = "notes.txt";
/// The lock a running program holds on the data directory (single_instance.h).
inline constexpr char INSTANCE_LOCK_NAME[] = "pennywren.lock";

/// The ending of every note file: the notes list offers the data directory's files that end so.
inline constexpr char NOTE_FILE_EXTENSION[] = ".json";
/// A temporary file is the name of the file it will replace, this mark, and the 6 letters or digits
/// the system adds: "notes.json.tmp-Ab12Cd".
inline constexpr char TEMP_FILE_MARK[] = ".tmp-";

/// A snapshot in the history folder: this, a local time stamp, an ordinal from 2 on, the extension:
/// "notes-20261215-091200.json", "notes-20261215-091200-2.json".
inline constexpr char SNAPSHOT_PREFIX[] = "notes-";
/// A copy of the note that another program changed while this one had unsaved edits, named like a
/// snapshot: "notes-conflict-20261215-091200.json".
inline constexpr char CONFLICT_COPY_PREFIX[] = "notes-conflict-";
/// A copy of the editor's text that could not be saved to the note, named like a snapshot.
inline constexpr char UNSAVED_COPY_PREFIX[] = "notes-unsaved-";
/// A note file that could not be read is kept as its name, this mark and a time stamp:
/// "notes.json.unreadable-20261215-091200".
inline constexpr char UNREADABLE_COPY_MARK[] = ".unreadable-";

}  // namespace core
