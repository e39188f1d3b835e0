// The main editor's editing keys: the format keys that run the toolbar's
// format commands, and Control+BackSpace deleting one line and no more.
#pragma once

#include "state/app_state.h"

namespace app {

/// Binds Control (and Command) + B, I, U, Shift+X, 1, 2, 3 in the main editor to the toolbar's format
/// commands, and stops Tk's own handling of those keys and of Control/Command+BackSpace, whose line
/// deletion is bound on the editor itself. Call after the toolbar's commands and the editor's bindings.
void register_editing_keys(AppState& state);

}  // namespace app
