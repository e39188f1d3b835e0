#include "app/hidden_views.h"

#include <functional>
#include <utility>
#include <vector>

#include "editing/find.h"
#include "state/commands.h"
#include "themes/settings_keys.h"
#include "themes/settings_view.h"
#include "themes/theme_switch.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/frame.h"
#include "widgets/scroll_frame.h"
#include "widgets/text_box.h"

namespace app {

void build_hidden_views(AppState& state) {
  if (state.views.hidden_built) return;
  Tcl_Interp* interp = state.interp;
  tk::call(interp, {"font", "create", state.window.button_underlined_font, "-family", "Helvetica", "-size", 13,
                    "-underline", 1});
  widgets::create_frame(interp, state.window.settings_frame);
  // The view's buttons hold the keyboard focus while it is on show, the frame when it has none: their
  // keys (Escape, the arrows) are on this tag.
  widgets::add_bind_tag(interp, state.window.settings_frame, VIEW_KEYS_TAG);
  themes::register_theme_switches(state);
  themes::create_theme_buttons(state);
  themes::create_website_button(state);
  themes::register_settings_keys(state);
  state.window.notes_list_main_frame = widgets::create_scroll_frame(interp, ".notes_list_main_frame");
  editing::create_find_bar(state);
  state.views.hidden_built = true;
  themes::color_hidden_views(state);
}

void build_hidden_views_after_first_paint(AppState& state) {
  Tcl_Interp* interp = state.interp;
  // Two idle turns after the map: the first one's idle time paints the window (its redraws were
  // asked for by the map's exposures), the second builds. Through Tcl's "after idle", which the
  // interpreter cancels when it is deleted, and commands that go with it.
  std::string build = tk::create_command(interp, "build_hidden_views", [&state](const auto&) {
    build_hidden_views(state);
    std::vector<std::function<void()>> work = std::move(state.views.after_first_paint);
    state.views.after_first_paint.clear();
    for (const std::function<void()>& step : work) step();
  });
  std::string after_paint = tk::create_command(interp, "build_hidden_views_after_paint", [interp, build](const auto&) {
    tk::call(interp, {"after", "idle", build});
  });
  std::string on_map = tk::create_command(interp, "build_hidden_views_on_map", [&state, interp, after_paint](const auto&) {
    // Every child's map passes through the window's binding too: only the first one counts.
    tk::call(interp, {"bind", state.window.top, "<Map>", ""});
    tk::call(interp, {"after", "idle", after_paint});
  });
  tk::call(interp, {"bind", state.window.top, "<Map>", on_map});
}

}  // namespace app
