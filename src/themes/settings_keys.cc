/*
 * Moves the keyboard focus around the settings view's buttons and picks the one that gets it
 * first. Each step command rebuilds the button order from the window state, but the keys tag is
 * put on once, so a button made after registration would not get it.
 */
#include "themes/settings_keys.h"

#include <stdexcept>

#include "state/commands.h"
#include "themes/theme_table.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/focus_order.h"
#include "widgets/text_box.h"

namespace themes {

namespace {

/// Moves the focus `step` buttons along the view from `from`, going round at either end; the ring follows.
void step_along_settings(app::AppState& state, const std::vector<std::string>& args, int step) {
  if (args.size() != 1) throw std::invalid_argument("usage: settings step widget");
  std::string next = widgets::step_focus(settings_buttons(state), args[0], step, /*wrap=*/true);
  if (next.empty()) return;
  tk::call(state.interp, {"focus", next});
  if (state.focus_ring) state.focus_ring->keyboard_moved_focus(next, state.window.top);
}

}  // namespace

std::vector<std::string> settings_buttons(const app::AppState& state) {
  // A copy, so that the window's own list keeps theme buttons only and its indexes still match
  // THEMES.
  std::vector<std::string> buttons = state.window.theme_button_widgets;
  buttons.push_back(state.window.website_button);
  return buttons;
}

void focus_current_theme(app::AppState& state) {
  const std::vector<std::string>& buttons = state.window.theme_button_widgets;
  std::string button = state.window.settings_frame;  // no buttons: the view's frame holds the keys
  // Button i was made from THEMES[i]; stopping at the shorter of the two keeps both reads in
  // range.
  for (std::size_t i = 0; i < THEMES.size() && i < buttons.size(); ++i)
    if (THEMES[i].stored_name == state.theme_name) button = buttons[i];
  // Still the frame here means no theme matched the stored name, so the first button stands in.
  if (button == state.window.settings_frame && !buttons.empty()) button = buttons.front();
  tk::call(state.interp, {"focus", button});
  if (state.focus_ring) state.focus_ring->focus_given(button, state.window.top);
}

void register_settings_keys(app::AppState& state) {
  for (const std::string& button : settings_buttons(state))
    widgets::add_bind_tag(state.interp, button, app::VIEW_KEYS_TAG);
  // The commands hold `state` by reference, so it must outlive them.
  tk::create_command(state.interp, app::SETTINGS_NEXT_COMMAND,
                     [&state](const auto& args) { step_along_settings(state, args, 1); });
  tk::create_command(state.interp, app::SETTINGS_PREVIOUS_COMMAND,
                     [&state](const auto& args) { step_along_settings(state, args, -1); });
}

}  // namespace themes
