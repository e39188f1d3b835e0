// The program's user actions in one table: for each, the Tcl command that does it, the keys
// that run it and where they are bound, and how the context menu and the toolbar name it.
//
// A feature registers the Tcl command of its own rows under the constant named here; the one
// binder (app/key_bindings.cc) binds every key of the table, and the context menu builds its
// entries from it. A command name is written once, here, and nowhere else.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "widgets/text_box.h"

namespace app {

// The Tcl commands of the user actions. Their names are fixed words: bindings and menu entries run
// them by name.
/// Arms the save after a key (storage; registered at start-up).
inline constexpr const char* SAVE_SOON_COMMAND = "save_note_debounced";
/// Deletes the cursor's line (editing/delete_line; registered at start-up).
inline constexpr const char* DELETE_LINE_COMMAND = "delete_line";
/// Opens a new mini window (mini; registered at start-up).
inline constexpr const char* OPEN_MINI_COMMAND = "open_mini";
// The format toggles of the toolbar's buttons and their keys (app/toolbar.cc).
inline constexpr const char* BOLD_COMMAND = "bold_text";
inline constexpr const char* ITALIC_COMMAND = "italicize_text";
inline constexpr const char* UNDERLINE_COMMAND = "underline_text";
inline constexpr const char* STRIKETHROUGH_COMMAND = "strickethrough_text";
inline constexpr const char* HEADING_COMMAND = "heading_text";
inline constexpr const char* HEADING2_COMMAND = "heading2_text";
inline constexpr const char* HEADING3_COMMAND = "heading3_text";
// The view toggles of the Menu and gear buttons (app/toolbar.cc).
inline constexpr const char* NOTES_LIST_COMMAND = "toggle_notes_list";
inline constexpr const char* SETTINGS_COMMAND = "toggle_settings";
/// Shows the editor when another view is on show, and gives it the keyboard focus (app/views.cc).
inline constexpr const char* RETURN_TO_EDITOR_COMMAND = "return_to_editor";
// The keyboard in the toolbar (app/focus_keys.cc): into it from the editor, along its buttons, and
// pressing the button with the focus there or in the settings view. The last three take the widget the
// key went to.
inline constexpr const char* TOOLBAR_FOCUS_COMMAND = "focus_toolbar";
inline constexpr const char* TOOLBAR_NEXT_COMMAND = "focus_next_toolbar_button";
inline constexpr const char* TOOLBAR_PREVIOUS_COMMAND = "focus_previous_toolbar_button";
inline constexpr const char* PRESS_BUTTON_COMMAND = "press_focused_button";
// The keyboard in the settings view (themes/settings_keys.cc): along the theme buttons and "Themes
// Information". Each takes the widget the key went to.
inline constexpr const char* SETTINGS_NEXT_COMMAND = "focus_next_setting";
inline constexpr const char* SETTINGS_PREVIOUS_COMMAND = "focus_previous_setting";
// The edit commands of the context menu (app/context_menu.cc).
inline constexpr const char* UNDO_COMMAND = "undo_note";
inline constexpr const char* REDO_COMMAND = "redo_note";
inline constexpr const char* CUT_COMMAND = "edit_cut";
inline constexpr const char* COPY_COMMAND = "edit_copy";
inline constexpr const char* PASTE_COMMAND = "edit_paste";
/// Pastes the clipboard's text without its formats (editing/clipboard.cc, which also registers the three above).
inline constexpr const char* PASTE_PLAIN_TEXT_COMMAND = "edit_paste_plain_text";
/// Selects a text box's whole text; its one argument is the text box (every text box's, widgets/text_box.cc).
inline constexpr const char* SELECT_ALL_COMMAND = widgets::SELECT_ALL_COMMAND;
/// Posts the context menu at the screen position given as its two arguments (app/context_menu.cc).
inline constexpr const char* CONTEXT_MENU_AT_COMMAND = "context_menu_at";
/// Posts the context menu below the insertion cursor (app/context_menu.cc).
inline constexpr const char* CONTEXT_MENU_AT_CURSOR_COMMAND = "context_menu_at_cursor";
// The find bar's commands (editing/find.cc).
inline constexpr const char* FIND_OPEN_COMMAND = "find_open";
inline constexpr const char* FIND_NEXT_COMMAND = "find_next";
inline constexpr const char* FIND_PREVIOUS_COMMAND = "find_previous";
inline constexpr const char* FIND_CLOSE_COMMAND = "find_close";
/// Opens the earlier versions window, or raises it when it is open (app/earlier_versions.cc). The
/// context menu's entry is disabled while no such command exists.
inline constexpr const char* OPEN_EARLIER_VERSIONS_COMMAND = "open_earlier_versions";
/// Asks where to export the note, then exports it (app/export_dialog.cc).
inline constexpr const char* EXPORT_COMMAND = "export_note";
// Lists and checklists (editing/lists.cc). The toggles act on the cursor's line or the selection's lines;
// the commands of the keys and the click answer "1" when the list rule took the event, "0" when not.
inline constexpr const char* LIST_BULLETS_COMMAND = "toggle_bullets";
inline constexpr const char* LIST_NUMBERS_COMMAND = "toggle_numbers";
inline constexpr const char* LIST_CHECKLIST_COMMAND = "toggle_checklist";
inline constexpr const char* LIST_SPACE_COMMAND = "list_space";
inline constexpr const char* LIST_RETURN_COMMAND = "list_return";
inline constexpr const char* LIST_INDENT_COMMAND = "list_indent";
inline constexpr const char* LIST_OUTDENT_COMMAND = "list_outdent";
inline constexpr const char* LIST_BACKSPACE_COMMAND = "list_backspace";
inline constexpr const char* LIST_TOGGLE_TASK_COMMAND = "toggle_task";
/// Toggles the task box under the screen position given as its two arguments.
inline constexpr const char* LIST_CLICK_COMMAND = "list_click";
// Links in the main editor (editing/links.cc).
/// Opens the link at the text index given as its one argument with the system's opener.
inline constexpr const char* OPEN_LINK_COMMAND = "open_link";
/// Copies the address of the link at the text index given as its one argument to the clipboard.
inline constexpr const char* COPY_LINK_ADDRESS_COMMAND = "copy_link_address";
/// Control+click: opens the link under the screen position given as its two arguments; elsewhere it
/// places the insertion cursor there, as Tk's own Control+click does.
inline constexpr const char* OPEN_LINK_AT_POINTER_COMMAND = "open_link_at_pointer";

// Spelling (editing/spelling.cc); the context menu's spelling entries run them with their arguments as words.
/// Replaces a misspelled word: start, end, the word the menu was made for, its replacement.
inline constexpr const char* SPELL_REPLACE_COMMAND = "spelling_replace";
/// Adds its one argument, a word, to the personal word list.
inline constexpr const char* SPELL_ADD_WORD_COMMAND = "spelling_add_word";
/// Accepts its one argument, a word, until the program ends.
inline constexpr const char* SPELL_IGNORE_WORD_COMMAND = "spelling_ignore_word";
/// Turns spell checking on or off.
inline constexpr const char* SPELL_TOGGLE_COMMAND = "spelling_toggle";
/// Turns the dictionary of its one argument, a language ("en_US"), on or off.
inline constexpr const char* SPELL_LANGUAGE_COMMAND = "spelling_language";

// The zoom of the editors' text (state/zoom.h; registered at start-up).
/// One step larger.
inline constexpr const char* ZOOM_IN_COMMAND = "zoom_in";
/// One step smaller.
inline constexpr const char* ZOOM_OUT_COMMAND = "zoom_out";
/// Back to 100 %.
inline constexpr const char* ZOOM_ACTUAL_SIZE_COMMAND = "zoom_actual_size";
/// A step by the wheel: its one argument is the wheel's delta (%D), larger when above 0, smaller below.
inline constexpr const char* ZOOM_WHEEL_COMMAND = "zoom_wheel";

// Bind tags of the table's keys (besides the widgets' own paths).
/// The main editor's keys tag: right after the editor's own tag and before Tk's Text class, so that a
/// `break` there keeps Tk from also moving the cursor (Control+B), inserting a tab (Control+I) or
/// deleting a character (BackSpace).
inline constexpr const char* MAIN_EDITOR_KEYS_TAG = "PwMainEditorKeys";
/// The find bar entry's keys tag, which find.cc puts right after the entry's own tag: the bindings
/// exist before the (lazily built) entry does, and a `break` there comes before Tk's Entry class.
inline constexpr const char* FIND_KEYS_TAG = "PwFindKeys";

/// The settings view's keys tag, on the view's frame and on each of its buttons, which hold the focus
/// while the view is on show.
inline constexpr const char* VIEW_KEYS_TAG = "PwViewKeys";
/// The toolbar's keys tag, right after each toolbar button's own tag: a `break` there comes before Tk's
/// Button class and its Tab traversal.
inline constexpr const char* TOOLBAR_KEYS_TAG = "PwToolbarKeys";

// Searching the notes list (storage/notes_list.cc binds their keys, app/views.cc runs them).
/// Opens the note of the list entry the key went to, else the first entry listed; its one argument is
/// the widget the key went to.
inline constexpr const char* NOTES_SEARCH_OPEN_COMMAND = "notes_search_open";
/// Empties the search field; with the field empty, returns to the editor.
inline constexpr const char* NOTES_SEARCH_ESCAPE_COMMAND = "notes_search_escape";
// Moving the focus through the notes list (storage/notes_list_keys.cc): the search field, then the entries
// on show. Each takes the widget the key went to; the first and last entry answer "0" in the field, where
// Home and End keep their meaning in the typed text.
inline constexpr const char* NOTES_LIST_NEXT_COMMAND = "notes_list_focus_next";
inline constexpr const char* NOTES_LIST_PREVIOUS_COMMAND = "notes_list_focus_previous";
inline constexpr const char* NOTES_LIST_FIRST_COMMAND = "notes_list_focus_first";
inline constexpr const char* NOTES_LIST_LAST_COMMAND = "notes_list_focus_last";
/// The bind tag of the search field and the list's entries, which the list puts right after each
/// one's own tag and binds these rows' keys on.
inline constexpr const char* NOTES_LIST_KEYS_TAG = "PwNotesListKeys";

/// Where a key is bound.
enum class KeyPlace {
  editor,       // the main editor's own tag: runs before everything else on the editor
  editor_keys,  // MAIN_EDITOR_KEYS_TAG, on the main editor only
  text_boxes,   // widgets::TEXT_KEYS_TAG: every text box, the mini windows' too
  top,          // the main window's own tag: a key pressed anywhere in it (mini windows are windows of their own)
  find_entry,   // FIND_KEYS_TAG: the find bar's entry
  views,        // VIEW_KEYS_TAG: the settings view, which holds the main window's keyboard focus while on show
  toolbar,      // TOOLBAR_KEYS_TAG: the toolbar's buttons
  notes_list,   // NOTES_LIST_KEYS_TAG: the notes list's search field and entries
};

/// How a key is written.
enum class KeyForm {
  letter,    // Control or Command with a letter, Caps Lock on or off (widgets::letter_key_patterns)
  digit,     // Control or Command with a digit key: <Control-Key-1>
  modified,  // Control or Command with the event as written: <Control-BackSpace>, <Control-s>
  plain,     // the event as written, no Control or Command: <F3>, <Shift-F10>, <Button-3>, <KeyRelease>
};

/// What a key's binding runs.
enum class KeyRuns {
  command,           // the action's command; the event goes on to the widget's other tags
  command_and_stop,  // the action's command, then `break`: Tk's own meaning of the key does not run
  stop_only,         // `break` alone: the command runs from another binding of the same key
  command_decides,   // the action's command, then `break` only when it answered true: it took the key
};

/// One key of an action.
struct Key {
  KeyForm form = KeyForm::plain;
  const char* key = nullptr;  // the letter (lower case), the digit or the event; nullptr ends the row's keys
  bool shift = false;         // for letters: Shift held
  KeyPlace place = KeyPlace::editor;
  KeyRuns runs = KeyRuns::command_and_stop;
};

/// What a binding adds to the action's command, from the event (Tk's % substitutions).
enum class KeyArgs {
  none,
  widget,   // the window the key went to (%W); the context menu gives the main editor
  pointer,  // the pointer's screen position (%X %Y)
  wheel,    // the mouse wheel's delta (%D)
};

/// One user action.
struct Action {
  const char* name;     // what a person calls it: "Bold", "Notes list", "Find"
  const char* command;  // its Tcl command, one of the constants above
  KeyArgs args = KeyArgs::none;
  std::array<Key, 4> keys = {};    // on every platform; up to the first without a key
  const char* menu_label = nullptr;   // the context menu's label; nullptr when not on the menu
  const char* accelerator = nullptr;  // the key the context menu shows beside the label, and a tooltip after the name
  int menu_group = 0;                 // entries of different groups are set apart by a separator
};

/// The modifiers every Control key is bound with: Control on X11 and Windows, Command on macOS, where
/// people reach for it (on X11 Tk takes Command for Alt). Both are bound on every platform.
inline constexpr std::array<const char*, 2> KEY_MODIFIERS = {"Control", "Command"};

/// Returns every user action, the context menu's entries in their menu order.
std::span<const Action> actions();

/// Returns the tooltip of an action's toolbar button, which is also the button's accessible name: its
/// name and, when it has one, its key ("Bold (Ctrl+B)").
std::string tooltip_text(const Action& action);

/// Returns the first action whose command is `command`, or nullptr.
const Action* action_running(std::string_view command);

/// Returns the keys of an action, up to the first empty one.
std::span<const Key> keys_of(const Action& action);

/// Returns the event patterns of one key, with each of KEY_MODIFIERS where it takes one.
std::vector<std::string> key_patterns(const Key& key);

/// Returns the script a key's binding runs: the action's command, its arguments, `break`.
std::string key_script(const Action& action, const Key& key);

}  // namespace app
