#include "themes/theme_switch.h"

#include <string>

#include "themes/stored_theme.h"
#include "tk/call.h"
#include "widgets/flat_button.h"
#include "widgets/frame.h"
#include "widgets/label.h"
#include "widgets/scroll_frame.h"
#include "widgets/text_box.h"

namespace themes {

namespace {

/// One switch under its name.
struct NamedSwitch {
  std::string_view name;
  ThemeSwitch run;
};

// Every switch by the name its theme row gives it.
const NamedSwitch SWITCHES[] = {
    {"color_change_Pennywren", color_change_Pennywren},
    {"color_change_dark", color_change_dark},
    {"color_change_light", color_change_light},
    {"color_change_earth", color_change_earth},
    {"color_change_orange", color_change_orange},
    {"color_change_green", color_change_green},
    {"color_change_pink", color_change_pink},
    {"color_change_earthy", color_change_earthy},
    {"color_change_velvet", color_change_velvet},
    {"color_change_menlon", color_change_menlon},
};

/// Returns the theme stored as `name`; every name used here is in the table.
const Theme& theme_named(std::string_view name) { return *find_theme(name); }

/// Returns true if the current mini window is still on screen (it may have been closed).
bool mini_window_open(const app::AppState& state) {
  if (!state.mini_window || !state.mini_textbox) return false;
  return tk::call(state.interp, {"winfo", "exists", *state.mini_window}) == "1";
}

}  // namespace

void apply_theme(app::AppState& state, const Theme& theme) {
  Tcl_Interp* interp = state.interp;
  const Palette& colors = theme.palette;

  widgets::set_background(interp, state.toolbar, colors.toolbar_bg);
  widgets::set_background(interp, state.window, colors.window_bg);
  widgets::set_text_box_colors(interp, state.textbox, colors.editor_bg, colors.editor_fg);

  widgets::set_label_text_color(interp, state.theme_label, colors.theme_label_fg);

  for (const std::string* button : app::toolbar_buttons_in_theme_order(state)) {
    widgets::set_text_color(interp, *button, colors.button_fg);
    widgets::set_hover_color(interp, *button, colors.button_hover);
  }

  widgets::set_text_color(interp, state.website_button, colors.info_fg);
  if (!colors.info_hover.empty()) widgets::set_hover_color(interp, state.website_button, colors.info_hover);

  widgets::set_background(interp, state.settings_frame, colors.settings_bg);
  widgets::set_scroll_frame_background(interp, state.notes_list_main_frame, colors.notes_list_bg);

  if (mini_window_open(state)) {
    widgets::set_background(interp, *state.mini_window, colors.mini_bg);
    widgets::set_text_box_colors(interp, *state.mini_textbox, colors.mini_editor_bg, colors.mini_fg);
  }

  save_theme(state, std::string(theme.stored_name));
}

void color_change_Pennywren(app::AppState& state) { apply_theme(state, theme_named("Pennywren")); }
void color_change_dark(app::AppState& state) { apply_theme(state, theme_named("dark")); }
void color_change_light(app::AppState& state) { apply_theme(state, theme_named("light")); }
void color_change_earth(app::AppState& state) { apply_theme(state, theme_named("mutedearth")); }
void color_change_orange(app::AppState& state) { apply_theme(state, theme_named("orange")); }
void color_change_green(app::AppState& state) { apply_theme(state, theme_named("green")); }
void color_change_pink(app::AppState& state) { apply_theme(state, theme_named("pink")); }
void color_change_earthy(app::AppState& state) { apply_theme(state, theme_named("earthy")); }
void color_change_velvet(app::AppState& state) { apply_theme(state, theme_named("velvet")); }
void color_change_menlon(app::AppState& state) { apply_theme(state, theme_named("menlon")); }

ThemeSwitch find_switch(std::string_view switch_name) {
  for (const NamedSwitch& named : SWITCHES)
    if (named.name == switch_name) return named.run;
  return nullptr;
}

}  // namespace themes
