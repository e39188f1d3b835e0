// The keyboard among the main window's buttons: F6 into the toolbar and back, the arrows and Tab along
// it, Return and space to press the button with the focus; and the focus ring that shows where it is.
#pragma once

#include "state/app_state.h"
#include "themes/theme_table.h"

namespace app {

/// Makes the focus ring in `colors`, puts the toolbar's keys tag on its buttons and registers the
/// commands of the toolbar's keys and of pressing a button. Once, after the toolbar buttons exist;
/// bind_keys binds the keys. UI thread.
void register_focus_keys(AppState& state, const themes::Palette& colors);

/// Gives `widget` the keyboard focus as a key asked, with the ring around it (its sides made in `holder`).
void move_focus_by_key(AppState& state, const std::string& widget, const std::string& holder);

}  // namespace app
