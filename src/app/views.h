// Switching the area below the toolbar between the editor, the settings
// view and the notes list.
#pragma once

#include <string>

#include "state/app_state.h"

namespace app {

/// Shows the named view ("textbox", "settings", "notes_list") and prints "Current view set to: ".
void set_current_view(AppState& state, const std::string& view_name);

/// Command of a notes-list button: loads the chosen file into the editor and shows the editor; after a
/// search, the find bar opens with the words searched for.
void load_note_and_return_to_textbox(AppState& state, const std::string& file_path);

/// Registers the commands the views' own buttons and keys run (the notes list's entries, its search's keys).
void register_view_commands(AppState& state);

/// Gear button: settings view on, or back to the editor.
void toggle_settings(AppState& state);

/// Menu button: notes list on, or back to the editor.
void toggle_notes_list(AppState& state);

}  // namespace app
