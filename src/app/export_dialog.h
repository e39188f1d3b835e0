// Exporting the note from the window: the context menu's "Export…" and its
// key open Tk's save dialog; the note is written in the background in the
// format of the chosen name's extension.
#pragma once

#include <string>

#include "state/app_state.h"

namespace app {

/// The name the dialog offers first.
inline constexpr const char* EXPORT_FILE_NAME = "notes.md";

/// Asks for a file with Tk's save dialog, starting in the Documents folder (else home) with
/// EXPORT_FILE_NAME, then exports the editor's note there; nothing when the dialog is cancelled.
void export_with_dialog(AppState& state);

/// Registers the table's export command.
void register_export_command(AppState& state);

}  // namespace app
