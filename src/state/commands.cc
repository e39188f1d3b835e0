#include "state/commands.h"

namespace app {

namespace {

using enum KeyForm;
using enum KeyPlace;
using enum KeyRuns;

// Context menu groups, each set apart from the next by a separator.
constexpr int HISTORY_GROUP = 1;    // Undo, Redo
constexpr int CLIPBOARD_GROUP = 2;  // Cut, Copy, Paste, Paste as Plain Text, Select All
constexpr int WINDOWS_GROUP = 3;    // Find, Earlier versions, Export
constexpr int LISTS_GROUP = 4;      // Bulleted List, Numbered List, Checklist

// The context menu's entries come first, in their menu order; the table's other rows follow.
const Action ACTIONS[] = {
    {.name = "Undo",
     .command = UNDO_COMMAND,
     .keys = {{{letter, "z", false, editor}}},
     .menu_label = "Undo",
     .accelerator = "Ctrl+Z",
     .menu_group = HISTORY_GROUP},
    {.name = "Redo",
     .command = REDO_COMMAND,
     .keys = {{{letter, "z", true, editor},
               // Control+Y is also Tk's own paste key on X11, which this replaces.
               {letter, "y", false, editor},
               // Shift with a lower-case z, and an upper-case Z without Shift, as some keyboards and
               // generated events report Shift+Z.
               {modified, "Shift-z", false, editor},
               {modified, "Z", false, editor}}},
     .menu_label = "Redo",
     .accelerator = "Ctrl+Shift+Z",
     .menu_group = HISTORY_GROUP},
    // The keys of Cut, Copy and Paste are Tk's virtual events, bound at the end of the table.
    {.name = "Cut", .command = CUT_COMMAND, .menu_label = "Cut", .accelerator = "Ctrl+X", .menu_group = CLIPBOARD_GROUP},
    {.name = "Copy", .command = COPY_COMMAND, .menu_label = "Copy", .accelerator = "Ctrl+C", .menu_group = CLIPBOARD_GROUP},
    {.name = "Paste",
     .command = PASTE_COMMAND,
     .menu_label = "Paste",
     .accelerator = "Ctrl+V",
     .menu_group = CLIPBOARD_GROUP},
    {.name = "Paste as Plain Text",
     .command = PASTE_PLAIN_TEXT_COMMAND,
     .keys = {{{letter, "v", true, editor}}},
     .menu_label = "Paste as Plain Text",
     .accelerator = "Ctrl+Shift+V",
     .menu_group = CLIPBOARD_GROUP},
    {.name = "Select All",
     .command = SELECT_ALL_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{letter, "a", false, text_boxes}}},
     .menu_label = "Select All",
     .accelerator = "Ctrl+A",
     .menu_group = CLIPBOARD_GROUP},
    // Lists and checklists (editing/lists.cc): a menu group of their own, right after Select All. Their keys
    // are the rows of the same commands at the end (a menu row's keys are letters).
    {.name = "Bulleted List",
     .command = LIST_BULLETS_COMMAND,
     .menu_label = "Bulleted List",
     .accelerator = "Ctrl+Shift+8",
     .menu_group = LISTS_GROUP},
    {.name = "Numbered List",
     .command = LIST_NUMBERS_COMMAND,
     .menu_label = "Numbered List",
     .accelerator = "Ctrl+Shift+7",
     .menu_group = LISTS_GROUP},
    {.name = "Checklist",
     .command = LIST_CHECKLIST_COMMAND,
     .menu_label = "Checklist",
     .accelerator = "Ctrl+Shift+9",
     .menu_group = LISTS_GROUP},
    {.name = "Find",
     .command = FIND_OPEN_COMMAND,
     // In the entry it selects the needle again.
     .keys = {{{letter, "f", false, editor}, {letter, "f", false, find_entry}}},
     .menu_label = "Find\u2026",
     .accelerator = "Ctrl+F",
     .menu_group = WINDOWS_GROUP},
    {.name = "Earlier versions",
     .command = OPEN_EARLIER_VERSIONS_COMMAND,
     // Control+H is BackSpace in Tk's Text class: the break keeps it from deleting. Shift+H stays free.
     .keys = {{{letter, "h", false, editor}}},
     .menu_label = "Earlier versions\u2026",
     .accelerator = "Ctrl+H",
     .menu_group = WINDOWS_GROUP},
    {.name = "Export",
     .command = EXPORT_COMMAND,
     .keys = {{{letter, "e", true, editor}}},
     .menu_label = "Export\u2026",
     .accelerator = "Ctrl+Shift+E",
     .menu_group = WINDOWS_GROUP},

