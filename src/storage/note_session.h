// The note session: everything about keeping the editor's note in its file. It saves (after a
// pause in typing, at least every two seconds while typing goes on, at close), loads and reloads,
// watches the file for other programs, and keeps what a save cannot write (a conflict copy, an
// earlier version, an unsaved note at close).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/data_dir.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_identity.h"
#include "core/file_watch.h"
#include "core/note_export.h"
#include "core/note_file.h"
#include "core/save_writer.h"
#include "state/editor_changes.h"
#include "tk/event_loop.h"
#include "tk/timer.h"

namespace storage {

/// What the session asks of the editor whose note it keeps, and of the banner above it. The
/// program's is over the main editor (editor_window in note_store.h); tests give a fake. UI thread only.
class NoteEditor {
 public:
  virtual ~NoteEditor() = default;
  /// Returns the editor's text and its format tags that have a kind and cover some text; throws on failure.
  virtual core::NoteData read_note() = 0;
  /// Replaces the editor's note with a note file's text and ranges; throws on failure.
  virtual void load_plan(const core::NotePlan& plan) = 0;
  /// Replaces the editor's note with plain text (the older layout's note); throws on failure.
  virtual void load_text(const std::string& text) = 0;
  /// Returns the insert cursor's position; throws on failure.
  virtual std::string cursor() = 0;
  /// Puts the insert cursor at `position` (past the end of a line or of the text: at that end); throws on failure.
  virtual void set_cursor(const std::string& position) = 0;
  /// Shows why the latest save failed (`err`, the system's reason), or takes that away (nullopt). Never throws.
  virtual void show_save_failure(const std::optional<core::Error>& err) = 0;
  /// Shows that a load was refused, the editor's note not being kept (`err`). Never throws.
  virtual void show_load_refused(const core::Error& err) = 0;
  /// Shows that another program deleted the note file and the note went to the earlier versions. Never throws.
  virtual void show_deleted_outside() = 0;
};

/// Keeps the editor's note in the note file. Made once at start-up and held by the application state.
///
/// Threads: every method is for the UI thread only. A save's work on the writer thread touches only
/// what its SaveJob steps capture: the Env (and its disk), copies of the paths, the shared known
/// identity of the note file and the steps' own flags; never the session itself.
class NoteSession {
 public:
  /// Keeps `editor`'s note in `paths.filepath`, every file access and the wall clock through `env`,
  /// its timers on `timers`; listens to `changes` for the editor's changes. `env`, `timers` and
  /// `changes` must outlive the session.
  NoteSession(std::unique_ptr<NoteEditor> editor, core::Env& env, tk::Timers& timers, const core::DataPaths& paths,
              app::EditorChanges& changes);
  /// Stops the session's timers and its listening; a writer still holding saves writes them first
  /// (their lines go unprinted).
  ~NoteSession();
  NoteSession(const NoteSession&) = delete;
  NoteSession& operator=(const NoteSession&) = delete;

  // Saving.

  /// The note changed (not by a load): arms the save as a key release does.
  void changed();
  /// A key was released: re-arms the save for the debounce delay, and no later than the longest
  /// unsaved time after the oldest unsaved change. A key that changed nothing still saves, but from
  /// the note file's own bytes on the writer, without reading the editor.
  void save_debounced();
  /// Writes the editor's text and format tags to the note file; prints the outcome.
  void save();
  /// Runs a pending save (or one owed to any unsaved change, a note loaded from another file included)
  /// now and waits for it; true when the note file then holds the editor's note.
  bool save_now();
  /// Closing: saves what is pending; when the note file cannot take it, keeps the editor's note as
  /// "notes-unsaved-YYYYMMDD-HHMMSS.json" in the first of the unsaved-note folders that takes it and
  /// prints where. False, printed to standard error, when it is kept nowhere; true if the note is on disk.
  bool flush_for_close();
  /// Drops the armed save and forgets when the oldest unsaved change was made (the changes stay unsaved).
  void cancel_armed_save();
  /// The next save keeps the file it replaces as an earlier version, whatever the newest one's age
  /// (a version restored from the history replaced it).
  void snapshot_next_save();
  /// Deletes the earlier versions the retention rules no longer keep, on the writer when there is one;
  /// a failure prints "Error keeping an earlier version: " once per cause.
  void prune_earlier_versions();

