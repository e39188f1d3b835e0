// Finding text in the main editor: a one-line bar at the bottom of the
// editor's view that highlights every match of a literal, case-blind needle
// as it is typed, and steps through them.
#pragma once

#include <string>

#include "state/app_state.h"

namespace editing {

/// The tag that highlights matches; it is no format tag, so no save ever writes it.
inline constexpr const char* FIND_MATCH_TAG = "pw_find_match";

/// Delay before the matches are counted again after the text changed under the open bar, in ms.
inline constexpr int FIND_REFRESH_DELAY_MS = 150;

/// Returns the path of the find bar's entry.
std::string find_entry_path(const app::AppState& state);

/// Returns the path of the label that shows "3 of 12" or "No matches".
std::string find_label_path(const app::AppState& state);

/// Creates the Tcl commands find_open, find_next, find_previous and find_close; each builds the bar
/// first if it is not built yet.
void register_find_commands(app::AppState& state);

/// Creates the (hidden) find bar and binds its keys (Return, Shift+Return, F3, Shift+F3, Escape).
/// Once per state; the first open does it if nothing did sooner.
void create_find_bar(app::AppState& state);

/// Shows the bar in the editor's colours, puts the focus in its entry and finds its text again.
void open_find(app::AppState& state);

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
