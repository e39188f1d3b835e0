#include "app/earlier_versions.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/views.h"
#include "core/console.h"
#include "core/format_kinds.h"
#include "core/history.h"
#include "core/note_file.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/editor.h"
#include "widgets/flat_button.h"
#include "widgets/frame.h"
#include "widgets/label.h"
#include "widgets/scroll_frame.h"
#include "widgets/style.h"
#include "widgets/surfaces.h"
#include "widgets/text_box.h"

namespace app {

namespace {

constexpr const char* TITLE = "Pennywren: earlier versions";
constexpr const char* ROWS_FRAME = ".earlier_versions.rows_frame";
constexpr const char* ROWS_SCROLL = ".earlier_versions.rows_frame.scroll";
constexpr const char* PREVIEW_FRAME = ".earlier_versions.preview_frame";
constexpr const char* PREVIEW_SCROLL = ".earlier_versions.preview_frame.scroll";
constexpr const char* BUTTONS = ".earlier_versions.buttons";
// The listbox shows this variable's list, so a batch of first words replaces the rows in one step
// and the choice and the scroll position stay where they are.
constexpr const char* ROWS_VARIABLE = "::pw_earlier_versions_rows";

// Commands behind the window's bindings; their words are fixed, never made from a file name.
constexpr const char* SCROLLED_COMMAND = "pw_earlier_versions_scrolled";
constexpr const char* SELECT_COMMAND = "pw_earlier_versions_select";
constexpr const char* KEY_COMMAND = "pw_earlier_versions_key";
constexpr const char* RESTORE_COMMAND = "pw_earlier_versions_restore";
constexpr const char* FILL_COMMAND = "pw_earlier_versions_fill";
constexpr const char* RECOLOR_COMMAND = "pw_earlier_versions_recolor";

constexpr int ROWS_HEIGHT = 10;      // rows on show
constexpr int WIDTH_CHARS = 56;
constexpr int PREVIEW_HEIGHT = 14;   // lines on show
// Files read per idle turn: small enough that scrolling never stalls on them.
constexpr std::size_t FILL_BATCH = 8;

constexpr const char* EMPTY_TEXT = "No earlier versions yet.";
constexpr const char* UNREADABLE = "(unreadable)";
constexpr const char* EMPTY_NOTE = "(empty)";
constexpr const char* NOT_A_NOTE = "This earlier version is not a whole note and cannot be restored.";
constexpr const char* ROW_GAP = "   ";
// Stands for the type in the tag name of an entry without a string "type", as a load names it.
constexpr const char* UNTYPED = "untyped";

/// What is known of a row's file.
enum class RowState { unread, ok, unreadable };

/// One snapshot as the window lists it.
struct Row {
  core::Snapshot snapshot;
  std::string label;
  RowState state = RowState::unread;
  std::string words;  // first words of its text, once read
};

/// The window's data, shared by its commands; reset each time the window opens.
struct Session {
  Session(AppState& app_state, WallClock clock) : app(app_state), now(std::move(clock)) {}
  AppState& app;
  WallClock now;
  std::vector<Row> rows;
  std::size_t chosen = 0;  // meaningful while `rows` is not empty
  std::size_t visible_from = 0;  // rows on show, end excluded
  std::size_t visible_to = 0;
  bool fill_scheduled = false;
};

/// The main window's colours, taken when the window opens and again when they change.
struct Colors {
  std::string window;     // the toolbar's background
  std::string window_fg;  // text on `window`: the editor's text colour where it reads well there
  std::string text_bg;
  std::string text_fg;    // the editor's text colour where it reads well on its background
};

bool window_open(Tcl_Interp* interp) { return tk::call(interp, {"winfo", "exists", EARLIER_VERSIONS_WINDOW}) == "1"; }

std::string row_text(const Row& row) {
  switch (row.state) {
    case RowState::unread: return row.label;
    case RowState::unreadable: return row.label + ROW_GAP + UNREADABLE;
    case RowState::ok: return row.label + ROW_GAP + (row.words.empty() ? EMPTY_NOTE : row.words);
  }
  return row.label;
}

/// Hands every row's text to the listbox at once.
void publish_rows(Session& s) {
  std::vector<std::string> texts;
  texts.reserve(s.rows.size());
  for (const Row& row : s.rows) texts.push_back(row_text(row));
  tk::call(s.app.interp, {"set", ROWS_VARIABLE, tk::make_list(texts)});
}

/// Reads a row's file and records what it holds; true with `plan` when it is a note that can be restored.
/// Otherwise `err` is the reason and `not_note` tells a file that was read but holds no whole note.
bool read_row(Session& s, Row& row, core::NotePlan* plan, std::string* err, bool* not_note = nullptr) {
  std::string bytes;
  if (not_note != nullptr) *not_note = false;
  core::Error reason;
  if (!core::read_snapshot(s.app.env->disk(), s.app.data_dir, row.snapshot.name, &bytes, &reason)) {
    *err = reason.text;
    row.state = RowState::unreadable;
    return false;
  }
  *plan = core::read_note_json(bytes);
  if (plan->status != core::NoteReadStatus::ok) {
    // Only a whole note is offered: a partly read one would restore as something it never was.
    *err = core::with_path(plan->error.empty() ? "not a note file" : plan->error,
                           core::join_path(core::history_dir(s.app.data_dir), row.snapshot.name));
    if (not_note != nullptr) *not_note = true;
    row.state = RowState::unreadable;
    return false;
  }
  row.state = RowState::ok;
  row.words = core::first_words(plan->content);
  return true;
}

void schedule_fill(Session& s) {
  if (s.fill_scheduled) return;
  s.fill_scheduled = true;
  tk::call(s.app.interp, {"after", "idle", FILL_COMMAND});
}

/// Returns true if a row on show has not been read yet.
bool unread_on_show(const Session& s) {
  for (std::size_t i = s.visible_from; i < s.visible_to && i < s.rows.size(); ++i)
    if (s.rows[i].state == RowState::unread) return true;
  return false;
}

/// An idle turn: reads a few files of the rows on show, then comes back for the rest.
void fill_visible(Session& s) {
  s.fill_scheduled = false;
  if (!window_open(s.app.interp)) return;
  std::size_t read = 0;
  for (std::size_t i = s.visible_from; i < s.visible_to && i < s.rows.size() && read < FILL_BATCH; ++i) {
    Row& row = s.rows[i];
    if (row.state != RowState::unread) continue;
    core::NotePlan plan;
    std::string ignored;
    read_row(s, row, &plan, &ignored);
    ++read;
  }
  if (read > 0) publish_rows(s);
  if (unread_on_show(s)) schedule_fill(s);
}

/// The listbox's view changed (opened, scrolled, resized): moves the scroll bar and reads the new rows on show.
void view_changed(Session& s, const std::vector<std::string>& args) {
  if (args.size() != 2 || !window_open(s.app.interp)) return;
  tk::call(s.app.interp, {ROWS_SCROLL, "set", args[0], args[1]});
  double first = std::stod(args[0]);
  double last = std::stod(args[1]);
  double count = static_cast<double>(s.rows.size());
  // The fractions count whole rows; one more covers a row cut by the bottom edge.
  s.visible_from = static_cast<std::size_t>(std::max(0.0, std::floor(first * count + 1e-6)));
  s.visible_to = std::min(s.rows.size(), static_cast<std::size_t>(std::max(0.0, std::ceil(last * count - 1e-6))) + 1);
  if (unread_on_show(s)) schedule_fill(s);
}


void set_restore_enabled(Tcl_Interp* interp, bool enabled) {
  tk::call(interp, {EARLIER_VERSIONS_RESTORE, "configure", "-state", enabled ? "normal" : "disabled"});
}

/// Fills the preview with the row's version and its formatting, read-only; enables restoring it if it is a note.
void show_preview(Session& s, std::size_t index) {
  Tcl_Interp* interp = s.app.interp;
  Row& row = s.rows[index];
  std::string before = row_text(row);
  core::NotePlan plan;
  std::string err;
  bool not_note = false;
  bool ok = read_row(s, row, &plan, &err, &not_note);
  if (row_text(row) != before) publish_rows(s);

  widgets::Editor preview{.interp = interp, .path = EARLIER_VERSIONS_PREVIEW};
  tk::call(interp, {EARLIER_VERSIONS_PREVIEW, "configure", "-state", "normal"});
  // The previous version's tags go with it, styles and all.
  std::vector<tk::Arg> old_tags;
  old_tags.emplace_back(EARLIER_VERSIONS_PREVIEW);
  old_tags.emplace_back("tag");
  old_tags.emplace_back("delete");
  for (const std::string& tag : widgets::editor_tag_names(preview))
    if (core::is_format_tag(tag)) old_tags.emplace_back(tag);
  if (old_tags.size() > 3) tk::call_words(interp, old_tags);
  if (ok) {
    widgets::editor_replace_text(preview, plan.content, core::FORMAT_TAG_PREFIX);
    try {
      for (const core::PlannedRange& range : plan.ranges) {
        std::string name = core::format_tag_name(range.type ? *range.type : UNTYPED, range.start, range.end);
        widgets::editor_style_tag(preview, name, storage::load_style(range.type));
        widgets::editor_add_tag(preview, name, {{range.start, range.end}});
      }
    } catch (const tk::TclError&) {
      // A position the editor does not accept: like a load, the tags before it stay.
    }
  } else {
    // The parser's own words mean nothing to the reader; the system's reason for a failed read does.
    std::string why = not_note ? NOT_A_NOTE : err;
    widgets::editor_replace_text(preview, std::string(UNREADABLE) + "\n" + why, core::FORMAT_TAG_PREFIX);
  }
  tk::call(interp, {EARLIER_VERSIONS_PREVIEW, "configure", "-state", "disabled"});
  set_restore_enabled(interp, ok);
}

/// Makes a row the chosen one: selected, on show and previewed.
void choose(Session& s, std::size_t index) {
  if (index >= s.rows.size()) return;
  Tcl_Interp* interp = s.app.interp;
  s.chosen = index;
  tk::call(interp, {EARLIER_VERSIONS_ROWS, "selection", "clear", 0, "end"});
  tk::call(interp, {EARLIER_VERSIONS_ROWS, "selection", "set", static_cast<int>(index)});
  tk::call(interp, {EARLIER_VERSIONS_ROWS, "activate", static_cast<int>(index)});
  tk::call(interp, {EARLIER_VERSIONS_ROWS, "see", static_cast<int>(index)});
  show_preview(s, index);
}

void close_window(Session& s) {
  if (window_open(s.app.interp)) tk::call(s.app.interp, {"destroy", EARLIER_VERSIONS_WINDOW});
}

/// Puts the chosen version into the editor, after keeping the version it replaces as a snapshot of its own.
void restore_chosen(Session& s) {
  if (s.rows.empty() || s.chosen >= s.rows.size()) return;
  AppState& app = s.app;
  Row& row = s.rows[s.chosen];
  if (row.state != RowState::ok) return;
  // Read again: the file may have gone or changed since it was previewed.
  core::NotePlan plan;
  std::string err;
  if (!read_row(s, row, &plan, &err)) {
    publish_rows(s);
    show_preview(s, s.chosen);
    core::print(core::NOTE_LOAD_FAILED, err);
    return;
  }
  // The editor's note is saved (or else kept in the history) first; a restore that would lose it is refused.
  core::Error kept_err;
  if (!storage::keep_editor_note(app, &kept_err)) {
    storage::refuse_load(app, kept_err);
    close_window(s);
    return;
  }
  core::SnapshotOutcome outcome;
  core::Error snapshot_err;
  if (!core::take_snapshot_if_due(app.env->disk(), app.data_dir, app.filepath, s.now(), /*force=*/true, &outcome,
                                  &snapshot_err))
    core::print(core::SNAPSHOT_FAILED, snapshot_err.text);
  storage::load_note(app, core::join_path(core::history_dir(app.data_dir), row.snapshot.name));
  app.session->snapshot_next_save();
  if (app.views.current != "textbox") set_current_view(app, "textbox");
  close_window(s);
  tk::call(app.interp, {"focus", app.window.textbox});
}

void move_choice(Session& s, int step) {
  if (s.rows.empty()) return;
  std::size_t target = s.chosen;
  if (step < 0 && target > 0) --target;
  if (step > 0 && target + 1 < s.rows.size()) ++target;
  if (target != s.chosen) choose(s, target);
}

void key_pressed(Session& s, const std::vector<std::string>& args) {
  if (args.size() != 1 || !window_open(s.app.interp)) return;
  const std::string& key = args[0];
  if (key == "up") move_choice(s, -1);
  if (key == "down") move_choice(s, +1);
  if (key == "return") restore_chosen(s);
  if (key == "escape") close_window(s);
}

/// A click (or the listbox's own keys) chose a row.
void selection_changed(Session& s) {
  if (!window_open(s.app.interp)) return;
  std::vector<std::string> selected = tk::call_list(s.app.interp, {EARLIER_VERSIONS_ROWS, "curselection"});
  if (selected.empty()) return;
  std::size_t index = static_cast<std::size_t>(std::stoul(selected.front()));
  if (index < s.rows.size() && index != s.chosen) choose(s, index);
}

Colors read_main_colors(const AppState& app) {
  Colors colors;
  colors.window = tk::call(app.interp, {app.window.toolbar, "cget", "-background"});
  colors.text_bg = tk::call(app.interp, {app.window.textbox, "cget", "-background"});
  std::string editor_fg = tk::call(app.interp, {app.window.textbox, "cget", "-foreground"});
  colors.text_fg = widgets::text_color_on(app.interp, app.window.textbox, colors.text_bg, editor_fg);
  colors.window_fg = widgets::text_color_on(app.interp, app.window.textbox, colors.window, editor_fg);
  return colors;
}

bool exists(Tcl_Interp* interp, const char* path) { return tk::call(interp, {"winfo", "exists", path}) == "1"; }

/// Gives the open window and everything in it the colours given.
void paint_window(Tcl_Interp* interp, const Colors& colors) {
  widgets::set_background(interp, EARLIER_VERSIONS_WINDOW, colors.window);
  for (const char* frame : {ROWS_FRAME, PREVIEW_FRAME, BUTTONS})
    if (exists(interp, frame)) widgets::set_background(interp, frame, colors.window);
  if (exists(interp, EARLIER_VERSIONS_ROWS))
    tk::call(interp, {EARLIER_VERSIONS_ROWS, "configure", "-background", colors.text_bg, "-foreground",
                      colors.text_fg, "-selectbackground", colors.text_fg, "-selectforeground", colors.text_bg});
  if (exists(interp, EARLIER_VERSIONS_PREVIEW))
    widgets::set_text_box_colors(interp, EARLIER_VERSIONS_PREVIEW, colors.text_bg, colors.text_fg);
  // The bars belong to the list and the preview beside them.
  for (const char* bar : {ROWS_SCROLL, PREVIEW_SCROLL})
    if (exists(interp, bar)) widgets::paint_scroll_bar(interp, bar, colors.text_bg, colors.text_fg);
  if (exists(interp, EARLIER_VERSIONS_RESTORE)) {
    widgets::set_text_color(interp, EARLIER_VERSIONS_RESTORE, colors.window_fg);
    // Hovered, the button is drawn inverted in the editor's colours.
    widgets::set_hover_color(interp, EARLIER_VERSIONS_RESTORE, colors.text_fg);
    tk::call(interp, {EARLIER_VERSIONS_RESTORE, "configure", "-activeforeground", colors.text_bg});
  }
  if (exists(interp, EARLIER_VERSIONS_EMPTY))
    widgets::set_label_text_color(interp, EARLIER_VERSIONS_EMPTY, colors.window_fg);
  widgets::derive_state_colors(interp, EARLIER_VERSIONS_WINDOW);
}

void create_frame_in(Tcl_Interp* interp, const std::string& path, const Colors& colors) {
  widgets::create_frame(interp, path);
  tk::call(interp, {path, "configure", "-background", colors.window});
}

void create_rows(Session& s, const Colors& colors) {
  Tcl_Interp* interp = s.app.interp;
  const DisplayScale& scale = s.app.scale;
  create_frame_in(interp, ROWS_FRAME, colors);
  publish_rows(s);
  tk::call(interp, {"listbox", EARLIER_VERSIONS_ROWS, "-listvariable", ROWS_VARIABLE, "-selectmode", "browse",
                    "-exportselection", 0, "-activestyle", "none", "-height", ROWS_HEIGHT, "-width", WIDTH_CHARS,
                    "-borderwidth", 0, "-highlightthickness", 0, "-relief", "flat", "-background", colors.text_bg,
                    "-foreground", colors.text_fg, "-selectbackground", colors.text_fg, "-selectforeground",
                    colors.text_bg, "-selectborderwidth", 0, "-yscrollcommand", SCROLLED_COMMAND});
  tk::call(interp, {"scrollbar", ROWS_SCROLL, "-orient", "vertical", "-command",
                    tk::make_list({EARLIER_VERSIONS_ROWS, "yview"})});
  tk::call(interp, {"pack", ROWS_SCROLL, "-side", "right", "-fill", "y"});
  tk::call(interp, {"pack", EARLIER_VERSIONS_ROWS, "-side", "left", "-fill", "both", "-expand", 1});
  tk::call(interp, {"pack", ROWS_FRAME, "-side", "top", "-fill", "x", "-padx", scale.px(10), "-pady",
                    tk::make_list({scale.px(10), scale.px(5)})});
  tk::call(interp, {"bind", EARLIER_VERSIONS_ROWS, "<<ListboxSelect>>", SELECT_COMMAND});
  // The listbox's own Up and Down would move the choice a second time.
  tk::call(interp, {"bind", EARLIER_VERSIONS_ROWS, "<Up>", std::string(KEY_COMMAND) + " up; break"});
  tk::call(interp, {"bind", EARLIER_VERSIONS_ROWS, "<Down>", std::string(KEY_COMMAND) + " down; break"});
}

void create_preview(Session& s, const Colors& colors) {
  Tcl_Interp* interp = s.app.interp;
  const DisplayScale& scale = s.app.scale;
  create_frame_in(interp, PREVIEW_FRAME, colors);
  widgets::create_text_box(interp, EARLIER_VERSIONS_PREVIEW, colors.text_bg, widgets::DEFAULT_TEXT_COLOR,
                           scale.px(widgets::TEXT_BOX_PADDING));
  widgets::set_text_box_colors(interp, EARLIER_VERSIONS_PREVIEW, colors.text_bg, colors.text_fg);
  tk::call(interp, {EARLIER_VERSIONS_PREVIEW, "configure", "-height", PREVIEW_HEIGHT, "-width", WIDTH_CHARS, "-undo",
                    0, "-state", "disabled", "-yscrollcommand", tk::make_list({PREVIEW_SCROLL, "set"})});
  tk::call(interp, {"scrollbar", PREVIEW_SCROLL, "-orient", "vertical", "-command",
                    tk::make_list({EARLIER_VERSIONS_PREVIEW, "yview"})});
  tk::call(interp, {"pack", PREVIEW_SCROLL, "-side", "right", "-fill", "y"});
  tk::call(interp, {"pack", EARLIER_VERSIONS_PREVIEW, "-side", "left", "-fill", "both", "-expand", 1});
  tk::call(interp, {"pack", PREVIEW_FRAME, "-side", "top", "-fill", "both", "-expand", 1, "-padx", scale.px(10),
                    "-pady", tk::make_list({scale.px(5), 0})});
}

void create_buttons(Session& s, const Colors& colors) {
  Tcl_Interp* interp = s.app.interp;
  const DisplayScale& scale = s.app.scale;
  create_frame_in(interp, BUTTONS, colors);
  widgets::FlatButtonSpec spec = scaled_button_spec(scale);
  spec.text = "Restore this version";
  spec.command = {RESTORE_COMMAND};
  spec.text_color = colors.window_fg;
  widgets::create_flat_button(interp, EARLIER_VERSIONS_RESTORE, spec);
  set_restore_enabled(interp, false);
  tk::call(interp, {"pack", EARLIER_VERSIONS_RESTORE, "-side", "right", "-padx", scale.px(10), "-pady", scale.px(8)});
  // Packed before the list and the preview so that a small window still shows it.
  tk::call(interp, {"pack", BUTTONS, "-side", "bottom", "-fill", "x"});
}

/// Says why there is nothing to list, in place of the rows and the preview.
void create_empty_line(Session& s, const Colors& colors, const std::string& text) {
  Tcl_Interp* interp = s.app.interp;
  const DisplayScale& scale = s.app.scale;
  widgets::create_label(interp, EARLIER_VERSIONS_EMPTY, text, colors.window_fg);
  tk::call(interp, {"pack", EARLIER_VERSIONS_EMPTY, "-side", "top", "-padx", scale.px(20), "-pady", scale.px(30)});
}

void build_window(Session& s) {
  AppState& app = s.app;
  Tcl_Interp* interp = app.interp;
  std::int64_t now = s.now();
  s.rows.clear();
  s.chosen = 0;
  std::vector<core::Snapshot> snapshots;
  core::Error list_err;
  bool listed = core::list_snapshots(app.env->disk(), app.data_dir, &snapshots, &list_err);
  // Labels come from the names alone; no file is read here.
  s.rows.reserve(snapshots.size());
  for (core::Snapshot& snapshot : snapshots) {
    std::string label = core::snapshot_label(snapshot.time_s, now);
    Row row;
    row.snapshot = std::move(snapshot);
    row.label = std::move(label);
    s.rows.push_back(std::move(row));
  }
  s.visible_from = 0;
  s.visible_to = std::min<std::size_t>(s.rows.size(), ROWS_HEIGHT + 1);

  Colors colors = read_main_colors(app);
  // A child of the main window, so it closes with it.
  tk::call(interp, {"toplevel", EARLIER_VERSIONS_WINDOW, "-class", WINDOW_CLASS, "-background", colors.window});
  tk::call(interp, {"wm", "title", EARLIER_VERSIONS_WINDOW, TITLE});
  create_buttons(s, colors);
  if (!listed) {
    create_empty_line(s, colors, "Earlier versions cannot be listed: " + list_err.text);
  } else if (s.rows.empty()) {
    create_empty_line(s, colors, EMPTY_TEXT);
  } else {
    create_rows(s, colors);
    create_preview(s, colors);
  }
  paint_window(interp, colors);
  // A theme shown while the window is open recolours it too.
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, widgets::COLORS_CHANGED_EVENT, RECOLOR_COMMAND});
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, "<Up>", std::string(KEY_COMMAND) + " up"});
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, "<Down>", std::string(KEY_COMMAND) + " down"});
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, "<Return>", std::string(KEY_COMMAND) + " return"});
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, "<KP_Enter>", std::string(KEY_COMMAND) + " return"});
  tk::call(interp, {"bind", EARLIER_VERSIONS_WINDOW, "<Escape>", std::string(KEY_COMMAND) + " escape"});
  if (s.rows.empty()) {
    tk::call(interp, {"focus", EARLIER_VERSIONS_WINDOW});
    return;
  }
  choose(s, 0);
  tk::call(interp, {"focus", EARLIER_VERSIONS_ROWS});
  // The first rows' words come in right after the window is drawn; scrolling brings the others'.
  schedule_fill(s);
}

