// Copy, cut and paste with formatting in the main editor. A copy owns the X
// CLIPBOARD and keeps what was selected (text and format ranges) as it was:
// the text at once, the ranges when first needed or just before the editor's
// next change, so that a copy costs about what a plain one does. Other programs
// get it as plain text (UTF8_STRING, STRING) or as HTML (text/html), built
// only when one asks. A paste takes the formats of
// text/html another program offers (core/html_reader.h), or those of this
// program's own copy; "Paste as Plain Text" takes the text alone.
#pragma once

#include "state/app_state.h"

namespace editing {

/// Registers the table's commands of cut, copy, paste and paste as plain text (state/commands.h) and the
/// selection handlers that serve the copied text. The copy's snapshot belongs to those commands: it is
/// made here, shared by them, and freed when the interpreter deletes them. Once, after the editor
/// exists; UI thread only, as everything here.
void register_clipboard_commands(app::AppState& state);

}  // namespace editing
