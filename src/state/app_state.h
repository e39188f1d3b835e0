// The one application state: every long-lived widget, the view on show, the
// pending save and the paths, created once at start-up and shared by every
// user action.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/disk.h"
#include "core/file_watch.h"
#include "core/save_writer.h"
#include "tk/event_loop.h"
#include "tk/timer.h"
#include "widgets/editor.h"
#include "state/main_window.h"
#include "state/owned.h"

struct Tcl_Interp;

namespace editing {
class UndoHistory;
class FindBar;
}  // namespace editing

namespace app {

/// The class (WM_CLASS) of every window of the program, matched by the desktop entry's StartupWMClass.
inline constexpr const char* WINDOW_CLASS = "Pennywren";

/// Everything the program keeps while it runs.
struct AppState {
  Tcl_Interp* interp = nullptr;
  core::Disk* disk = nullptr;
  tk::Timers* timers = &tk::tk_timers();  // a test's fake clock replaces Tk's timers

  MainWindow window;        // the main window's widget paths
  widgets::Editor editor;   // the main editor (`window.textbox`), as every operation reads and changes it
  // The main editor's undo history and its find bar, made at start-up (editing/undo.h, editing/find.h).
  Owned<editing::UndoHistory> undo = no_owner<editing::UndoHistory>();
  Owned<editing::FindBar> find = no_owner<editing::FindBar>();
  // The real path of a listed file whose name is not valid UTF-8, by the path its button carries
  // (Tcl's strings cannot hold such a name byte for byte).
  std::map<std::string, std::string> notes_list_raw_paths;

  // The current mini window and its editor; absent until one is opened.
  std::optional<std::string> mini_window;
  std::optional<std::string> mini_textbox;
  int mini_windows_opened = 0;  // names each new mini window

  std::string current_view = "textbox";
  // The settings view, its buttons and the notes list's frame are built right after the first paint.
  bool hidden_views_built = false;
  // Further work that waits for the first paint, run in order after the hidden views are built.
  std::vector<std::function<void()>> after_first_paint;
  std::string theme_name;  // the stored name of the theme on show

  // Auto-save.
  std::optional<tk::TimerId> save_timer;
  std::optional<tk::TimerId> raise_timer;  // brings the new window to the front once
  int debounce_delay = 300;
  int longest_unsaved_ms = 2000;                 // changes that keep coming are saved at least this often
  std::optional<std::int64_t> unsaved_since_ms;  // when the oldest change not yet saved was made
  bool loading = false;                          // a load is filling the editor: its changes are not edits
  std::uint64_t loads = 0;                       // counts loads into the editor; undo never reaches past one
  bool unsaved_changes = false;        // the editor changed since the last successful save (a failed save keeps it)
  bool unsaved_format_change = false;  // formatting changed since the last save
  std::uint64_t format_changes = 0;    // counts every change of a format tag
  std::uint64_t text_changes = 0;      // counts every change of the editor's text (a load's not included)
  std::uint64_t editor_reads = 0;      // counts the saves that read the whole editor (tests and benchmarks watch it)
  bool note_file_unreadable = false;   // the note file failed to load: keep a copy before overwriting it

  // Where saves are written: on the writer thread when there is one, else inline (tests).
  std::unique_ptr<core::SaveWriter> writer;
  std::unique_ptr<tk::FdWatch> writer_watch;  // hands finished saves back to the event loop
  // The note file as this program last loaded or wrote it; another identity means another program wrote it.
  std::shared_ptr<core::KnownIdentity> note_identity = std::make_shared<core::KnownIdentity>();
  bool loaded_other_file = false;             // a file other than the note was loaded and is not saved yet
  std::uint64_t changes_at_other_load = 0;    // text_changes + format_changes when that file was loaded
  std::unique_ptr<core::FileWatch> note_watch;
  std::unique_ptr<tk::FdWatch> note_watch_fd;
  std::optional<tk::TimerId> reload_timer;    // lets a burst of outside writes settle before one reload
  std::optional<tk::TimerId> watch_poll_timer;  // once a second while the note watch is lost
  // Another program deleted the note file; its text went to the history, and the file is written again only
  // once the note changes after `changes_at_deletion`.
  bool note_deleted_outside = false;
  std::uint64_t changes_at_deletion = 0;
  std::set<std::string> snapshot_errors_shown;  // each cause of a failed snapshot is printed once
  std::set<std::string> prune_errors_shown;     // and each cause of a failed pruning of the history

  // Earlier versions: the next save snapshots the file it replaces, whatever the newest snapshot's age
  // (after a load from the notes list, a reload, a restore).
  bool force_snapshot = false;

  // Paths.
  std::string data_dir;
  std::string filepath;
  std::string settings_path;
  // Where the editor's note goes at close when the note file cannot take it, in order (the data
  // directory when empty).
  std::vector<std::string> unsaved_note_dirs;
  // The program's exit status: 1 once closing could keep the unsaved note nowhere.
  int exit_status = 0;

};

}  // namespace app
