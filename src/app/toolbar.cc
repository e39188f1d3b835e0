#include "app/toolbar.h"

#include "app/views.h"
#include "editing/formatting.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/flat_button.h"

namespace app {

namespace {

/// One toolbar button: its widget, label, command and the edge it is packed against.
struct ToolbarButton {
  std::string AppState::*widget;
  const char* label;
  const char* command;
  void (*action)(AppState&);
  const char* side;
};

// Pack order: the formatting buttons against the right edge, each left of
// the one before, then Menu and the gear against the left edge.
const ToolbarButton TOOLBAR_BUTTONS[] = {
    {&AppState::strickethrough_button, "S", "strickethrough_text", editing::strickethrough_text, "right"},
    {&AppState::heading3_button, "H3", "heading3_text", editing::heading3_text, "right"},
    {&AppState::heading2_button, "H2", "heading2_text", editing::heading2_text, "right"},
    {&AppState::heading_button, "H", "heading_text", editing::heading_text, "right"},
    {&AppState::underline_button, "U", "underline_text", editing::underline_text, "right"},
    {&AppState::italic_button, "I", "italicize_text", editing::italicize_text, "right"},
    {&AppState::bold_button, "B", "bold_text", editing::bold_text, "right"},
    {&AppState::menu_button, "Menu", "toggle_notes_list", toggle_notes_list, "left"},
    {&AppState::settings_menu_button, "\u2699\ufe0f", "toggle_settings", toggle_settings, "left"},
};

// Horizontal padding on each side of a toolbar button, in pixels.
constexpr int BUTTON_PADX = 5;

}  // namespace

void create_toolbar_buttons(AppState& state) {
  for (const ToolbarButton& button : TOOLBAR_BUTTONS) {
    auto action = button.action;
    std::string command = tk::create_command(state.interp, button.command, [&state, action](const auto&) { action(state); });
    widgets::FlatButtonSpec spec;
    spec.text = button.label;
    spec.command = tk::make_list({command});
    const std::string& path = state.*button.widget;
    widgets::create_flat_button(state.interp, path, spec);
    tk::call(state.interp, {"pack", path, "-side", button.side, "-padx", BUTTON_PADX});
  }
}

}  // namespace app
