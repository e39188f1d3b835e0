#include "app/context_menu.h"

#include <exception>
#include <string>
#include <vector>

#include "editing/find.h"
#include "editing/undo.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/contrast.h"
#include "widgets/text_box.h"

namespace app {

namespace {

// Another window adds this command; the menu runs it by name and is disabled while it is missing.
constexpr const char* EARLIER_VERSIONS_COMMAND = "open_earlier_versions";

/// One menu entry: its label, the key shown beside it and the Tcl command it runs; no label is a separator.
struct MenuEntry {
  const char* label;
  const char* accelerator;
  const char* command;
};

const MenuEntry MENU_ENTRIES[] = {
    {"Undo", "Ctrl+Z", "undo_note"},
    {"Redo", "Ctrl+Shift+Z", "redo_note"},
    {nullptr, nullptr, nullptr},
    {"Cut", "Ctrl+X", "edit_cut"},
    {"Copy", "Ctrl+C", "edit_copy"},
    {"Paste", "Ctrl+V", "edit_paste"},
    {"Select All", "Ctrl+A", "edit_select_all"},
    {nullptr, nullptr, nullptr},
    {"Find\u2026", "Ctrl+F", "find_open"},
    {"Earlier versions\u2026", "Ctrl+H", EARLIER_VERSIONS_COMMAND},
};

// How far the disabled entries' text goes from the text colour towards the background.
constexpr double DISABLED_TEXT_FADE = 0.55;

/// One key of the main editor and the fixed script it runs; `break` keeps Tk's own handling out.
struct KeyBinding {
  char letter;
  bool shift;
  const char* script;
};

const KeyBinding LETTER_KEYS[] = {
    {'z', false, "undo_note; break"},
    {'z', true, "redo_note; break"},
    {'y', false, "redo_note; break"},  // also Tk's own paste key on X11, which this replaces
    {'f', false, "find_open; break"},
};

const std::pair<const char*, const char*> OTHER_KEYS[] = {
    {"<F3>", "find_next; break"},
    {"<Shift-F3>", "find_previous; break"},
    {"<Escape>", "find_close"},
    {"<Button-3>", "context_menu_at %X %Y; break"},
    {"<Key-Menu>", "context_menu_at_cursor; break"},
    {"<Shift-F10>", "context_menu_at_cursor; break"},
};

/// Creates the menu the first time it is needed: until then the program has no window for it.
void ensure_menu(AppState& state) {
  Tcl_Interp* interp = state.interp;
  if (tk::call(interp, {"winfo", "exists", CONTEXT_MENU}) == "1") return;
  tk::call(interp, {"menu", CONTEXT_MENU, "-tearoff", 0});
  for (const MenuEntry& entry : MENU_ENTRIES) {
    if (entry.label == nullptr)
      tk::call(interp, {CONTEXT_MENU, "add", "separator"});
    else
      tk::call(interp, {CONTEXT_MENU, "add", "command", "-label", entry.label, "-accelerator", entry.accelerator,
                        "-command", entry.command});
  }
}

bool has_selection(AppState& state) { return widgets::editor_selection(state.editor).has_value(); }

bool clipboard_has_text(AppState& state) {
  try {
    return !tk::call(state.interp, {"clipboard", "get", "-displayof", state.window.textbox}).empty();
  } catch (const std::exception&) {
    return false;  // nothing on the clipboard, or nothing that is text
  }
}

void enable(AppState& state, int entry, bool enabled) {
  tk::call(state.interp, {CONTEXT_MENU, "entryconfigure", entry, "-state", enabled ? "normal" : "disabled"});
}

void color_menu(AppState& state) {
  Tcl_Interp* interp = state.interp;
  std::string background = tk::call(interp, {state.window.textbox, "cget", "-background"});
  std::string foreground = tk::call(interp, {state.window.textbox, "cget", "-foreground"});
  widgets::Rgb back = widgets::resolve_color(interp, state.window.textbox, background);
  widgets::Rgb fore = widgets::resolve_color(interp, state.window.textbox, foreground);
  std::string disabled = widgets::hex_color(widgets::mix(fore, back, DISABLED_TEXT_FADE));
  // The entry under the pointer is drawn inverted: the theme's two colours always stand apart.
  tk::call(interp, {CONTEXT_MENU, "configure", "-background", background, "-foreground", foreground,
                    "-activebackground", foreground, "-activeforeground", background, "-disabledforeground",
                    disabled, "-selectcolor", foreground});
}

}  // namespace

bool undo_note(AppState& state) {
  if (!editing::undo(state)) return false;
  // Text replays already armed the save through the editor's change hooks; a format step did not.
  storage::note_changed(state);
  return true;
}

bool redo_note(AppState& state) {
  if (!editing::redo(state)) return false;
  storage::note_changed(state);
  return true;
}

void update_context_menu(AppState& state) {
  ensure_menu(state);
  enable(state, MENU_UNDO, editing::can_undo(state));
  enable(state, MENU_REDO, editing::can_redo(state));
  bool selected = has_selection(state);
  enable(state, MENU_CUT, selected);
  enable(state, MENU_COPY, selected);
  enable(state, MENU_PASTE, clipboard_has_text(state));
  enable(state, MENU_EARLIER_VERSIONS, tk::command_exists(state.interp, EARLIER_VERSIONS_COMMAND));
  color_menu(state);
}

void post_context_menu(AppState& state, int x, int y) {
  update_context_menu(state);
  tk::call(state.interp, {"tk_popup", CONTEXT_MENU, x, y});
}

void post_context_menu_at_cursor(AppState& state) {
  Tcl_Interp* interp = state.interp;
  int x = std::stoi(tk::call(interp, {"winfo", "rootx", state.window.textbox}));
  int y = std::stoi(tk::call(interp, {"winfo", "rooty", state.window.textbox}));
  tk::call(interp, {state.window.textbox, "see", "insert"});
  std::vector<std::string> box = tk::call_list(interp, {state.window.textbox, "bbox", "insert"});
  if (box.size() == 4) {
    x += std::stoi(box[0]);
    y += std::stoi(box[1]) + std::stoi(box[3]);
  }
  post_context_menu(state, x, y);
}

void register_edit_commands(AppState& state) {
  Tcl_Interp* interp = state.interp;
  // The history in editing/undo replaces Tk's own, which knows nothing of formatting.
  tk::call(interp, {state.window.textbox, "configure", "-undo", 0});
  tk::create_command(interp, "undo_note", [&state](const auto&) { undo_note(state); });
  tk::create_command(interp, "redo_note", [&state](const auto&) { redo_note(state); });
  tk::create_command(interp, "edit_cut", [&state](const auto&) { tk::call(state.interp, {"tk_textCut", state.window.textbox}); });
  tk::create_command(interp, "edit_copy", [&state](const auto&) { tk::call(state.interp, {"tk_textCopy", state.window.textbox}); });
  tk::create_command(interp, "edit_paste",
                     [&state](const auto&) { tk::call(state.interp, {"tk_textPaste", state.window.textbox}); });
  tk::create_command(interp, "edit_select_all", [&state](const auto&) {
    tk::call(state.interp, {state.window.textbox, "tag", "add", "sel", "1.0", "end - 1 chars"});
  });
  tk::create_command(interp, "context_menu_at", [&state](const std::vector<std::string>& args) {
    if (args.size() == 2) post_context_menu(state, std::stoi(args[0]), std::stoi(args[1]));
  });
  tk::create_command(interp, "context_menu_at_cursor", [&state](const auto&) { post_context_menu_at_cursor(state); });
  editing::register_find_commands(state);

  for (const char* modifier : {"Control", "Command"}) {
    for (const KeyBinding& key : LETTER_KEYS)
      for (const std::string& pattern : widgets::letter_key_patterns(modifier, key.letter, key.shift))
        tk::call(interp, {"bind", state.window.textbox, pattern, key.script});
    // Shift with a lower-case z, as some keyboards and generated events report it.
    tk::call(interp, {"bind", state.window.textbox, "<" + std::string(modifier) + "-Shift-z>", "redo_note; break"});
    tk::call(interp, {"bind", state.window.textbox, "<" + std::string(modifier) + "-Z>", "redo_note; break"});
  }
  for (const auto& [pattern, script] : OTHER_KEYS) tk::call(interp, {"bind", state.window.textbox, pattern, script});
}

}  // namespace app
