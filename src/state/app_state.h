// The one application state: every long-lived widget, the view on show, the
// note session and the paths, created once at start-up and shared by every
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

#include "core/env.h"
#include "tk/event_loop.h"
#include "tk/timer.h"
#include "widgets/editor.h"
#include "widgets/focus_ring.h"
#include "state/display_scale.h"
#include "widgets/tooltip.h"
#include "state/editor_changes.h"
#include "state/main_window.h"
#include "state/menu_extras.h"
#include "state/owned.h"

struct Tcl_Interp;

namespace editing {
class UndoHistory;
class FindBar;
class LineMarks;
class Lists;
class LinkOpeners;
class Spelling;
}  // namespace editing
namespace storage {
class NoteSession;
class NotesSearch;
}

namespace app {

class PreferencesKeeper;
class Zoom;

/// The mini window on show and its editor, absent until one is opened; only the mini window changes them.
struct MiniWindows {
  std::optional<std::string> window;
  std::optional<std::string> textbox;
  int opened = 0;  // names each new mini window
};

/// The main window's view on show, and the work that waits for the window's first paint; only the views
/// (app/views.cc, app/hidden_views.cc) change them.
struct Views {
  std::string current = "textbox";
  // The settings view, its buttons and the notes list's frame are built right after the first paint.
  bool hidden_built = false;
  // Further work that waits for the first paint, run in order after the hidden views are built.
  std::vector<std::function<void()>> after_first_paint;
};

/// The class (WM_CLASS) of every window of the program, matched by the desktop entry's StartupWMClass.
inline constexpr const char* WINDOW_CLASS = "Pennywren";

/// Everything the program keeps while it runs.
struct AppState {
  Tcl_Interp* interp = nullptr;
  core::Env* env = nullptr;  // files, the wall clock and threads; set by start-up
  tk::Timers* timers = &tk::tk_timers();  // a test's fake clock replaces Tk's timers

  DisplayScale scale;       // the desktop's scale of every pixel size, set by start-up before any window
  MainWindow window;        // the main window's widget paths
  widgets::Editor editor;   // the main editor (`window.textbox`), as every operation reads and changes it
  // The main editor's undo history and its find bar, made at start-up (editing/undo.h, editing/find.h).
  Owned<editing::UndoHistory> undo = no_owner<editing::UndoHistory>();
  Owned<editing::FindBar> find = no_owner<editing::FindBar>();
  // The display-only marks on the main editor's lines (editing/line_marks.h), made at start-up.
  Owned<editing::LineMarks> marks = no_owner<editing::LineMarks>();
  // The looks of list items on the main editor (editing/lists.h), made at start-up after the marks.
  Owned<editing::Lists> lists = no_owner<editing::Lists>();
  // The link openers still running (editing/links.h), made at start-up.
  Owned<editing::LinkOpeners> links = no_owner<editing::LinkOpeners>();
  // The main editor's spell checking (editing/spelling.h), made at start-up.
  Owned<editing::Spelling> spelling = no_owner<editing::Spelling>();
  // The user's preferences (state/preferences.h), loaded at start-up.
  Owned<PreferencesKeeper> preferences = no_owner<PreferencesKeeper>();
  // The toolbar buttons' tooltips (widgets/tooltip.h), made at start-up with the toolbar.
  std::unique_ptr<widgets::Tooltips> tooltips;
  // The ring around the widget the keyboard moved the focus to (widgets/focus_ring.h), made at start-up
  // with the toolbar; the theme on show gives its colour.
  std::unique_ptr<widgets::FocusRing> focus_ring;
  // The zoom of the editors' text and the named fonts it sizes (state/zoom.h), made at start-up after the
  // preferences.
  Owned<Zoom> zoom = no_owner<Zoom>();
  // The real path of a listed file whose name is not valid UTF-8, by the path its button carries
  // (Tcl's strings cannot hold such a name byte for byte).
  std::map<std::string, std::string> notes_list_raw_paths;
  // The notes list's search: its field, the texts read for it and the work under way (storage/notes_list.h),
  // made the first time the list is built.
  Owned<storage::NotesSearch> notes_search = no_owner<storage::NotesSearch>();

  MenuExtras menu_extras;  // what features add to the context menu
  MiniWindows mini;  // the mini window on show, if any
  Views views;       // the view on show, and what waits for the first paint
  std::string theme_name;  // the stored name of the theme on show

  std::optional<tk::TimerId> raise_timer;  // brings the new window to the front once

  // Paths.
  std::string data_dir;
  std::string filepath;
  std::string settings_path;

  EditorChanges changes;  // the editor's loads and changes, counted; the session listens to it
  // Saving, loading and watching the note file; made by start-up.
  Owned<storage::NoteSession> session = no_owner<storage::NoteSession>();

  // The program's exit status: 1 once closing could keep the unsaved note nowhere.
  int exit_status = 0;
};

}  // namespace app
