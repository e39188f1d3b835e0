// The main editor's edit commands: undo and redo (saved like any edit), the
// find bar's commands, and the context menu that gathers them with cut, copy,
// paste and select all. Their labels and keys are rows of the table of actions
// (state/commands.h).
#pragma once

#include "state/app_state.h"

namespace app {

/// The context menu's path.
inline constexpr const char* CONTEXT_MENU = ".editor_menu";

// The context menu's entries by index, as the table of actions orders them; separators sit at 2
// (after Redo), 8 (after Select All) and 12 (after Checklist).
/// "Undo", Ctrl+Z.
inline constexpr int MENU_UNDO = 0;
/// "Redo", Ctrl+Shift+Z.
inline constexpr int MENU_REDO = 1;
/// "Cut", Ctrl+X.
inline constexpr int MENU_CUT = 3;
/// "Copy", Ctrl+C.
inline constexpr int MENU_COPY = 4;
/// "Paste", Ctrl+V.
inline constexpr int MENU_PASTE = 5;
/// "Paste as Plain Text", Ctrl+Shift+V.
inline constexpr int MENU_PASTE_PLAIN_TEXT = 6;
/// "Select All", Ctrl+A.
inline constexpr int MENU_SELECT_ALL = 7;
/// "Bulleted List", Ctrl+Shift+8.
inline constexpr int MENU_BULLETED_LIST = 9;
/// "Numbered List", Ctrl+Shift+7.
inline constexpr int MENU_NUMBERED_LIST = 10;
/// "Checklist", Ctrl+Shift+9.
inline constexpr int MENU_CHECKLIST = 11;
/// "Find…", Ctrl+F.
inline constexpr int MENU_FIND = 13;
/// "Earlier versions…", Ctrl+H.
inline constexpr int MENU_EARLIER_VERSIONS = 14;
/// "Export…", Ctrl+Shift+E.
inline constexpr int MENU_EXPORT = 15;

/// Turns Tk's own undo off on the main editor and registers the commands of undo, redo, cut, copy,
/// paste, the find bar and the context menu, under the table's names; the binder binds their keys.
/// Once, after the editor exists.
void register_edit_commands(AppState& state);

/// Undoes the last change to the note and arms its save; false if there was nothing to undo.
bool undo_note(AppState& state);

/// Redoes the last undone change and arms its save; false if there was nothing to redo.
bool redo_note(AppState& state);

/// Creates the menu if it does not exist yet, puts in what the features offer over `index` (a position
/// of the main editor), enables the entries that apply now and gives it the editor's current colours.
/// The menu's own entries keep their MENU_ indices counted after the features' entries on top.
void update_context_menu(AppState& state, const std::string& index);

/// update_context_menu over the insertion cursor.
void update_context_menu(AppState& state);

/// Updates the menu (creating it the first time), then posts it with its top left corner at the screen
/// position (x, y).
void post_context_menu(AppState& state, int x, int y);

/// Updates the menu for the text position `index`, then posts it at the screen position (x, y).
void post_at(AppState& state, const std::string& index, int x, int y);

/// Posts the menu below the insertion cursor (for the Menu key and Shift+F10).
void post_context_menu_at_cursor(AppState& state);

}  // namespace app
