// The notes list: one button per ".json" entry of the data directory, newest first.
#pragma once

#include <string>

#include "state/app_state.h"

namespace storage {

/// The Tcl command every list button runs, with the chosen file's path as its one argument.
/// The application registers it (choosing a note also switches the view).
inline constexpr const char* LOAD_COMMAND = "load_note_and_return_to_textbox";

/// Rebuilds the notes list content from the data directory; false with `err` when the directory
/// or an entry's modification time cannot be read (the old content then stays).
bool populate_notes_list_frame(app::AppState& state, std::string* err);

}  // namespace storage
