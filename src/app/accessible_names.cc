#include "app/accessible_names.h"

#include <string_view>

#include "app/context_menu.h"
#include "app/earlier_versions.h"
#include "editing/find.h"
#include "storage/notes_list.h"
#include "tk/call.h"

namespace app {

namespace {

/// The name of a control that shows no text of its own to name it by.
struct NamedControl {
  std::string path;
  std::string name;
};

/// Returns the program's controls that show no text to be named by, with their names.
std::vector<NamedControl> named_controls(const AppState& state) {
  std::vector<NamedControl> named = {
      {state.window.textbox, "Note"},
      {state.window.editor_scrollbar, "Note scroll bar"},
      {storage::search_field_path(state), storage::SEARCH_PLACEHOLDER},
      {state.window.notes_list_main_frame.scrollbar, "Notes list scroll bar"},
      {editing::find_entry_path(state), "Find"},
      {CONTEXT_MENU, "Note menu"},
      {EARLIER_VERSIONS_ROWS, "Earlier versions"},
      {EARLIER_VERSIONS_PREVIEW, "Earlier version's text"},
  };
  if (state.mini.textbox) named.push_back({*state.mini.textbox, "Mini note"});
  return named;
}

/// The classes of Tk's windows that a person works with (the others hold or show them).
bool is_control(std::string_view klass) {
  return klass == "Button" || klass == "Entry" || klass == "Text" || klass == "Listbox" || klass == "Scrollbar" ||
         klass == "Menu" || klass == "Checkbutton" || klass == "Radiobutton";
}

}  // namespace

std::string accessible_name(const AppState& state, const std::string& widget) {
  if (state.tooltips) {
    std::string tip = state.tooltips->name_of(widget);
    if (!tip.empty()) return tip;
  }
  for (const NamedControl& control : named_controls(state))
    if (control.path == widget) return control.name;
  if (tk::call(state.interp, {"winfo", "exists", widget}) != "1") return "";
  std::string klass = tk::call(state.interp, {"winfo", "class", widget});
  if (!is_control(klass)) return "";
  if (klass == "Button" || klass == "Checkbutton" || klass == "Radiobutton")
    return tk::call(state.interp, {widget, "cget", "-text"});
  if (klass == "Scrollbar") {
    // A bar is named after what it scrolls: the widget it sits beside, named above.
    std::string parent = tk::call(state.interp, {"winfo", "parent", widget});
    for (const NamedControl& control : named_controls(state))
      if (control.path.starts_with(parent + ".") && control.path != widget &&
          tk::call(state.interp, {"winfo", "exists", control.path}) == "1")
        return control.name + " scroll bar";
  }
  return "";
}

}  // namespace app
