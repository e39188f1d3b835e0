#include "themes/theme_switch.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "state/display_tags.h"
#include "themes/stored_theme.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/banner.h"
#include "widgets/contrast.h"
#include "widgets/flat_button.h"
#include "widgets/frame.h"
#include "widgets/label.h"
#include "widgets/scroll_frame.h"
#include "widgets/surfaces.h"
#include "widgets/text_box.h"

namespace themes {

namespace {

/// Returns true if the current mini window is still on screen (it may have been closed).
bool mini_window_open(const app::AppState& state) {
  if (!state.mini.window || !state.mini.textbox) return false;
  return tk::call(state.interp, {"winfo", "exists", *state.mini.window}) == "1";
}

}  // namespace

namespace {

/// Colours what the first paint shows: the window, the toolbar and its buttons, the editor.
void color_first_paint(app::AppState& state, const Palette& colors) {
  Tcl_Interp* interp = state.interp;
  widgets::set_background(interp, state.window.toolbar, colors.toolbar_bg);
  widgets::set_background(interp, state.window.top, colors.window_bg);
  widgets::set_text_box_colors(interp, state.window.textbox, colors.editor_bg, colors.editor_fg);
  // The view around the editor shows where the editor does not reach (beside its bar): no seams.
  widgets::set_background(interp, state.window.editor_view, colors.editor_bg);
  for (const std::string* button : app::toolbar_buttons_in_theme_order(state.window)) {
    widgets::set_text_color(interp, *button, colors.button_fg);
    widgets::set_hover_color(interp, *button, colors.button_hover);
  }
}

/// Colours the views built after the first paint: the settings view and the notes list.
void color_hidden_views(app::AppState& state, const Palette& colors) {
  Tcl_Interp* interp = state.interp;
  widgets::set_label_text_color(interp, state.window.theme_label, colors.theme_label_fg);
  widgets::set_text_color(interp, state.window.website_button, colors.info_fg);
  if (!colors.info_hover.empty()) widgets::set_hover_color(interp, state.window.website_button, colors.info_hover);
  widgets::set_background(interp, state.window.settings_frame, colors.settings_bg);
  widgets::set_scroll_frame_background(interp, state.window.notes_list_main_frame, colors.notes_list_bg);
  // The list's rows are made anew at each opening, its field at the first: born in the seldom-shown
  // states' colours of the list's background.
  const std::string& list = state.window.notes_list_main_frame.outer;
  widgets::default_state_colors(interp, list, colors.notes_list_bg,
                                widgets::readable_text_on(widgets::resolve_color(interp, list, colors.notes_list_bg)));
  // The list's heading and entries have no colour of the theme's: they stay readable on its background.
  widgets::recolor_readable_text(interp, state.window.notes_list_main_frame.outer);
}

/// Colours what start-up leaves to the views built after the first paint: the editor's bar in full, the
/// banner, and the states every widget shows only now and then.
void color_surfaces(app::AppState& state, const Palette& colors) {
  Tcl_Interp* interp = state.interp;
  if (tk::call(interp, {"winfo", "exists", state.window.editor_scrollbar}) == "1")
    widgets::paint_scroll_bar(interp, state.window.editor_scrollbar, colors.editor_bg, colors.editor_fg);
  widgets::color_banner(interp, state.window.save_banner, colors.banner_bg, colors.banner_fg);
  widgets::derive_state_colors(interp, state.window.top);
}

}  // namespace

void color_display_tags(app::AppState& state, const Palette& colors) {
  Tcl_Interp* interp = state.interp;
  // Tag calls skip the change watch; before the watch is installed the widget's own command is the path.
  const std::string& editor = state.editor.reader.empty() ? state.window.textbox : state.editor.reader;
  tk::call(interp, {editor, "tag", "configure", app::LINK_TAG, "-foreground", colors.link_fg});
  tk::call(interp, {editor, "tag", "configure", app::MISSPELLED_TAG, "-underlinefg", colors.misspelled_fg});
  // Below the selection, so that selected text still shows as selected; a tag already below it keeps its place.
  std::vector<std::string> order = tk::call_list(interp, {editor, "tag", "names"});  // lowest priority first
  const auto place = [&order](std::string_view tag) { return std::find(order.begin(), order.end(), tag); };
  for (const char* tag : {app::LINK_TAG, app::MISSPELLED_TAG})
    if (place(tag) > place("sel")) tk::call(interp, {editor, "tag", "lower", tag, "sel"});
}

void show_theme(app::AppState& state, const Theme& theme) {
  Tcl_Interp* interp = state.interp;
  const Palette& colors = theme.palette;
  color_first_paint(state, colors);
  color_display_tags(state, colors);
  if (state.views.hidden_built) color_hidden_views(state, colors);
  if (mini_window_open(state)) {
    widgets::set_background(interp, *state.mini.window, colors.mini_bg);
    widgets::set_text_box_colors(interp, *state.mini.textbox, colors.mini_editor_bg, colors.mini_fg);
  }
  if (state.tooltips) state.tooltips->set_colors(colors.tooltip_bg, colors.tooltip_fg);
  if (state.focus_ring) state.focus_ring->set_color(colors.focus_ring);
  state.theme_name = std::string(theme.stored_name);
  // Windows that copy the main window's colours (the find bar, the context menu, the Earlier versions
  // window) copy them again before the rest is coloured from them.
  widgets::announce_colors_changed(interp, state.window.top);
  if (state.views.hidden_built) color_surfaces(state, colors);
}

void apply_theme(app::AppState& state, const Theme& theme) {
  show_theme(state, theme);
  save_theme(state, std::string(theme.stored_name));
}

void color_hidden_views(app::AppState& state) {
  const Theme* theme = find_theme(state.theme_name);
  if (theme == nullptr) theme = find_theme(DEFAULT_THEME);
  color_hidden_views(state, theme->palette);
  color_surfaces(state, theme->palette);
}

void register_theme_switches(app::AppState& state) {
  for (const Theme& theme : THEMES)
    tk::create_command(state.interp, theme.switch_name, [&state, &theme](const auto&) { apply_theme(state, theme); });
}

}  // namespace themes