  /// Exports the editor's note to `path` on the writer, after any save waiting there (core/note_export.h);
  /// prints "Note exported to: " or "Error exporting note: " once it is done.
  void export_note(const std::string& path, core::Paper paper);

  // Loading.

  /// Reads the note file at `path` (default: the note file) into the editor; prints the outcome.
  void load(const std::optional<std::string>& path = std::nullopt);
  /// Loads the note file again after another program changed it, keeping the cursor's line and column;
  /// prints "Note reloaded after another program changed it: ". Leaves a vanished or unreadable file alone.
  void reload();
  /// Looks whether another program changed the note file: reloads it when the editor holds no unsaved
  /// work; otherwise the next save keeps that version beside the note before replacing it.
  void check_outside_change();
  /// Makes sure the editor's note is on disk before the editor is given another: saved, or else kept as
  /// a snapshot in the history; false with `err` when neither worked.
  bool keep_editor_note(core::Error* err);
  /// Refuses a load that would lose the editor's note: prints "Not loaded: your unsaved text could not be
  /// kept: " with `err` and shows it in the banner.
  void refuse_load(const core::Error& err);
  /// Loads another note file (from the notes list) into the editor once its present note is kept;
  /// otherwise refuses. True if loaded.
  bool load_other_note(const std::string& path);

  // The one definition of unsaved work: save, close, signals, reload and the banner go by these two.

  /// True while the editor holds a change, or a note from another file, that no save has written yet
  /// (a failed save's change included).
  bool holds_unsaved_edits() const;
  /// True while the editor holds something the note file does not: an unsaved edit, or a save still on
  /// the writer. A save armed by a key that changed nothing is none: it writes the file's own bytes again.
  bool holds_unsaved_work() const;

  // The writer thread and the file watch.

  /// Moves saves onto a background writer thread; their lines are printed when they finish.
  void enable_background_saves();
  /// Waits for the writer, then saves on the calling thread again.
  void stop_background_saves();
  /// Prints what background saves finished since the last call (the event loop calls it when the
  /// writer's wake descriptor is readable).
  void finish_background_saves();
  /// Blocks until the writer has written every save handed to it, then finishes them (closing, signals,
  /// handing over to a second start).
  void wait_for_saves();
  /// Watches the note file, so a change another program makes is noticed without polling.
  void watch_note_file();
  /// Cancels every timer the session runs (the save, the reload after an outside change, the poll).
  void stop_timers();

  // Settings and what tests and benchmarks look at.

  /// Where the editor's note goes at close when the note file cannot take it, in order (the data
  /// directory when empty).
  void set_unsaved_note_dirs(std::vector<std::string> dirs) { unsaved_note_dirs_ = std::move(dirs); }
  const std::vector<std::string>& unsaved_note_dirs() const { return unsaved_note_dirs_; }
  /// True while a save is armed.
  bool save_armed() const { return save_timer_.has_value(); }
  /// The pause after a key before its save, in milliseconds.
  int debounce_delay() const { return debounce_delay_; }
  /// How long changes that keep coming wait at most for their save, in milliseconds.
  int longest_unsaved_ms() const { return longest_unsaved_ms_; }
  /// Counts the saves that read the whole editor.
  std::uint64_t editor_reads() const { return editor_reads_; }
  /// True while the next save is to keep the file it replaces as an earlier version.
  bool snapshot_owed() const { return force_snapshot_; }
  /// True while the note file is watched (false while its folder is missing and it is polled instead).
  bool watching_note_file() const { return note_watch_ != nullptr; }
  /// True while an outside write is settling before the note file is looked at again.
  bool outside_change_settling() const { return reload_timer_.has_value(); }
  /// True while the event loop listens to the note file's watch.
  bool note_watch_listened() const { return note_watch_fd_ != nullptr; }

