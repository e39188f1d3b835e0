#include "app/views.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "app/hidden_views.h"
#include "core/console.h"
#include "editing/find.h"
#include "state/commands.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
#include "storage/notes_list_keys.h"
#include "themes/settings_keys.h"
#include "tk/call.h"
#include "tk/callback.h"

namespace app {

namespace {

/// One view: its name, the widget that shows it, the padding above and below it, and whether it is rebuilt first.
struct ViewPlacement {
  const char* name;
  const std::string& (*widget)(const AppState& state);
  int pady;
  bool rebuilt_first;
};

const ViewPlacement VIEWS[] = {
    {"textbox", [](const AppState& s) -> const std::string& { return s.window.editor_view; }, 0, false},
    {"settings", [](const AppState& s) -> const std::string& { return s.window.settings_frame; }, 20, false},
    {"notes_list", [](const AppState& s) -> const std::string& { return s.window.notes_list_main_frame.outer; }, 20, true},
};

/// Returns the view of that name, or nullptr for a name that shows nothing.
const ViewPlacement* find_view(const std::string& name) {
  for (const ViewPlacement& view : VIEWS)
    if (name == view.name) return &view;
  return nullptr;
}

/// Packs the view's widget below the toolbar, which was packed first.
void show(AppState& state, const ViewPlacement& view) {
  const std::string& widget = view.widget(state);
  if (view.pady == 0)
    tk::call(state.interp, {"pack", widget, "-fill", "both", "-expand", 1});
  else
    tk::call(state.interp, {"pack", widget, "-fill", "both", "-expand", 1, "-pady", state.scale.px(view.pady)});
}

void hide_all(AppState& state) {
  tk::call(state.interp, {"pack", "forget", VIEWS[0].widget(state), VIEWS[1].widget(state), VIEWS[2].widget(state)});
}

/// Keeps the keys off a hidden editor: the main window's keyboard focus leaves the editor with its
/// view (for the main window itself, whose keys change no text) and comes back when the editor is
/// shown again. The editor's cursor and selection are its own and stay as they were.
void follow_editor_with_focus(AppState& state) {
  Tcl_Interp* interp = state.interp;
  // A mini window that holds the focus keeps it: only the main window's focus moves.
  std::string focus = tk::call(interp, {"focus"});
  if (!focus.empty() && tk::call(interp, {"winfo", "toplevel", focus}) != state.window.top) return;
  // The notes list's search field takes the keys while the list is on show.
  if (tk::call(interp, {"winfo", "manager", state.window.notes_list_main_frame.outer}) == "pack") {
    storage::focus_search_field(state);
    return;
  }
  // The current theme's button takes the keys while the settings view is on show (Escape returns to the editor).
  if (tk::call(interp, {"winfo", "manager", state.window.settings_frame}) == "pack") {
    themes::focus_current_theme(state);
    return;
  }
  if (state.focus_ring) state.focus_ring->hide();
  bool editor_shown = tk::call(interp, {"winfo", "manager", state.window.editor_view}) == "pack";
  std::string last = tk::call(interp, {"focus", "-lastfor", state.window.top});
  if (editor_shown && last != state.window.textbox)
    tk::call(interp, {"focus", state.window.textbox});
  else if (!editor_shown && last == state.window.textbox)
    tk::call(interp, {"focus", state.window.top});
}

}  // namespace

void set_current_view(AppState& state, const std::string& view_name) {
  build_hidden_views(state);
  hide_all(state);
  const ViewPlacement* view = find_view(view_name);
  // The list's search ends with the list: its texts are read anew at the next opening.
  if (view_name != "notes_list") storage::end_notes_search(state);
  if (view != nullptr && view->rebuilt_first) {
    std::string err;
    if (!storage::populate_notes_list_frame(state, &err)) {
      // The switch did not happen: the view that was on show comes back.
      core::print(core::NOTES_LIST_FAILED, err);
      if (const ViewPlacement* previous = find_view(state.views.current)) show(state, *previous);
      follow_editor_with_focus(state);
      return;
    }
  }
  if (view != nullptr) show(state, *view);
  follow_editor_with_focus(state);
  state.views.current = view_name;
  core::print(core::VIEW_SET, view_name);
}

void load_note_and_return_to_textbox(AppState& state, const std::string& file_path) {
  // A note opened from a search opens with the find bar holding the words searched for.
  std::vector<std::string> words = storage::search_words(state);
  storage::load_other_note(state, file_path);
  set_current_view(state, "textbox");
  if (!words.empty()) editing::open_find_with_words(state, words);
}

void register_view_commands(AppState& state) {
  tk::create_command(state.interp, storage::LOAD_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::invalid_argument(std::string("usage: ") + storage::LOAD_COMMAND + " path");
    auto raw = state.notes_list_raw_paths.find(args[0]);
    load_note_and_return_to_textbox(state, raw != state.notes_list_raw_paths.end() ? raw->second : args[0]);
  });
  tk::create_command(state.interp, NOTES_SEARCH_OPEN_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::invalid_argument(std::string("usage: ") + NOTES_SEARCH_OPEN_COMMAND + " widget");
    storage::open_chosen_entry(state, args[0]);
  });
  tk::create_command(state.interp, NOTES_SEARCH_ESCAPE_COMMAND, [&state](const std::vector<std::string>&) {
    if (!storage::clear_search_field(state)) set_current_view(state, "textbox");
  });
  storage::register_notes_list_keys(state);
  tk::create_command(state.interp, RETURN_TO_EDITOR_COMMAND, [&state](const std::vector<std::string>&) {
    if (state.views.current != "textbox") {
      set_current_view(state, "textbox");
      return;
    }
    // From the toolbar: the editor takes the focus back, with the cursor and selection it had.
    if (state.focus_ring) state.focus_ring->hide();
    tk::call(state.interp, {"focus", state.window.textbox});
  });
}

void toggle_settings(AppState& state) {
  set_current_view(state, state.views.current == "settings" ? "textbox" : "settings");
}

void toggle_notes_list(AppState& state) {
  set_current_view(state, state.views.current == "notes_list" ? "textbox" : "notes_list");
}

}  // namespace app
