// The notes list: one button per ".json" entry of the data directory, newest first.
#pragma once

#include <string>

#include "app/app_state.h"

namespace storage {

/// Rebuilds the notes list content from the data directory. Throws std::runtime_error when the directory or an entry's modification time cannot be read.
void populate_notes_list_frame(app::AppState& state);

/// Loads the chosen file into the editor and shows the editor.
void load_note_and_return_to_textbox(app::AppState& state, const std::string& file_path);

}  // namespace storage
