#include "app/startup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/context_menu.h"
#include "app/export_dialog.h"
#include "app/earlier_versions.h"
#include "app/focus_keys.h"
#include "app/geometry.h"
#include "app/hidden_views.h"
#include "app/key_bindings.h"
#include "app/lifecycle.h"
#include "app/toolbar.h"
#include "app/views.h"
#include "app/window_identity.h"
#include "core/console.h"
#include "core/data_dir.h"
#include "core/desktop_scale.h"
#include "core/kept_text.h"
#include "core/format_kinds.h"
#include "editing/delete_line.h"
#include "editing/find.h"
#include "editing/line_marks.h"
#include "editing/lists.h"
#include "editing/links.h"
#include "editing/spelling.h"
#include "editing/undo.h"
#include "mini/mini_window.h"
#include "state/commands.h"
#include "state/preferences.h"
#include "state/zoom.h"
#include "storage/note_store.h"
#include "themes/stored_theme.h"
#include "themes/theme_switch.h"
#include "themes/theme_table.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "tk/event_loop.h"
#include "tk/interp.h"
#include "tk/timer.h"
#include "tk/x_resources.h"
#include "widgets/frame.h"
#include "widgets/style.h"
#include "widgets/text_box.h"

namespace app {

namespace {

// Delay before the new window is brought to the front, in milliseconds.
constexpr int RAISE_DELAY_MS = 100;
// Tk's standard named fonts.
constexpr const char* TK_STANDARD_FONTS[] = {"TkDefaultFont", "TkTextFont",  "TkFixedFont", "TkMenuFont",
                                             "TkHeadingFont", "TkCaptionFont", "TkSmallCaptionFont",
                                             "TkIconFont",    "TkTooltipFont"};
// Least height of the toolbar, in pixels at scale 1.
constexpr int TOOLBAR_HEIGHT = 25;

/// Reads the desktop's scale (GDK_SCALE, else the resource database's Xft.dpi, which Xlib read when the
/// display was opened: no round trip) into the state, and gives Tk's sizes in points the same scale.
/// At scale 1 Tk keeps its own reckoning of the screen, as it always had.
void read_display_scale(AppState& state) {
  double factor = core::desktop_scale(std::getenv("GDK_SCALE"), tk::x_resource_string(state.interp));
  state.scale.set(factor);
  if (std::optional<double> scaling = core::tk_scaling_for(factor)) {
    char text[32];  // written whatever the locale's decimal point, as Tcl reads numbers
    std::to_chars_result end = std::to_chars(text, text + sizeof text, *scaling);
    tk::call(state.interp, {"tk", "scaling", std::string_view(text, end.ptr - text)});
    // Tk's own fonts on X11 are sized in pixels, which Tk's scaling does not reach: they grow here.
    for (const char* font : TK_STANDARD_FONTS) {
      int size = std::stoi(tk::call(state.interp, {"font", "configure", font, "-size"}));
      if (size < 0) tk::call(state.interp, {"font", "configure", font, "-size", -state.scale.px(-size)});
    }
  }
}

void create_main_window(AppState& state, const themes::Palette& colors) {
  Tcl_Interp* interp = state.interp;
  tk::call(interp, {"wm", "title", state.window.top, WINDOW_TITLE});
  tk::call(interp, {"wm", "resizable", state.window.top, 0, 0});
  tk::call(interp, {state.window.top, "configure", "-background", colors.window_bg});
  int screen_width = std::stoi(tk::call(interp, {"winfo", "screenwidth", state.window.top}));
  int screen_height = std::stoi(tk::call(interp, {"winfo", "screenheight", state.window.top}));
  tk::call(interp, {"wm", "geometry", state.window.top,
                    centred_geometry(screen_width, screen_height, state.scale.px(WINDOW_WIDTH),
                                     state.scale.px(WINDOW_HEIGHT))});
}

void create_toolbar_and_editor(AppState& state, const themes::Palette& colors) {
  const int toolbar_height = state.scale.px(TOOLBAR_HEIGHT);
  widgets::create_frame(state.interp, state.window.toolbar, toolbar_height, colors.toolbar_bg);
  tk::call(state.interp, {"pack", state.window.toolbar, "-side", "top", "-fill", "x"});
  // The toolbar's height follows its buttons, which alone are shorter than it should be. A strut of
  // that height packed in it keeps it at least that tall and lets taller buttons still grow it; the
  // strut is the main window's child lowered below the toolbar, which hides it and keeps it out of
  // the toolbar's own children.
  std::string strut = state.window.toolbar + "_strut";
  tk::call(state.interp, {"frame", strut, "-width", 1, "-height", toolbar_height, "-borderwidth", 0,
                          "-highlightthickness", 0});
  tk::call(state.interp, {"pack", strut, "-in", state.window.toolbar, "-side", "left"});
  tk::call(state.interp, {"lower", strut, state.window.toolbar});
  // The editor's view holds the editor and, beside and below it, its scroll
  // bar and the find bar; they are the main window's children packed into it,
  // so their paths stay short and the view hides them all at once.
  // The view around the editor shows where the editor does not reach (beside its bar): no seams.
  widgets::create_frame(state.interp, state.window.editor_view, 0, colors.editor_bg);
  tk::call(state.interp, {"pack", state.window.editor_view, "-fill", "both", "-expand", 1});
  widgets::create_text_box(state.interp, state.window.textbox, colors.editor_bg, colors.editor_fg,
                           state.scale.px(widgets::TEXT_BOX_PADDING));
  state.editor = widgets::Editor{.interp = state.interp, .path = state.window.textbox};
  tk::call(state.interp, {"pack", state.window.textbox, "-in", state.window.editor_view, "-side", "left", "-fill", "both", "-expand", 1});
  widgets::attach_scroll_bar(state.interp, state.window.textbox, state.window.editor_scrollbar,
                             state.scale.px(widgets::SCROLL_BAR_WIDTH));
}

/// Makes the zoom at the stored percentage with the editor's text font, which the main editor then shows
/// in, and the named fonts loaded format tags share, sized by the zoom from then on.
void create_zoomed_fonts(AppState& state) {
  state.zoom = make_owned<Zoom>(state.interp, *state.preferences, *state.timers);
  tk::call(state.interp, {state.window.textbox, "configure", "-font", EDITOR_TEXT_FONT});
  for (const core::FormatKind& kind : core::FORMAT_KINDS) {
    if (kind.load_font.empty()) continue;
    const core::FontSpec& font = kind.load_spec;
    state.zoom->create_font(std::string(kind.load_font),
                            {"-family", std::string(font.family), "-size", std::to_string(font.size), "-weight",
                             std::string(font.weight), "-slant", std::string(font.slant)});
  }
}

/// Makes the objects that own the editor's undo history, its find bar and its display-only marks; the
/// commands and the change hooks below reach them through the state.
void make_editor_owners(AppState& state) {
  state.undo = make_owned<editing::UndoHistory>(state);
  state.find = make_owned<editing::FindBar>(state);
  state.marks = make_owned<editing::LineMarks>(state);
  state.lists = make_owned<editing::Lists>(state);
  state.links = make_owned<editing::LinkOpeners>();
  editing::make_spelling(state);
}

/// Loads the user's preferences (a small file, read before the first paint).
void load_preferences(AppState& state, core::Env& env) {
  std::string path;
  std::string ignored;  // no home directory: the data directory could not be found either
  preferences_path(&path, &ignored);
  state.preferences = make_owned<PreferencesKeeper>(env.disk(), path);
  state.preferences->load();
}

/// Registers the zoom's commands: a step either way, back to 100 %, and a step by the wheel's delta.
void register_zoom_commands(AppState& state) {
  Tcl_Interp* interp = state.interp;
  tk::create_command(interp, ZOOM_IN_COMMAND, [&state](const auto&) { state.zoom->step(1); });
  tk::create_command(interp, ZOOM_OUT_COMMAND, [&state](const auto&) { state.zoom->step(-1); });
  tk::create_command(interp, ZOOM_ACTUAL_SIZE_COMMAND, [&state](const auto&) { state.zoom->set(ACTUAL_SIZE_PERCENT); });
  tk::create_command(interp, ZOOM_WHEEL_COMMAND, [&state](const std::vector<std::string>& args) {
    const int delta = args.empty() ? 0 : std::stoi(args[0]);
    if (delta != 0) state.zoom->step(delta > 0 ? 1 : -1);
  });
}

/// Registers the commands of the table's actions, then binds every key of the table.
void register_key_bindings(AppState& state) {
  Tcl_Interp* interp = state.interp;
  tk::create_command(interp, SAVE_SOON_COMMAND, [&state](const auto&) { storage::save_note_debounced(state); });
  tk::create_command(interp, DELETE_LINE_COMMAND, [&state](const auto&) { editing::delete_line(state); });
  tk::create_command(interp, OPEN_MINI_COMMAND, [&state](const auto&) { mini::open_mini(state); });
  register_zoom_commands(state);
  register_earlier_versions(state);
  register_export_command(state);
  register_edit_commands(state);
  editing::register_list_commands(state);
  editing::register_links(state);
  editing::register_spelling(state);
  bind_keys(state);
}

/// Every change to the editor's text, whatever makes it (typing, a paste with the middle button, a
/// drop, the program), passes through here; a load's changes are marked as such and arm nothing.
/// Undo records each change from both sides of it, and the open find bar counts its matches again.
void watch_editor_changes(AppState& state) {
  // A load is no edit: it is not undone, saved or searched on its way in.
  widgets::editor_watch_changes(
      state.editor, [&state] { return !state.changes.loading(); },
      [&state](const std::vector<std::string>& words) {
        editing::undo_before_change(state, words);
        editing::marks_before_change(state, words);
      },
      [&state](const std::vector<std::string>& words) {
        editing::undo_after_change(state, words);
        editing::marks_after_change(state, words);
        editing::find_text_changed(state);
        state.changes.text_changed();
      });
}

/// Finds the data directory (`data_dir` when given, else the platform's) and makes it ready; false
/// with a one-line reason in `err`.
bool find_data_dir(core::Disk& disk, const std::optional<std::string>& data_dir, core::DataPaths* paths,
                   std::string* err) {
  std::string dir;
  if (data_dir) {
    dir = *data_dir;
  } else if (!core::user_data_dir(core::current_platform(), [](const char* name) { return std::getenv(name); }, &dir,
                                  err)) {
    return false;
  }
  return core::prepare_data_dir(disk, dir, paths, err);
}

}  // namespace

void start_app(AppState& state, Tcl_Interp* interp, core::Env& env, const std::optional<std::string>& data_dir) {
  core::DataPaths paths;
  std::string err;
  if (!find_data_dir(env.disk(), data_dir, &paths, &err)) throw StartupError(err);
  start_app(state, interp, env, paths);
}

void bring_to_front_non_topmost(AppState& state) {
  try {
    tk::call(state.interp, {"wm", "attributes", state.window.top, "-topmost", 1});
    tk::call(state.interp, {"raise", state.window.top});
    tk::call(state.interp, {"wm", "attributes", state.window.top, "-topmost", 0});
  } catch (const tk::TclError&) {
    // The window is already gone: nothing to raise.
  }
}

void close_main_window(AppState& state) {
  storage::flush_for_close(state);
  if (state.zoom) state.zoom->store_now();
  tk::call(state.interp, {"destroy", state.window.top});
}

void start_app(AppState& state, Tcl_Interp* interp, core::Env& env, const core::DataPaths& paths) {
  state.interp = interp;
  state.env = &env;
  state.data_dir = paths.data_dir;
  state.filepath = paths.filepath;
  state.settings_path = paths.settings_path;
  state.session = make_owned<storage::NoteSession>(storage::editor_window(state), env, *state.timers, paths,
                                                   state.changes);
  load_preferences(state, env);
  core::remove_leftover_temp_files(env.disk(), state.data_dir);
  const themes::SavedTheme saved = themes::saved_theme(state);
  // What the first paint shows is made in the saved theme's colours, as a switch to it would colour it.
  const themes::Palette& colors = saved.theme->palette;
  state.theme_name = std::string(saved.theme->stored_name);
  read_display_scale(state);
  create_main_window(state, colors);
  set_window_identity(state);
  tk::disable_send(interp);
  tk::report_background_errors(interp, [](std::string_view message) { core::print(core::INTERNAL_ERROR, message); });
  create_toolbar_and_editor(state, colors);
  themes::color_display_tags(state, colors);
  create_zoomed_fonts(state);
  make_editor_owners(state);
  // The display-only marks (links, spelling, list looks) wait for the first paint; from then on every
  // load marks the note again.
  state.views.after_first_paint.push_back([&state] {
    state.marks->note_loaded();
    state.changes.listen_loads([&state] { state.marks->note_loaded(); });
  });
  create_toolbar_buttons(state, colors);
  register_focus_keys(state, colors);
  register_key_bindings(state);
  register_view_commands(state);
  watch_editor_changes(state);
  // The settings file is stored again, as a switch to the theme would. The write is done here, on this
  // thread: once a process has a second thread, every lock in libc and in Tk's libraries is taken for
  // real, and Tk's own start-up then costs a fifth more.
  themes::store_saved_theme(state, saved);
  storage::load_note(state);
  build_hidden_views_after_first_paint(state);
  state.raise_timer = state.timers->start(RAISE_DELAY_MS, [&state] {
    state.raise_timer.reset();
    bring_to_front_non_topmost(state);
  });

  std::string close = tk::create_command(interp, "close_main_window", [&state](const auto&) { close_main_window(state); });
  tk::call(interp, {"wm", "protocol", state.window.top, "WM_DELETE_WINDOW", close});
  tk::call(interp, {"focus", state.window.textbox});
}

namespace {

/// Claims the data directory for this process. Returns an exit status when another Pennywren owns
/// it (0 once that one came to the front, 1 when it did not answer); nothing when this one runs.
/// Each outcome but a plain ownership says so in exactly one line.
std::optional<int> claim_data_dir(const std::string& data_dir, Lifecycle& life) {
  life.claim = core::claim_instance(data_dir, std::getenv("XDG_RUNTIME_DIR"));
  switch (life.claim.outcome) {
    case core::ClaimOutcome::owner:
      // Without a raise channel a later start could only say that this one did not answer.
      if (!life.claim.server) core::print(core::UNPROTECTED, life.claim.reason);
      return std::nullopt;
    case core::ClaimOutcome::unprotected:
    case core::ClaimOutcome::failed:
      core::print(core::UNPROTECTED, life.claim.reason);
      return std::nullopt;
    case core::ClaimOutcome::another_running: {
      std::string err = life.claim.reason;
      if (!life.claim.socket_paths.empty() && core::request_raise(life.claim.socket_paths, RAISE_TIMEOUT_MS, &err)) {
        core::print(core::ALREADY_RUNNING);
        return 0;
      }
      core::print(core::NO_ANSWER, err);
      return 1;
    }
  }
  return std::nullopt;
}

}  // namespace

int run_pennywren(int argc, char** argv) {
  core::Env& env = core::real_env();
  // A command line other than none is done without a window, a lock or the data directory.
  CommandLine line = parse_command_line(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (line.mode != CommandLine::Mode::start) return run_command_line(line, env);
  // The data directory is found and made before any window exists.
  core::DataPaths paths;
  std::string err;
  if (!find_data_dir(env.disk(), std::nullopt, &paths, &err)) {
    core::print(core::CANNOT_START, err);
    return 1;
  }
  Lifecycle life;
  if (std::optional<int> status = claim_data_dir(paths.data_dir, life)) return *status;

  Tcl_Interp* interp = nullptr;
  try {
    interp = tk::create_interp(argv[0], APP_NAME);
  } catch (const tk::TclError& error) {
    core::print(core::NO_DISPLAY, error.what());
    return 1;
  }
  AppState state;
  try {
    start_app(state, interp, env, paths);
  } catch (const std::exception& error) {
    core::print(core::CANNOT_START, error.what());
    tk::delete_interp(interp);
    return 1;
  }
  const char* home = std::getenv("HOME");
  std::optional<std::string> account = home != nullptr ? std::nullopt : core::account_home();
  state.session->set_unsaved_note_dirs(
      core::unsaved_note_dirs(paths.data_dir, std::getenv("XDG_STATE_HOME"), home != nullptr ? home : account.value_or("")));
  // The writer thread starts once the window has painted, for the reason above; a save asked for
  // sooner is written in place. The old versions' trimming is then the writer's first job, so typing
  // never waits on it.
  state.views.after_first_paint.push_back([&state] {
    storage::enable_background_saves(state);
    storage::prune_earlier_versions(state);
  });
  // The dictionaries load on a thread of their own once the window has painted.
  state.views.after_first_paint.push_back([&state] { editing::start_spelling(state); });
  storage::watch_note_file(state);
  serve_raise_requests(state, life);
  end_on_signals(state, life);
  save_when_display_lost(state);
  tk::run_event_loop();
  storage::wait_for_saves(state);
  return state.exit_status;
}

}  // namespace app
