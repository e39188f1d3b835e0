#include "app/editing_keys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tk/call.h"
#include "widgets/text_box.h"

namespace app {

namespace {

// Bind tag of the main editor's own keys. It follows the editor's own tag and comes before Tk's Text
// class, so that a `break` here keeps Tk from also moving the cursor (Control+B), inserting a tab
// (Control+I) or deleting a character (BackSpace).
constexpr const char* MAIN_EDITOR_KEYS_TAG = "PwMainEditorKeys";

/// One format key: the key (a lower-case letter or a digit), whether Shift is held, and the script it
/// runs: the toolbar button's own command, then `break`.
struct FormatKey {
  char key;
  bool shift;
  const char* script;
};

const FormatKey FORMAT_KEYS[] = {
    {'b', false, "bold_text; break"},
    {'i', false, "italicize_text; break"},
    {'u', false, "underline_text; break"},
    {'x', true, "strickethrough_text; break"},  // Control+X alone is Cut
    {'1', false, "heading_text; break"},
    {'2', false, "heading2_text; break"},
    {'3', false, "heading3_text; break"},
};

// Control+BackSpace's line deletion is bound on the editor itself; this stops Tk's BackSpace after it.
constexpr const char* STOP_SCRIPT = "break";

// The modifiers every editing key comes with; on X11 Command is Alt.
constexpr const char* MODIFIERS[] = {"Control", "Command"};

/// Returns the event patterns of one key with one modifier.
std::vector<std::string> patterns_of(const char* modifier, const FormatKey& key) {
  if (key.key >= '0' && key.key <= '9') return {"<" + std::string(modifier) + "-Key-" + key.key + ">"};
  return widgets::letter_key_patterns(modifier, key.key, key.shift);
}

}  // namespace

void register_editing_keys(AppState& state) {
  Tcl_Interp* interp = state.interp;
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", state.window.textbox});
  if (std::find(tags.begin(), tags.end(), MAIN_EDITOR_KEYS_TAG) == tags.end()) {
    tags.insert(tags.begin() + std::min<size_t>(1, tags.size()), MAIN_EDITOR_KEYS_TAG);
    tk::call(interp, {"bindtags", state.window.textbox, tk::make_list(tags)});
  }
  for (const char* modifier : MODIFIERS) {
    for (const FormatKey& key : FORMAT_KEYS)
      for (const std::string& pattern : patterns_of(modifier, key))
        tk::call(interp, {"bind", MAIN_EDITOR_KEYS_TAG, pattern, key.script});
    tk::call(interp, {"bind", MAIN_EDITOR_KEYS_TAG, "<" + std::string(modifier) + "-BackSpace>", STOP_SCRIPT});
  }
}

}  // namespace app
