#include "app/focus_keys.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "app/toolbar.h"
#include "state/commands.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/focus_order.h"
#include "widgets/text_box.h"

namespace app {

namespace {

/// Moves the focus `step` buttons along the toolbar from `from`, going round at either end.
void step_along_toolbar(AppState& state, const std::vector<std::string>& args, int step) {
  if (args.size() != 1) throw std::invalid_argument("usage: toolbar step widget");
  std::string next = widgets::step_focus(toolbar_buttons_on_screen(state), args[0], step, /*wrap=*/true);
  if (!next.empty()) move_focus_by_key(state, next, state.window.top);
}

}  // namespace

void move_focus_by_key(AppState& state, const std::string& widget, const std::string& holder) {
  tk::call(state.interp, {"focus", widget});
  if (state.focus_ring) state.focus_ring->keyboard_moved_focus(widget, holder);
  // A button reached by a key shows its tooltip (its name and key) as one under the pointer does.
  if (state.tooltips) state.tooltips->entered(widget);
}

void register_focus_keys(AppState& state, const themes::Palette& colors) {
  Tcl_Interp* interp = state.interp;
  state.focus_ring = std::make_unique<widgets::FocusRing>(interp, state.scale.px(widgets::FOCUS_RING_WIDTH));
  state.focus_ring->set_color(colors.focus_ring);
  std::vector<std::string> buttons = toolbar_buttons_on_screen(state);
  for (const std::string& button : buttons) widgets::add_bind_tag(interp, button, TOOLBAR_KEYS_TAG);
  tk::create_command(interp, TOOLBAR_FOCUS_COMMAND, [&state, first = buttons.front()](const auto&) {
    move_focus_by_key(state, first, state.window.top);
  });
  tk::create_command(interp, TOOLBAR_NEXT_COMMAND, [&state](const auto& args) { step_along_toolbar(state, args, 1); });
  tk::create_command(interp, TOOLBAR_PREVIOUS_COMMAND,
                     [&state](const auto& args) { step_along_toolbar(state, args, -1); });
  // A button pressed from the keyboard does what a click on it does; the focus and its ring stay on it
  // unless what it does moves them (a view shown).
  tk::create_command(interp, PRESS_BUTTON_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() != 1) throw std::invalid_argument(std::string("usage: ") + PRESS_BUTTON_COMMAND + " widget");
    if (tk::call(state.interp, {"winfo", "class", args[0]}) == "Button") tk::call(state.interp, {args[0], "invoke"});
  });
}

}  // namespace app