    {.name = "Find next",
     .command = FIND_NEXT_COMMAND,
     .keys = {{{plain, "F3", false, editor},
               {plain, "Return", false, find_entry},
               {plain, "KP_Enter", false, find_entry},
               {plain, "F3", false, find_entry}}}},
    {.name = "Find previous",
     .command = FIND_PREVIOUS_COMMAND,
     .keys = {{{plain, "Shift-F3", false, editor},
               {plain, "Shift-Return", false, find_entry},
               {plain, "Shift-KP_Enter", false, find_entry},
               {plain, "Shift-F3", false, find_entry}}}},
    {.name = "Close find",
     .command = FIND_CLOSE_COMMAND,
     // In the editor Escape goes on to its other bindings.
     .keys = {{{plain, "Escape", false, editor, command}, {plain, "Escape", false, find_entry}}}},
    {.name = "Context menu",
     .command = CONTEXT_MENU_AT_COMMAND,
     .args = KeyArgs::pointer,
     .keys = {{{plain, "Button-3", false, editor}}}},
    {.name = "Context menu at the cursor",
     .command = CONTEXT_MENU_AT_CURSOR_COMMAND,
     .keys = {{{plain, "Key-Menu", false, editor}, {plain, "Shift-F10", false, editor}}}},

    // The toolbar's buttons: the key text is what their tooltips show.
    {.name = "Bold", .command = BOLD_COMMAND, .keys = {{{letter, "b", false, editor_keys}}}, .accelerator = "Ctrl+B"},
    {.name = "Italic", .command = ITALIC_COMMAND, .keys = {{{letter, "i", false, editor_keys}}}, .accelerator = "Ctrl+I"},
    {.name = "Underline",
     .command = UNDERLINE_COMMAND,
     .keys = {{{letter, "u", false, editor_keys}}},
     .accelerator = "Ctrl+U"},
    // Control+X alone is Cut.
    {.name = "Strike-through",
     .command = STRIKETHROUGH_COMMAND,
     .keys = {{{letter, "x", true, editor_keys}}},
     .accelerator = "Ctrl+Shift+X"},
    {.name = "Heading", .command = HEADING_COMMAND, .keys = {{{digit, "1", false, editor_keys}}}, .accelerator = "Ctrl+1"},
    {.name = "Heading 2", .command = HEADING2_COMMAND, .keys = {{{digit, "2", false, editor_keys}}}, .accelerator = "Ctrl+2"},
    {.name = "Heading 3", .command = HEADING3_COMMAND, .keys = {{{digit, "3", false, editor_keys}}}, .accelerator = "Ctrl+3"},
    // The views' keys work in every view of the main window: on the editor itself (Control+O would open a
    // line in Tk's Text class), and on the main window for the other views.
    {.name = "Notes list",
     .command = NOTES_LIST_COMMAND,
     .keys = {{{letter, "o", false, editor}, {letter, "o", false, top}}},
     .accelerator = "Ctrl+O"},
    {.name = "Settings",
     .command = SETTINGS_COMMAND,
     .keys = {{{modified, "comma", false, editor}, {modified, "comma", false, top}}},
     .accelerator = "Ctrl+,"},
    // Escape in the settings view returns to the editor (the notes list's own Escape clears its search
    // first, then returns); in the toolbar, Escape and F6 give the editor the focus back, its selection kept.
    {.name = "Back to the editor",
     .command = RETURN_TO_EDITOR_COMMAND,
     .keys = {{{plain, "Escape", false, views}, {plain, "Escape", false, toolbar}, {plain, "F6", false, toolbar}}}},
    // The toolbar by keyboard: F6 in the editor to its first button, the arrows and Tab along it in its
    // on-screen order, going round at either end; Return or space presses the button, as in the settings view.
    {.name = "Toolbar", .command = TOOLBAR_FOCUS_COMMAND, .keys = {{{plain, "F6", false, editor}}}},
    {.name = "Next toolbar button",
     .command = TOOLBAR_NEXT_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Right", false, toolbar}, {plain, "Tab", false, toolbar}}}},
    {.name = "Previous toolbar button",
     .command = TOOLBAR_PREVIOUS_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Left", false, toolbar}, {plain, "Shift-Tab", false, toolbar},
               {plain, "ISO_Left_Tab", false, toolbar}}}},
    {.name = "Press button",
     .command = PRESS_BUTTON_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Return", false, toolbar}, {plain, "space", false, toolbar}, {plain, "Return", false, views},
               {plain, "space", false, views}}}},
    // The settings view: the arrows and Tab along the ten theme buttons and "Themes Information".
    {.name = "Next setting",
     .command = SETTINGS_NEXT_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Down", false, views}, {plain, "Right", false, views}, {plain, "Tab", false, views}}}},
    {.name = "Previous setting",
     .command = SETTINGS_PREVIOUS_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Up", false, views}, {plain, "Left", false, views}, {plain, "Shift-Tab", false, views},
               {plain, "ISO_Left_Tab", false, views}}}},

    {.name = "Delete line",
     .command = DELETE_LINE_COMMAND,
     // Bound on the editor itself; the keys tag stops Tk's BackSpace after it.
     .keys = {{{modified, "BackSpace", false, editor, command}, {modified, "BackSpace", false, editor_keys, stop_only}}}},
    {.name = "Mini window", .command = OPEN_MINI_COMMAND, .keys = {{{modified, "s", false, top, command}}}},
    // Every key released in the editor arms the save, the one of a key that changed nothing included.
    {.name = "Save", .command = SAVE_SOON_COMMAND, .keys = {{{plain, "KeyRelease", false, editor, command}}}},

    // Lists and checklists (editing/lists.cc). The list toggles' keys are Control+Shift with 8, 7 and 9: on a
    // US layout those send asterisk, ampersand and parenleft; a layout that keeps the digit with Shift sends
    // the digit.
    {.name = "Bulleted List keys",
     .command = LIST_BULLETS_COMMAND,
     .keys = {{{modified, "asterisk", false, editor_keys}, {modified, "Shift-Key-8", false, editor_keys}}}},
    {.name = "Numbered List keys",
     .command = LIST_NUMBERS_COMMAND,
     .keys = {{{modified, "ampersand", false, editor_keys}, {modified, "Shift-Key-7", false, editor_keys}}}},
    {.name = "Checklist keys",
     .command = LIST_CHECKLIST_COMMAND,
     .keys = {{{modified, "parenleft", false, editor_keys}, {modified, "Shift-Key-9", false, editor_keys}}}},
    // Each command below answers whether the list rule took the key or
    // the click; when it did not, Tk's own meaning of it runs as before.
    {.name = "List marker", .command = LIST_SPACE_COMMAND, .keys = {{{plain, "space", false, editor_keys, command_decides}}}},
    {.name = "Next item", .command = LIST_RETURN_COMMAND, .keys = {{{plain, "Return", false, editor_keys, command_decides}}}},
    {.name = "Indent item", .command = LIST_INDENT_COMMAND, .keys = {{{plain, "Tab", false, editor_keys, command_decides}}}},
    // On X11 Shift+Tab sends ISO_Left_Tab.
    {.name = "Outdent item",
     .command = LIST_OUTDENT_COMMAND,
     .keys = {{{plain, "Shift-Tab", false, editor_keys, command_decides},
               {plain, "ISO_Left_Tab", false, editor_keys, command_decides}}}},
    {.name = "Remove list marker",
     .command = LIST_BACKSPACE_COMMAND,
     .keys = {{{plain, "BackSpace", false, editor_keys, command_decides}}}},
    {.name = "Check task",
     .command = LIST_TOGGLE_TASK_COMMAND,
     .keys = {{{modified, "Return", false, editor_keys, command_decides}}}},
    // On the editor's own tag: a click on a box toggles it and goes no further (the cursor stays).
    {.name = "Check box",
     .command = LIST_CLICK_COMMAND,
     .args = KeyArgs::pointer,
     .keys = {{{plain, "Button-1", false, editor, command_decides}}}},
    // Links in the main editor. The context menu shows the first two over a link only (their names are
    // its labels), so they have no menu label here.
    {.name = "Open Link", .command = OPEN_LINK_COMMAND},
    {.name = "Copy Link Address", .command = COPY_LINK_ADDRESS_COMMAND},
    // Control+click stops there: over a link nothing else of a click runs (no other binding changes the
    // text under it), and elsewhere the command places the cursor as Tk's Text class would.
    {.name = "Open Link with a click",
     .command = OPEN_LINK_AT_POINTER_COMMAND,
     .args = KeyArgs::pointer,
     .keys = {{{modified, "Button-1", false, editor}}}},
    // Spelling: entries the context menu shows over a misspelled word and at its bottom; a suggestion's
    // entry is labelled with the suggestion itself.
    {.name = "Spelling suggestion", .command = SPELL_REPLACE_COMMAND},
    {.name = "Add to Dictionary", .command = SPELL_ADD_WORD_COMMAND},
    {.name = "Ignore All", .command = SPELL_IGNORE_WORD_COMMAND},
    {.name = "Check Spelling", .command = SPELL_TOGGLE_COMMAND},
    {.name = "Spelling language", .command = SPELL_LANGUAGE_COMMAND},
    // Searching the notes list, in its search field and on its entries: Return opens the entry with the
    // focus (from the field, the first one found), Escape clears the search and then leaves.
    {.name = "Open found note",
     .command = NOTES_SEARCH_OPEN_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Return", false, notes_list}, {plain, "KP_Enter", false, notes_list}}}},
    {.name = "Clear search", .command = NOTES_SEARCH_ESCAPE_COMMAND, .keys = {{{plain, "Escape", false, notes_list}}}},
    // The notes list by keyboard: Down and Tab from the field to the entries and down them, Up and Shift+Tab
    // back; Home and End to the first and last entry, except in the field, where they move the cursor.
    {.name = "Next in the list",
     .command = NOTES_LIST_NEXT_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Down", false, notes_list}, {plain, "Tab", false, notes_list}}}},
    {.name = "Previous in the list",
     .command = NOTES_LIST_PREVIOUS_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Up", false, notes_list}, {plain, "Shift-Tab", false, notes_list},
               {plain, "ISO_Left_Tab", false, notes_list}}}},
    {.name = "First entry",
     .command = NOTES_LIST_FIRST_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "Home", false, notes_list, command_decides}}}},
    {.name = "Last entry",
     .command = NOTES_LIST_LAST_COMMAND,
     .args = KeyArgs::widget,
     .keys = {{{plain, "End", false, notes_list, command_decides}}}},
    // Copy and paste with formats: the main editor's own Cut, Copy and Paste, whatever keys make Tk's
    // virtual events; the break keeps Tk's Text class from also running its own. In the keys tag, where a
    // key of the table bound there (Control+Shift+X with Caps Lock) wins over the virtual event it also makes.
    {.name = "Cut with formats", .command = CUT_COMMAND, .keys = {{{plain, "<Cut>", false, editor_keys}}}},
    {.name = "Copy with formats", .command = COPY_COMMAND, .keys = {{{plain, "<Copy>", false, editor_keys}}}},
    {.name = "Paste with formats", .command = PASTE_COMMAND, .keys = {{{plain, "<Paste>", false, editor_keys}}}},
    // The zoom, in every text box: the main editor and the mini windows follow it alike. On X11 Control+plus
    // comes as `plus` with Shift held, which <Control-plus> takes as well; Control+equal is the same key
    // without Shift. The break keeps the Text class from scrolling on the wheel.
    {.name = "Zoom In",
     .command = ZOOM_IN_COMMAND,
     .keys = {{{modified, "plus", false, text_boxes}, {modified, "equal", false, text_boxes},
               {modified, "KP_Add", false, text_boxes}}}},
    {.name = "Zoom Out",
     .command = ZOOM_OUT_COMMAND,
     .keys = {{{modified, "minus", false, text_boxes}, {modified, "KP_Subtract", false, text_boxes}}}},
    {.name = "Actual Size",
     .command = ZOOM_ACTUAL_SIZE_COMMAND,
     .keys = {{{digit, "0", false, text_boxes}, {modified, "KP_0", false, text_boxes},
               {modified, "KP_Insert", false, text_boxes}}}},
    // The wheel: a delta on Windows and macOS, buttons 4 and 5 on X11.
    {.name = "Zoom with the wheel",
     .command = ZOOM_WHEEL_COMMAND,
     .args = KeyArgs::wheel,
     .keys = {{{modified, "MouseWheel", false, text_boxes}}}},
    {.name = "Zoom In with the wheel", .command = ZOOM_IN_COMMAND, .keys = {{{modified, "Button-4", false, text_boxes}}}},
    {.name = "Zoom Out with the wheel", .command = ZOOM_OUT_COMMAND, .keys = {{{modified, "Button-5", false, text_boxes}}}},
};

}  // namespace