 private:
  /// Runs `job` on the writer, or here when there is none, and finishes it.
  void run(core::SaveJob job);
  /// Prints what a finished save did and keeps the session in step with it.
  void finish_save(const core::SaveResult& result);
  /// Marks the editor's note as on its way to the file.
  void mark_saved();
  /// The save a key release armed: from the editor when the note changed, else from the file's own bytes.
  void save_armed_note();
  /// Writes the note file again from its own bytes, provided it is still the one this program last saw.
  void save_unchanged_note();
  /// Puts `plan` into the editor, as a load.
  void fill_editor(const core::NotePlan& plan);
  /// The editor now holds a note loaded from another file: the note file is to take it with the next save.
  void loaded_other_file();
  /// Takes over the older layout's plain-text note into the editor; prints the outcome.
  void migrate_legacy_note();
  /// Another program deleted the note file: the editor's note goes to the history at once.
  void note_file_deleted();
  /// Looks at the note file once a second while its folder cannot be watched.
  void poll_note_file();

  std::unique_ptr<NoteEditor> editor_;
  core::Env& env_;
  tk::Timers& timers_;
  const std::string data_dir_;
  const std::string filepath_;
  app::EditorChanges& changes_;
  std::vector<std::string> unsaved_note_dirs_;

  // Auto-save.
  std::optional<tk::TimerId> save_timer_;
  int debounce_delay_ = 300;
  int longest_unsaved_ms_ = 2000;                 // changes that keep coming are saved at least this often
  std::optional<std::int64_t> unsaved_since_ms_;  // when the oldest change not yet saved was made
  bool unsaved_changes_ = false;        // the editor changed since the last successful save (a failed save keeps it)
  bool unsaved_format_change_ = false;  // formatting changed since the last save
  std::uint64_t editor_reads_ = 0;      // counts the saves that read the whole editor
  bool note_file_unreadable_ = false;   // the note file failed to load: keep a copy before overwriting it
  // Earlier versions: the next save snapshots the file it replaces, whatever the newest snapshot's age
  // (after a load from the notes list, a reload, a restore).
  bool force_snapshot_ = false;
  bool closing_ = false;
  std::uint32_t exports_ = 0;  // numbers each export's step, so that none is taken for another  // flush_for_close has begun: no failure is shown in the window any more
  std::set<std::string> snapshot_errors_shown_;  // each cause of a failed snapshot is printed once
  std::set<std::string> prune_errors_shown_;     // and each cause of a failed pruning of the history

  // Where saves are written: on the writer thread when there is one, else inline.
  std::unique_ptr<core::SaveWriter> writer_;
  std::unique_ptr<tk::FdWatch> writer_watch_;  // hands finished saves back to the event loop; borrows the writer's fd

  // The note file as this program last loaded or wrote it; another identity means another program wrote it.
  std::shared_ptr<core::KnownIdentity> note_identity_ = std::make_shared<core::KnownIdentity>();
  bool loaded_other_file_ = false;           // a file other than the note was loaded and is not saved yet
  std::uint64_t changes_at_other_load_ = 0;  // the change count when that file was loaded
  // Another program deleted the note file; its text went to the history, and the file is written again
  // only once the note changes after `changes_at_deletion_`.
  bool note_deleted_outside_ = false;
  std::uint64_t changes_at_deletion_ = 0;
  std::unique_ptr<core::FileWatch> note_watch_;
  std::unique_ptr<tk::FdWatch> note_watch_fd_;     // borrows the note watch's fd
  std::optional<tk::TimerId> reload_timer_;      // lets a burst of outside writes settle before one reload
  std::optional<tk::TimerId> watch_poll_timer_;  // once a second while the note watch is lost
};

}  // namespace storage
