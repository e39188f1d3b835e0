/*
 * Turns the action table into Tk bindings: a key's place picks the bind tag, and each event
 * pattern of that key runs the same script.
 */
#include "app/key_bindings.h"

#include <string>

#include "state/commands.h"
#include "tk/call.h"
#include "widgets/text_box.h"

namespace app {

std::string bind_tag_of(const AppState& state, KeyPlace place) {
  switch (place) {
    case KeyPlace::editor:
      return state.window.textbox;
    case KeyPlace::editor_keys:
      return MAIN_EDITOR_KEYS_TAG;
    case KeyPlace::text_boxes:
      return widgets::TEXT_KEYS_TAG;
    case KeyPlace::top:
      return state.window.top;
    case KeyPlace::find_entry:
      return FIND_KEYS_TAG;
    case KeyPlace::views:
      return VIEW_KEYS_TAG;
    case KeyPlace::toolbar:
      return TOOLBAR_KEYS_TAG;
    case KeyPlace::notes_list:
      return NOTES_LIST_KEYS_TAG;
  }
  return state.window.textbox;
}

void bind_keys(AppState& state) {
  Tcl_Interp* interp = state.interp;
  // Scripts bound on this tag fire in the editor only while its bindtags include it.
  widgets::add_bind_tag(interp, state.window.textbox, MAIN_EDITOR_KEYS_TAG);
  for (const Action& action : actions()) {
    for (const Key& key : keys_of(action)) {
      std::string tag = bind_tag_of(state, key.place);
      std::string script = key_script(action, key);
      // Tk keeps one script per tag and pattern: if two rows share both, the later replaces the
      // earlier, unless its script starts with "+".
      for (const std::string& pattern : key_patterns(key)) tk::call(interp, {"bind", tag, pattern, script});
    }
  }
}

}  // namespace app
