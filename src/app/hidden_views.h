// What the first paint does not show (the settings view with its buttons, the
// notes list's frame, the find bar) is built right after it, so the window maps sooner.
#pragma once

#include "state/app_state.h"

namespace app {

/// Builds the settings view, its theme and website buttons, the notes list's frame and the find bar, in
/// the colours of the theme on show (the find bar takes the editor's when it opens). Runs once; later calls return at once, so any use may call it first.
void build_hidden_views(AppState& state);

/// Arranges for build_hidden_views, then the work in state.views.after_first_paint, to run once the main
/// window is mapped and has painted.
void build_hidden_views_after_first_paint(AppState& state);

}  // namespace app
