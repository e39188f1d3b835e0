#include "app/views.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "core/console.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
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
    {"textbox", [](const AppState& s) -> const std::string& { return s.editor_view; }, 0, false},
    {"settings", [](const AppState& s) -> const std::string& { return s.settings_frame; }, 20, false},
    {"notes_list", [](const AppState& s) -> const std::string& { return s.notes_list_main_frame.outer; }, 20, true},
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
    tk::call(state.interp, {"pack", widget, "-fill", "both", "-expand", 1, "-pady", view.pady});
}

void hide_all(AppState& state) {
  tk::call(state.interp, {"pack", "forget", VIEWS[0].widget(state), VIEWS[1].widget(state), VIEWS[2].widget(state)});
}

}  // namespace

void set_current_view(AppState& state, const std::string& view_name) {
  hide_all(state);
  const ViewPlacement* view = find_view(view_name);
  if (view != nullptr && view->rebuilt_first) {
    std::string err;
    if (!storage::populate_notes_list_frame(state, &err)) {
      // The switch did not happen: the view that was on show comes back.
      core::print(core::NOTES_LIST_FAILED, err);
      if (const ViewPlacement* previous = find_view(state.current_view)) show(state, *previous);
      return;
    }
  }
  if (view != nullptr) show(state, *view);
  state.current_view = view_name;
  core::print(core::VIEW_SET, view_name);
}

void load_note_and_return_to_textbox(AppState& state, const std::string& file_path) {
  storage::load_note(state, file_path);
  set_current_view(state, "textbox");
}

void register_view_commands(AppState& state) {
  tk::create_command(state.interp, storage::LOAD_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::invalid_argument(std::string("usage: ") + storage::LOAD_COMMAND + " path");
    load_note_and_return_to_textbox(state, args[0]);
  });
}

void toggle_settings(AppState& state) {
  set_current_view(state, state.current_view == "settings" ? "textbox" : "settings");
}

void toggle_notes_list(AppState& state) {
  set_current_view(state, state.current_view == "notes_list" ? "textbox" : "notes_list");
}

}  // namespace app
