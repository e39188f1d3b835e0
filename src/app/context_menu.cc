#include "app/context_menu.h"

#include <exception>
#include <string>
#include <vector>

#include "editing/clipboard.h"
#include "editing/find.h"
#include "editing/undo.h"
#include "state/commands.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/surfaces.h"

namespace app {

namespace {

// Recolours the menu when the main window's colours change.
constexpr const char* RECOLOR_COMMAND = "pw_context_menu_recolor";

void color_menu(AppState& state);

/// Creates the menu the first time it is needed: until then the program has no window for it. Its
/// entries are the actions with a menu label, in the table's order, a separator between groups.
void ensure_menu(AppState& state) {
  Tcl_Interp* interp = state.interp;
  if (tk::call(interp, {"winfo", "exists", CONTEXT_MENU}) == "1") return;
  tk::call(interp, {"menu", CONTEXT_MENU, "-tearoff", 0});
  tk::create_command(interp, RECOLOR_COMMAND, [&state](const auto&) { color_menu(state); });
  tk::call(interp, {"bind", CONTEXT_MENU, widgets::COLORS_CHANGED_EVENT, RECOLOR_COMMAND});
  int group = 0;
  for (const Action& action : actions()) {
    if (action.menu_label == nullptr) continue;
    if (group != 0 && action.menu_group != group) tk::call(interp, {CONTEXT_MENU, "add", "separator"});
    group = action.menu_group;
    // A command that acts on the text box its key went to acts on the main editor here.
    tk::Obj command = action.args == KeyArgs::widget ? tk::make_list({action.command, state.window.textbox})
                                                     : tk::make_string(action.command);
    tk::call(interp, {CONTEXT_MENU, "add", "command", "-label", action.menu_label, "-accelerator", action.accelerator,
                      "-command", command});
  }
}

MenuEntry separator() {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::separator;
  return entry;
}

/// Adds `entries` to `menu` at `position` (or at the end when it is -1), returning how many entries went in.
int add_entries(AppState& state, const std::string& menu, int position, const std::vector<MenuEntry>& entries) {
  Tcl_Interp* interp = state.interp;
  MenuExtras::Posted& extras = state.menu_extras.posted();
  int count = 0;
  for (const MenuEntry& entry : entries) {
    std::vector<tk::Arg> words;
    auto add = [&words](auto&&... items) { (words.emplace_back(std::forward<decltype(items)>(items)), ...); };
    add(menu);
    if (position >= 0) {
      add("insert", position + count);
    } else {
      add("add");
    }
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        add("separator");
        break;
      case MenuEntry::Kind::command:
        add("command", "-label", entry.label, "-command", tk::make_list(entry.command));
        break;
      case MenuEntry::Kind::checkbutton: {
        std::string variable = "::pw_menu_check_" + std::to_string(++extras.made);
        tk::call(interp, {"set", variable, entry.checked ? 1 : 0});
        add("checkbutton", "-label", entry.label, "-variable", variable, "-onvalue", 1, "-offvalue", 0, "-command",
            tk::make_list(entry.command));
        break;
      }
      case MenuEntry::Kind::cascade: {
        std::string submenu = std::string(CONTEXT_MENU) + ".extra" + std::to_string(++extras.made);
        tk::call(interp, {"menu", submenu, "-tearoff", 0});
        extras.submenus.push_back(submenu);
        add_entries(state, submenu, -1, entry.submenu);
        add("cascade", "-label", entry.label, "-menu", submenu);
        break;
      }
    }
    if (entry.kind != MenuEntry::Kind::separator && !entry.enabled) add("-state", "disabled");
    tk::call_words(interp, words);
    ++count;
  }
  return count;
}

/// Replaces the extra entries of the last post with what the features offer over `index`.
void place_extras(AppState& state, const std::string& index) {
  Tcl_Interp* interp = state.interp;
  MenuExtras::Posted& extras = state.menu_extras.posted();
  if (extras.bottom > 0) {
    int last = std::stoi(tk::call(interp, {CONTEXT_MENU, "index", "end"}));
    tk::call(interp, {CONTEXT_MENU, "delete", last - extras.bottom + 1, last});
  }
  if (extras.top > 0) tk::call(interp, {CONTEXT_MENU, "delete", 0, extras.top - 1});
  for (const std::string& submenu : extras.submenus) tk::call(interp, {"destroy", submenu});
  extras.submenus.clear();
  extras.top = 0;
  extras.bottom = 0;
  std::vector<MenuEntry> top = state.menu_extras.entries(MenuPlace::top, index);
  if (!top.empty()) {
    top.push_back(separator());
    extras.top = add_entries(state, CONTEXT_MENU, 0, top);
  }
  std::vector<MenuEntry> bottom = state.menu_extras.entries(MenuPlace::bottom, index);
  if (!bottom.empty()) {
    bottom.insert(bottom.begin(), separator());
    extras.bottom = add_entries(state, CONTEXT_MENU, -1, bottom);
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
  tk::call(state.interp, {CONTEXT_MENU, "entryconfigure", entry + state.menu_extras.posted().top, "-state",
                          enabled ? "normal" : "disabled"});
}

void color_menu(AppState& state) {
  Tcl_Interp* interp = state.interp;
  std::string background = tk::call(interp, {state.window.textbox, "cget", "-background"});
  std::string foreground = tk::call(interp, {state.window.textbox, "cget", "-foreground"});
  std::string text = widgets::text_color_on(interp, state.window.textbox, background, foreground);
  // The entry under the pointer is drawn inverted: the theme's two colours always stand apart.
  std::vector<std::string> menus = state.menu_extras.posted().submenus;
  menus.insert(menus.begin(), CONTEXT_MENU);
  for (const std::string& menu : menus) widgets::paint_menu(interp, menu, background, text);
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

void update_context_menu(AppState& state, const std::string& index) {
  ensure_menu(state);
  place_extras(state, index);
  enable(state, MENU_UNDO, editing::can_undo(state));
  enable(state, MENU_REDO, editing::can_redo(state));
  bool selected = has_selection(state);
  enable(state, MENU_CUT, selected);
  enable(state, MENU_COPY, selected);
  bool pasteable = clipboard_has_text(state);
  enable(state, MENU_PASTE, pasteable);
  enable(state, MENU_PASTE_PLAIN_TEXT, pasteable);
  enable(state, MENU_EARLIER_VERSIONS, tk::command_exists(state.interp, OPEN_EARLIER_VERSIONS_COMMAND));
  color_menu(state);
}

void update_context_menu(AppState& state) { update_context_menu(state, "insert"); }

void post_context_menu(AppState& state, int x, int y) {
  // The text position under the pointer, for what the features offer there.
  Tcl_Interp* interp = state.interp;
  int left = x - std::stoi(tk::call(interp, {"winfo", "rootx", state.window.textbox}));
  int top = y - std::stoi(tk::call(interp, {"winfo", "rooty", state.window.textbox}));
  std::string index = widgets::editor_index(state.editor, "@" + std::to_string(left) + "," + std::to_string(top));
  post_at(state, index, x, y);
}

void post_at(AppState& state, const std::string& index, int x, int y) {
  update_context_menu(state, index);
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
  post_at(state, widgets::editor_index(state.editor, "insert"), x, y);
}

void register_edit_commands(AppState& state) {
  Tcl_Interp* interp = state.interp;
  // The history in editing/undo replaces Tk's own, which knows nothing of formatting.
  tk::call(interp, {state.window.textbox, "configure", "-undo", 0});
  tk::create_command(interp, UNDO_COMMAND, [&state](const auto&) { undo_note(state); });
  tk::create_command(interp, REDO_COMMAND, [&state](const auto&) { redo_note(state); });
  // Cut, copy and paste keep the formats (editing/clipboard.h).
  editing::register_clipboard_commands(state);
  tk::create_command(interp, CONTEXT_MENU_AT_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 2) post_context_menu(state, std::stoi(args[0]), std::stoi(args[1]));
  });
  tk::create_command(interp, CONTEXT_MENU_AT_CURSOR_COMMAND, [&state](const auto&) { post_context_menu_at_cursor(state); });
  editing::register_find_commands(state);
}

}  // namespace app
