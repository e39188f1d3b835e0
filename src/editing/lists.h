// Lists and checklists in the main editor: the keys that make and continue
// items (a typed "- ", Return, Tab, Shift+Tab, BackSpace), the toggles of a
// list style over lines, checking a task by key or click, and the items'
// looks (hanging indents, the box's hand pointer, done tasks dimmed and struck
// through). The rules are core/list_rules.h; the markers are characters of the
// text, the looks display-only tags (state/display_tags.h) kept by a pass of
// the line marks. Each edit is one undo step.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/list_rules.h"
#include "editing/line_marks.h"
#include "state/app_state.h"

namespace editing {

/// Mixes a done task's text colour this far from the editor's text colour towards its background.
inline constexpr double DONE_TEXT_FADE = 0.5;

/// The lists' looks on the main editor: the hanging indent tags made so far and the colours the done
/// tag was given. Held by the application state (`state.lists`), made at start-up after the line marks,
/// whose pass it adds. UI thread only.
class Lists {
 public:
  explicit Lists(app::AppState& state);
  Lists(const Lists&) = delete;
  Lists& operator=(const Lists&) = delete;

  /// The line marks' pass: removes the list tags over the stretch and adds those its line's item takes.
  void mark(const LineStretch& stretch);

  /// Gives the done tag a colour mixed from the editor's current colours, when they changed since.
  void update_done_color();

 private:
  /// Returns the hanging indent tag of an item whose text begins after `prefix` (indentation and marker),
  /// making it the first time.
  const std::string& hang_tag(int level, const std::string& prefix);
  /// Measures every hanging indent again in the editor's font, its size changed by the zoom; the tags keep
  /// their names and ranges.
  void measure_again();

  app::AppState& state_;
  std::string font_;                            // the editor font the tags were measured with
  std::map<std::string, std::string> by_prefix_;  // indentation and marker -> its hanging indent tag
  std::vector<std::string> hang_tags_;          // every hanging indent tag made, each once
  std::string done_colors_;                     // the editor's colours the done tag's colour came from
};

/// Registers the list commands under the table's names (the binder binds their keys), the box's hand
/// pointer and the done colour's refresh. Once, after the editor and `state.lists` exist.
void register_list_commands(app::AppState& state);

// The actions; those answering bool return true when the list rule took the key (it then goes no further).

/// Space typed at the cursor: "- ", "* " become a bullet, "[] ", "[ ] " an open task (a step of its own
/// after the typed space).
bool list_space(app::AppState& state);
/// Return at the cursor on an item: a new item, a split one, or the end of the list.
bool list_return(app::AppState& state);
/// Tab (`outdent` false) or Shift+Tab with the cursor in an item's marker or at the start of its text.
bool list_tab(app::AppState& state, bool outdent);
/// BackSpace at the start of an item's text: the marker goes.
bool list_backspace(app::AppState& state);
/// Toggles `style` on the cursor's line or every line of the selection.
void toggle_list_style(app::AppState& state, core::ListStyle style);
/// Checks or unchecks the task item holding the cursor; false (nothing done) on any other line.
bool toggle_task(app::AppState& state);
/// Toggles the task box at the screen position (x, y), if there is one there.
bool click_box(app::AppState& state, int x, int y);

}  // namespace editing
