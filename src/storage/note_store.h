// Saving the editor to the note file and loading a note file into it.
#pragma once

#include <optional>
#include <string>

#include "app/app_state.h"

namespace storage {

/// Key-release handler of the editor: re-arms the save timer for `debounce_delay` ms.
void save_note_debounced(app::AppState& state);

/// Any change to the editor's text or formatting (not a load's): arms the same save as a key release,
/// and no later than `longest_unsaved_ms` after the oldest unsaved change.
void note_changed(app::AppState& state);

/// Writes the editor's text and format tags to `filepath`; prints the outcome.
void save_note(app::AppState& state);

/// Reads the note file at `path` (default `filepath`) into the editor; prints the outcome.
void load_note(app::AppState& state, const std::optional<std::string>& path = std::nullopt);

/// Runs a pending save (or one owed to a formatting change) now; used when the window closes.
void save_pending_changes(app::AppState& state);

}  // namespace storage
