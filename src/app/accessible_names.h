// The names of the program's controls, for a screen reader's bridge: Tk 8.6 tells assistive
// technology nothing, so every control has its name here, ready for one.
#pragma once

#include <string>

#include "state/app_state.h"

namespace app {

/// Returns the name a screen reader would give `widget`, a window of the program's: a toolbar
/// button's is its tooltip, from the table of actions ("Bold (Ctrl+B)"); a field's or a text's, the
/// name of what it holds ("Note", "Search notes"); a button's or a menu entry's, the text it shows.
/// "" for what is no control (a frame, a label, a canvas). Runs on the UI thread.
std::string accessible_name(const AppState& state, const std::string& widget);

}  // namespace app