std::span<const Action> actions() { return ACTIONS; }

std::string tooltip_text(const Action& action) {
  std::string text = action.name;
  if (action.accelerator != nullptr) text += std::string(" (") + action.accelerator + ")";
  return text;
}

const Action* action_running(std::string_view command) {
  for (const Action& action : ACTIONS)
    if (command == action.command) return &action;
  return nullptr;
}

std::span<const Key> keys_of(const Action& action) {
  std::size_t count = 0;
  while (count < action.keys.size() && action.keys[count].key != nullptr) ++count;
  return std::span<const Key>(action.keys.data(), count);
}

std::vector<std::string> key_patterns(const Key& key) {
  if (key.form == KeyForm::plain) return {"<" + std::string(key.key) + ">"};
  std::vector<std::string> patterns;
  for (const char* modifier : KEY_MODIFIERS) {
    std::string mod(modifier);
    switch (key.form) {
      case KeyForm::letter:
        for (std::string& pattern : widgets::letter_key_patterns(mod, key.key[0], key.shift))
          patterns.push_back(std::move(pattern));
        break;
      case KeyForm::digit:
        patterns.push_back("<" + mod + "-Key-" + key.key + ">");
        break;
      case KeyForm::modified:
      case KeyForm::plain:
        patterns.push_back("<" + mod + "-" + key.key + ">");
        break;
    }
  }
  return patterns;
}

std::string key_script(const Action& action, const Key& key) {
  if (key.runs == KeyRuns::stop_only) return "break";
  std::string script = action.command;
  if (action.args == KeyArgs::widget) script += " %W";
  if (action.args == KeyArgs::pointer) script += " %X %Y";
  if (action.args == KeyArgs::wheel) script += " %D";
  if (key.runs == KeyRuns::command_and_stop) script += "; break";
  if (key.runs == KeyRuns::command_decides) script = "if {[" + script + "]} break";
  return script;
}

}  // namespace app