void open_window(Session& s) {
  Tcl_Interp* interp = s.app.interp;
  if (window_open(interp)) {
    tk::call(interp, {"wm", "deiconify", EARLIER_VERSIONS_WINDOW});
    tk::call(interp, {"raise", EARLIER_VERSIONS_WINDOW});
    return;
  }
  try {
    build_window(s);
  } catch (const std::exception& error) {
    // A half-made window is not kept.
    try {
      close_window(s);
    } catch (const std::exception&) {
    }
    s.rows.clear();
    core::print(core::INTERNAL_ERROR, error.what());
  }
}

}  // namespace

std::int64_t wall_clock_s() { return static_cast<std::int64_t>(std::time(nullptr)); }

void register_earlier_versions(AppState& state, WallClock now) {
  Tcl_Interp* interp = state.interp;
  // One session per registration: the commands share it and keep it alive.
  auto s = std::make_shared<Session>(state, std::move(now));
  tk::create_command(interp, OPEN_EARLIER_VERSIONS_COMMAND, [s](const auto&) { open_window(*s); });
  tk::create_command(interp, SCROLLED_COMMAND, [s](const auto& args) { view_changed(*s, args); });
  tk::create_command(interp, SELECT_COMMAND, [s](const auto&) { selection_changed(*s); });
  tk::create_command(interp, KEY_COMMAND, [s](const auto& args) { key_pressed(*s, args); });
  tk::create_command(interp, RESTORE_COMMAND, [s](const auto&) {
    if (window_open(s->app.interp)) restore_chosen(*s);
  });
  tk::create_command(interp, FILL_COMMAND, [s](const auto&) { fill_visible(*s); });
  tk::create_command(interp, RECOLOR_COMMAND, [s](const auto&) {
    if (window_open(s->app.interp)) paint_window(s->app.interp, read_main_colors(s->app));
  });
}

}  // namespace app
