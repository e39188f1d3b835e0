#include "editing/lists.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "editing/undo.h"
#include "state/commands.h"
#include "state/display_tags.h"
#include "state/zoom.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/contrast.h"
#include "widgets/editor.h"

namespace editing {

namespace {

// The pointer over a task's box.
constexpr const char* BOX_POINTER = "hand2";
// The commands the box's tag bindings and the editor's <Map> run; fixed words, as the table's are.
constexpr const char* BOX_ENTER_COMMAND = "pw_list_box_enter";
constexpr const char* BOX_LEAVE_COMMAND = "pw_list_box_leave";
constexpr const char* DONE_COLOR_COMMAND = "pw_list_done_color";
// A list edit reads at most this many lines on either side of the cursor's, to number the items of its run.
constexpr int RUN_LINES = 1000;
// A line's first columns always hold its marker, when it has one: the deepest indentation and the
// longest number with its ". ".
constexpr std::size_t HEAD_COLUMNS = core::LIST_INDENT * core::MAX_LIST_LEVEL + 16;

/// A "line.column" position of the main editor.
struct Cursor {
  int line = 1;
  std::size_t column = 0;
};

/// Returns the command that reads and tags the editor past the change watch.
const std::string& reader(const app::AppState& state) {
  return state.editor.reader.empty() ? state.editor.path : state.editor.reader;
}

std::string index_of(int line, std::size_t column) { return std::to_string(line) + "." + std::to_string(column); }

Cursor parse_index(const std::string& index) {
  std::size_t dot = index.find('.');
  return Cursor{std::stoi(index.substr(0, dot)), static_cast<std::size_t>(std::stoul(index.substr(dot + 1)))};
}

Cursor cursor_of(app::AppState& state) { return parse_index(widgets::editor_insert_mark(state.editor)); }

/// Returns the first HEAD_COLUMNS columns of `line` (1-based), or all of a shorter line: what the keys' rules
/// need, so a key on a very long line reads no more than its start.
std::string line_head(app::AppState& state, int line) {
  return widgets::editor_get(state.editor, index_of(line, 0), index_of(line, HEAD_COLUMNS));
}

bool has_selection(app::AppState& state) { return widgets::editor_selection(state.editor).has_value(); }

/// Makes `edit`, whose line 0 is the editor's line `first`, as one undo step, through the change watch
/// (so it is saved and marked like typing); puts the cursor where the edit says when `move_cursor`, and
/// marks the lines it touched at once.
void apply(app::AppState& state, int first, const core::ListEdit& edit, bool move_cursor) {
  Tcl_Interp* interp = state.interp;
  const std::string& text = state.window.textbox;
  {
    EditStepScope step(state);
    // From the last to the first, so the columns of those before still hold.
    for (auto it = edit.replacements.rbegin(); it != edit.replacements.rend(); ++it) {
      const std::string line = std::to_string(first + static_cast<int>(it->line));
      const std::string from = line + "." + std::to_string(it->from);
      const std::string to = line + "." + std::to_string(it->to);
      if (it->from == it->to) {
        if (!it->text.empty()) tk::call(interp, {text, "insert", from, it->text});
      } else if (it->text.empty()) {
        tk::call(interp, {text, "delete", from, to});
      } else {
        tk::call(interp, {text, "replace", from, to, it->text});
      }
    }
  }
  if (move_cursor) {
    widgets::editor_set_insert(state.editor, index_of(first + static_cast<int>(edit.cursor.line), edit.cursor.column));
    tk::call(interp, {text, "see", "insert"});
  }
  if (edit.replacements.empty()) return;
  // The lines touched, as they are now: those a Return made come after the first.
  int made = 0;
  for (const core::Replacement& replacement : edit.replacements)
    made += static_cast<int>(std::count(replacement.text.begin(), replacement.text.end(), '\n'));
  state.marks->mark_lines_now(first + static_cast<int>(edit.replacements.front().line),
                              first + static_cast<int>(edit.replacements.back().line) + made);
}

/// Runs a rule over the start of the cursor's line when no text is selected; true when it took the key. The
/// rules given a line's start act only within it (a marker, the cursor's place for a split) or need only to
/// know that the line goes on past the marker.
template <typename Rule>
bool on_cursor_line(app::AppState& state, Rule rule) {
  if (has_selection(state)) return false;
  const Cursor cursor = cursor_of(state);
  std::optional<core::ListEdit> edit = rule(line_head(state, cursor.line), cursor.column);
  if (!edit) return false;
  apply(state, cursor.line, *edit, true);
  return true;
}

/// The run of items around the cursor's line: its lines and where the cursor's line is among them.
struct Run {
  int first = 1;  // the editor's line of lines[0]
  std::vector<std::string> lines;
  std::size_t cursor_line = 0;
};

/// Reads the cursor's line and the items right above and below it (up to RUN_LINES each way).
Run read_run(app::AppState& state, int line) {
  Run run;
  std::vector<std::string> above;
  for (int i = line - 1; i >= 1 && line - i <= RUN_LINES; --i) {
    std::string text = line_head(state, i);
    if (!core::parse_item(text)) break;
    above.push_back(std::move(text));
  }
  run.first = line - static_cast<int>(above.size());
  run.lines.assign(std::make_move_iterator(above.rbegin()), std::make_move_iterator(above.rend()));
  run.cursor_line = run.lines.size();
  run.lines.push_back(line_head(state, line));
  const int last = std::stoi(widgets::editor_index(state.editor, "end - 1 chars"));
  for (int i = line + 1; i <= last && i - line <= RUN_LINES; ++i) {
    std::string text = line_head(state, i);
    if (!core::parse_item(text)) break;
    run.lines.push_back(std::move(text));
  }
  return run;
}

/// Runs a rule over the run around the cursor's line when no text is selected; true when it took the key.
template <typename Rule>
bool on_cursor_run(app::AppState& state, Rule rule) {
  if (has_selection(state)) return false;
  const Cursor cursor = cursor_of(state);
  // Only an item's line can take the key: a plain line costs no more than one read.
  if (!core::parse_item(line_head(state, cursor.line))) return false;
  const Run run = read_run(state, cursor.line);
  std::optional<core::ListEdit> edit = rule(run.lines, run.cursor_line, cursor.column);
  if (!edit) return false;
  apply(state, run.first, *edit, true);
  return true;
}

}  // namespace

Lists::Lists(app::AppState& state) : state_(state) {
  state_.marks->add_pass([this](const LineStretch& stretch) { mark(stretch); });
  if (state_.zoom) state_.zoom->listen([this] { measure_again(); });
}

void Lists::measure_again() {
  Tcl_Interp* interp = state_.interp;
  for (const auto& [prefix, tag] : by_prefix_)
    tk::call(interp, {reader(state_), "tag", "configure", tag, "-lmargin2", tk::call(interp, {"font", "measure", font_, prefix})});
}

const std::string& Lists::hang_tag(int level, const std::string& prefix) {
  Tcl_Interp* interp = state_.interp;
  std::string font = tk::call(interp, {reader(state_), "cget", "-font"});
  if (font != font_) {
    // Measured again in the new font; the tags made stay known, so their ranges can still go.
    by_prefix_.clear();
    font_ = font;
  }
  auto found = by_prefix_.find(prefix);
  if (found != by_prefix_.end()) return found->second;
  const std::string pixels = tk::call(interp, {"font", "measure", font_, prefix});
  std::string tag = std::string(app::LIST_HANG_TAG_PREFIX) + std::to_string(level) + "_" + pixels;
  if (std::find(hang_tags_.begin(), hang_tags_.end(), tag) == hang_tags_.end()) {
    tk::call(interp, {reader(state_), "tag", "configure", tag, "-lmargin1", 0, "-lmargin2", pixels});
    hang_tags_.push_back(tag);
  }
  return by_prefix_.emplace(prefix, std::move(tag)).first->second;
}

void Lists::update_done_color() {
  Tcl_Interp* interp = state_.interp;
  const std::string& text = reader(state_);
  const std::string foreground = tk::call(interp, {text, "cget", "-foreground"});
  const std::string background = tk::call(interp, {text, "cget", "-background"});
  std::string colors = foreground + " " + background;
  if (colors == done_colors_) return;
  const bool first = done_colors_.empty();
  widgets::Rgb fore = widgets::resolve_color(interp, state_.window.textbox, foreground);
  widgets::Rgb back = widgets::resolve_color(interp, state_.window.textbox, background);
  tk::call(interp, {text, "tag", "configure", app::LIST_DONE_TAG, "-foreground",
                    widgets::hex_color(widgets::mix(fore, back, DONE_TEXT_FADE)), "-overstrike", 1});
  // The selection keeps its own colours over a done task.
  if (first) tk::call(interp, {text, "tag", "lower", app::LIST_DONE_TAG, "sel"});
  done_colors_ = std::move(colors);
}

void Lists::mark(const LineStretch& stretch) {
  Tcl_Interp* interp = state_.interp;
  const std::string& text = reader(state_);
  const std::string from = index_of(stretch.line, stretch.from);
  const std::string to = index_of(stretch.line, stretch.to);
  tk::call(interp, {text, "tag", "remove", app::LIST_DONE_TAG, from, to});
  tk::call(interp, {text, "tag", "remove", app::LIST_BOX_TAG, from, to});
  for (const std::string& tag : hang_tags_) tk::call(interp, {text, "tag", "remove", tag, from, to});

  const std::string head = stretch.from == 0 ? stretch.text
                                             : widgets::editor_get(state_.editor, index_of(stretch.line, 0),
                                                                   index_of(stretch.line, HEAD_COLUMNS));
  const std::optional<core::ListItem> item = core::parse_item(head);
  if (!item || stretch.from >= stretch.to) return;
  // Tk indents a wrapped display line by the tags on its first character: the whole line takes the tag.
  const std::string prefix = std::string(item->marker_start, ' ') + item->marker;
  tk::call(interp, {text, "tag", "add", hang_tag(item->level, prefix), from, to});
  const bool task = item->kind == core::ItemKind::unchecked || item->kind == core::ItemKind::checked;
  if (task && stretch.from <= item->marker_start && item->marker_start < stretch.to)
    tk::call(interp, {text, "tag", "add", app::LIST_BOX_TAG, index_of(stretch.line, item->marker_start),
                      index_of(stretch.line, item->marker_start + 1)});
  const std::size_t done_from = std::max(stretch.from, item->text_start);
  if (item->kind == core::ItemKind::checked && done_from < stretch.to) {
    update_done_color();
    tk::call(interp, {text, "tag", "add", app::LIST_DONE_TAG, index_of(stretch.line, done_from), to});
  }
}

bool list_space(app::AppState& state) {
  if (has_selection(state)) return false;
  const Cursor cursor = cursor_of(state);
  if (cursor.column > HEAD_COLUMNS) return false;  // far past any marker's place
  std::optional<core::ListEdit> edit = core::on_space(line_head(state, cursor.line), cursor.column);
  if (!edit) return false;
  // The space goes in as typed, joining the typing before it; the marker is a step of its own after it.
  tk::call(state.interp, {state.window.textbox, "insert", "insert", " "});
  edit->replacements.front().to += 1;
  apply(state, cursor.line, *edit, true);
  return true;
}

bool list_return(app::AppState& state) { return on_cursor_run(state, core::on_return_in); }

bool list_tab(app::AppState& state, bool outdent) {
  return on_cursor_run(state, [outdent](const std::vector<std::string>& lines, std::size_t line, std::size_t column) {
    return core::on_tab_in(lines, line, column, outdent);
  });
}

bool list_backspace(app::AppState& state) { return on_cursor_line(state, core::on_backspace); }

void toggle_list_style(app::AppState& state, core::ListStyle style) {
  const Cursor cursor = cursor_of(state);
  int first = cursor.line;
  int last = cursor.line;
  const std::optional<widgets::TextSpan> selection = widgets::editor_selection(state.editor);
  if (selection) {
    const Cursor start = parse_index(selection->first);
    const Cursor end = parse_index(selection->second);
    first = start.line;
    // A selection that ends at a line's start does not take that line.
    last = end.column == 0 && end.line > start.line ? end.line - 1 : end.line;
  }
  std::vector<std::string> lines;
  for (int line = first; line <= last; ++line) lines.push_back(line_text(state, line));
  // Without a selection the cursor follows the marker; with one, Tk's marks keep it on its character.
  core::TextPos at{static_cast<std::size_t>(cursor.line - first), cursor.column};
  if (selection) at.line = lines.size();
  core::ListEdit edit = core::toggle_list(lines, style, at);
  apply(state, first, edit, !selection);
}

bool toggle_task(app::AppState& state) { return on_cursor_line(state, core::toggle_check); }

bool click_box(app::AppState& state, int x, int y) {
  Tcl_Interp* interp = state.interp;
  const std::string& path = state.window.textbox;
  const int left = x - std::stoi(tk::call(interp, {"winfo", "rootx", path}));
  const int top = y - std::stoi(tk::call(interp, {"winfo", "rooty", path}));
  const std::string index = widgets::editor_index(state.editor, "@" + std::to_string(left) + "," + std::to_string(top));
  const Cursor at = parse_index(index);
  const std::string line = line_head(state, at.line);
  const std::optional<core::ListItem> item = core::parse_item(line);
  if (!item || at.column != item->marker_start) return false;
  std::optional<core::ListEdit> edit = core::toggle_check(line, at.column);
  if (!edit) return false;
  // Only a click on the box itself, not beside the line's end or below the text.
  const std::vector<std::string> box = tk::call_list(interp, {reader(state), "bbox", index});
  if (box.size() != 4) return false;
  const int box_x = std::stoi(box[0]);
  const int box_y = std::stoi(box[1]);
  if (left < box_x || left >= box_x + std::stoi(box[2]) || top < box_y || top >= box_y + std::stoi(box[3]))
    return false;
  // The cursor stays where it was; the click still gives the editor the keyboard.
  const std::string cursor = widgets::editor_insert_mark(state.editor);
  apply(state, at.line, *edit, false);
  widgets::editor_set_insert(state.editor, cursor);
  tk::call(interp, {"focus", path});
  return true;
}

void register_list_commands(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  tk::create_command(interp, app::LIST_BULLETS_COMMAND,
                     [&state](const auto&) { toggle_list_style(state, core::ListStyle::bullets); });
  tk::create_command(interp, app::LIST_NUMBERS_COMMAND,
                     [&state](const auto&) { toggle_list_style(state, core::ListStyle::numbers); });
  tk::create_command(interp, app::LIST_CHECKLIST_COMMAND,
                     [&state](const auto&) { toggle_list_style(state, core::ListStyle::checklist); });
  tk::create_decider_command(interp, app::LIST_SPACE_COMMAND, [&state](const auto&) { return list_space(state); });
  tk::create_decider_command(interp, app::LIST_RETURN_COMMAND, [&state](const auto&) { return list_return(state); });
  tk::create_decider_command(interp, app::LIST_INDENT_COMMAND, [&state](const auto&) { return list_tab(state, false); });
  tk::create_decider_command(interp, app::LIST_OUTDENT_COMMAND, [&state](const auto&) { return list_tab(state, true); });
  tk::create_decider_command(interp, app::LIST_BACKSPACE_COMMAND,
                             [&state](const auto&) { return list_backspace(state); });
  tk::create_decider_command(interp, app::LIST_TOGGLE_TASK_COMMAND,
                             [&state](const auto&) { return toggle_task(state); });
  tk::create_decider_command(interp, app::LIST_CLICK_COMMAND, [&state](const std::vector<std::string>& args) {
    return args.size() == 2 && click_box(state, std::stoi(args[0]), std::stoi(args[1]));
  });

  // The pointer is a hand over a box, the editor's own elsewhere.
  const std::string path = state.window.textbox;
  const std::string pointer = tk::call(interp, {path, "cget", "-cursor"});
  tk::create_command(interp, BOX_ENTER_COMMAND, [&state](const auto&) {
    tk::call(state.interp, {state.window.textbox, "configure", "-cursor", BOX_POINTER});
  });
  tk::create_command(interp, BOX_LEAVE_COMMAND, [&state, pointer](const auto&) {
    tk::call(state.interp, {state.window.textbox, "configure", "-cursor", pointer});
  });
  tk::call(interp, {reader(state), "tag", "bind", app::LIST_BOX_TAG, "<Enter>", BOX_ENTER_COMMAND});
  tk::call(interp, {reader(state), "tag", "bind", app::LIST_BOX_TAG, "<Leave>", BOX_LEAVE_COMMAND});
  // A theme is chosen while the editor is hidden: coming back into view, done tasks take its colours.
  tk::create_command(interp, DONE_COLOR_COMMAND, [&state](const auto&) {
    if (state.lists) state.lists->update_done_color();
  });
  tk::call(interp, {"bind", path, "<Map>", std::string("+") + DONE_COLOR_COMMAND});
}

}  // namespace editing
