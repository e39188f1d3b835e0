// Saving the editor to the note file and loading a note file into it: the main editor's side of
// the note session, and the operations on the application state that callers use, each handed to
// the state's session.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/pdf_writer.h"
#include "state/app_state.h"
#include "storage/note_session.h"

namespace storage {

/// The style a load gives a tag of a stored type: the kind's shared named font or its decoration;
/// none for other types.
widgets::TagStyle load_style(const std::optional<std::string>& type);

/// The session's view of the main editor (`state.editor`) and of the banner above it (`state.window`).
std::unique_ptr<NoteEditor> editor_window(app::AppState& state);

/// Key-release handler of the editor: re-arms the save timer for the session's debounce delay. A key that changed
/// nothing still saves, but from the note file's own bytes on the writer, without reading the editor.
void save_note_debounced(app::AppState& state);

/// Any change to the editor's text or formatting (not a load's): arms the same save as a key release,
/// and no later than the session's longest unsaved time after the oldest unsaved change.
void note_changed(app::AppState& state);

/// Writes the editor's text and format tags to the note file; prints the outcome.
void save_note(app::AppState& state);

/// Reads the note file at `path` (default: the note file) into the editor; prints the outcome.
void load_note(app::AppState& state, const std::optional<std::string>& path = std::nullopt);

/// Deletes the earlier versions the retention rules no longer keep, on the writer when there is one;
/// a failure prints "Error keeping an earlier version: " once per cause.
void prune_earlier_versions(app::AppState& state);

/// Exports the editor's note to `path` in the background (NoteSession::export_note).
void export_note(app::AppState& state, const std::string& path, core::Paper paper);

/// Prints what background saves finished since the last call, and updates the state (the event loop
/// calls it when the writer's wake descriptor is readable).
void finish_background_saves(app::AppState& state);

/// Moves saves onto a background writer thread; their lines are printed when they finish.
void enable_background_saves(app::AppState& state);

/// Watches the note file, so a change another program makes is noticed without polling.
void watch_note_file(app::AppState& state);

/// Blocks until the writer has written every save handed to it, then finishes them (closing, signals,
/// handing over to a second start).
void wait_for_saves(app::AppState& state);

/// True while the editor holds something the note file does not: a running save, a change not yet saved
/// (or whose save failed), or a file loaded from the notes list or the history that no save has made the
/// note yet (NoteSession::holds_unsaved_work).
bool holds_unsaved_work(const app::AppState& state);

/// Loads the note file again after another program changed it, keeping the cursor's line and column;
/// prints "Note reloaded after another program changed it: ". Leaves a vanished or unreadable file alone.
void reload_note(app::AppState& state);

/// Looks whether another program changed the note file: reloads it when the editor holds no unsaved
/// work; otherwise the next save keeps that version beside the note before replacing it.
void check_outside_change(app::AppState& state);

/// Runs a pending save (or one owed to any unsaved change, a note loaded from another file included) now
/// and waits for it; true when the note file then holds the editor's note.
bool save_pending_changes(app::AppState& state);

/// Makes sure the editor's note is on disk before the editor is given another: saved, or else kept as a
/// snapshot in the history; false with `err` when neither worked.
bool keep_editor_note(app::AppState& state, core::Error* err);

/// Refuses a load that would lose the editor's note: prints "Not loaded: your unsaved text could not be
/// kept: " with `err` and shows it in the banner.
void refuse_load(app::AppState& state, const core::Error& err);

/// Loads another note file (from the notes list, an earlier version) into the editor once its present note
/// is kept; otherwise refuses, printing "Not loaded: your unsaved text could not be kept: " and showing why in
/// the banner. True if loaded.
bool load_other_note(app::AppState& state, const std::string& path);

/// Closing: saves what is pending; when the note file cannot take it, keeps the editor's note as
/// "notes-unsaved-YYYYMMDD-HHMMSS.json" in the first of the session's unsaved-note folders that takes it
/// and prints where. Sets `exit_status` to 1 and prints to standard error when it is kept nowhere. True if
/// the note is on disk.
bool flush_for_close(app::AppState& state);

}  // namespace storage
