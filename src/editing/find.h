// Finding text in the main editor: a one-line bar at the bottom of the
// editor's view that highlights every match of a literal, case-blind needle
// as it is typed, and steps through them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "state/app_state.h"

namespace editing {

/// The tag that highlights matches; it is no format tag, so no save ever writes it.
inline constexpr const char* FIND_MATCH_TAG = "pw_find_match";

/// Delay before the matches are counted again after the text changed under the open bar, in ms.
inline constexpr int FIND_REFRESH_DELAY_MS = 150;

struct FindSession;  // the bar's matches, highlights and pending work (find.cc)

/// The main editor's find bar, held by the application state (`state.find`) and made once at start-up;
/// its widgets are built the first time they are needed. It reads and changes the editor: call it on
/// the UI thread only.
class FindBar {
 public:
  explicit FindBar(app::AppState& state);
  /// A refresh or highlight still pending then finds the bar gone and does nothing; it is not cancelled,
  /// since the timers it was started on may be gone already (a test's fake clock).
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  /// Creates the (hidden) bar; its entry takes FIND_KEYS_TAG, on which the binder put the bar's keys.
  /// Once; the first open does it if nothing did sooner.
  void create();

  /// Shows the bar in the editor's colours, puts the focus in its entry and finds its text again.
  void open();

  /// Opens the bar as open() does, with `words` in its entry (joined by spaces) in place of what it
  /// held, and highlights every match of each word, wherever it stands. Once the entry is edited, the
  /// bar finds what it holds as one piece of text again.
  void open_with_words(const std::vector<std::string>& words);

  /// Hides the bar and its highlights; the current match stays selected and the editor takes the focus.
  void close();

  /// Returns true while the bar is shown.
  bool is_open() const;

  /// Selects and shows the next match, after the last one wrapping to the first; opens the bar if hidden.
  void next();

  /// Selects and shows the previous match, before the first wrapping to the last; opens the bar if hidden.
  void previous();

  /// Change hook: the editor's text changed; the open bar counts its matches again shortly after.
  void text_changed();

 private:
  app::AppState& state_;
  // Shared with the idle and timer work the bar leaves pending, which holds it weakly.
  std::shared_ptr<FindSession> session_;
};

// The functions below forward to the state's find bar (`state.find`), for the callers that hold the
// state.

/// Returns the path of the find bar's entry.
std::string find_entry_path(const app::AppState& state);

/// Returns the path of the label that shows "3 of 12" or "No matches".
std::string find_label_path(const app::AppState& state);

/// Creates the Tcl commands of the find actions (state/commands.h: open, next, previous, close); each
/// builds the bar first if it is not built yet.
void register_find_commands(app::AppState& state);

/// Creates the (hidden) find bar; its keys (Return, Shift+Return, F3, Shift+F3, Escape, Control+F) are
/// the table's, bound on FIND_KEYS_TAG. Once per state; the first open does it if nothing did sooner.
void create_find_bar(app::AppState& state);

/// Shows the bar in the editor's colours, puts the focus in its entry and finds its text again.
void open_find(app::AppState& state);

/// Opens the bar with `words` in its entry and highlights the matches of each word (FindBar::open_with_words).
void open_find_with_words(app::AppState& state, const std::vector<std::string>& words);

/// Hides the bar and its highlights; the current match stays selected and the editor takes the focus.
void close_find(app::AppState& state);

/// Returns true while the find bar is shown.
bool find_bar_open(app::AppState& state);

/// Selects and shows the next match, after the last one wrapping to the first; opens the bar if hidden.
void find_next(app::AppState& state);

/// Selects and shows the previous match, before the first wrapping to the last; opens the bar if hidden.
void find_previous(app::AppState& state);

/// Change hook: the editor's text changed; the open bar counts its matches again shortly after.
void find_text_changed(app::AppState& state);

}  // namespace editing
