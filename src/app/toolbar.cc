#include "app/toolbar.h"

#include "app/views.h"
#include "core/format_kinds.h"
#include "editing/formatting.h"
#include "state/commands.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/flat_button.h"
#include "widgets/tooltip.h"

namespace app {

namespace {

/// One toolbar button: its widget, label, the Tcl command it runs (its action's in the table of
/// actions) and what that command does, and the edge it is packed against. A format button names its
/// kind; the others their view toggle.
struct ToolbarButton {
  std::string MainWindow::*widget;
  const char* label;
  const char* command;
  std::string_view format_kind;     // the kind a format button toggles, "" for the view buttons
  void (*toggle_view)(AppState&);   // the view toggle of Menu and the gear, nullptr for format buttons
  const char* side;
};

// Pack order: the formatting buttons against the right edge, each left of
// the one before, then Menu and the gear against the left edge.
const ToolbarButton TOOLBAR_BUTTONS[] = {
    {&MainWindow::strickethrough_button, "S", STRIKETHROUGH_COMMAND, "overstrike", nullptr, "right"},
    {&MainWindow::heading3_button, "H3", HEADING3_COMMAND, "heading3", nullptr, "right"},
    {&MainWindow::heading2_button, "H2", HEADING2_COMMAND, "heading2", nullptr, "right"},
    {&MainWindow::heading_button, "H", HEADING_COMMAND, "heading", nullptr, "right"},
    {&MainWindow::underline_button, "U", UNDERLINE_COMMAND, "underline", nullptr, "right"},
    {&MainWindow::italic_button, "I", ITALIC_COMMAND, "italic", nullptr, "right"},
    {&MainWindow::bold_button, "B", BOLD_COMMAND, "bold", nullptr, "right"},
    {&MainWindow::menu_button, "Menu", NOTES_LIST_COMMAND, "", toggle_notes_list, "left"},
    {&MainWindow::settings_menu_button, "\u2699\ufe0f", SETTINGS_COMMAND, "", toggle_settings, "left"},
};

// The window the toolbar's tooltips show in.
constexpr const char* TOOLTIP_WINDOW = ".pw_tooltip";
// Horizontal padding on each side of a toolbar button, in pixels at scale 1.
constexpr int BUTTON_PADX = 5;

}  // namespace

void toggle_format(AppState& state, std::string_view format_kind) {
  std::uint64_t before = state.changes.format_changes();
  editing::apply_format_to_selection(state, format_kind);
  // A format change is saved like typed text, without waiting for a key.
  if (state.changes.format_changes() != before) storage::note_changed(state);
}

std::vector<std::string> toolbar_buttons_on_screen(const AppState& state) {
  // Those packed against the left edge stand in table order; those against the right edge, each left of
  // the one before, in the table's reverse order after them.
  std::vector<std::string> left;
  std::vector<std::string> right;
  for (const ToolbarButton& button : TOOLBAR_BUTTONS) {
    if (std::string_view(button.side) == "left")
      left.push_back(state.window.*button.widget);
    else
      right.insert(right.begin(), state.window.*button.widget);
  }
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

void create_toolbar_buttons(AppState& state, const themes::Palette& colors) {
  state.tooltips = std::make_unique<widgets::Tooltips>(state.interp, *state.timers, TOOLTIP_WINDOW);
  state.tooltips->set_colors(colors.tooltip_bg, colors.tooltip_fg);
  for (const ToolbarButton& button : TOOLBAR_BUTTONS) {
    tk::create_command(state.interp, button.command, [&state, &button](const auto&) {
      if (button.toggle_view != nullptr)
        button.toggle_view(state);
      else
        toggle_format(state, button.format_kind);
    });
    widgets::FlatButtonSpec spec = scaled_button_spec(state.scale);  // 30 px wide at scale 1, or the label's width
    spec.text = button.label;
    spec.command = {button.command};
    spec.text_color = std::string(colors.button_fg);
    spec.hover_color = std::string(colors.button_hover);
    spec.exact_width = true;
    const std::string& path = state.window.*button.widget;
    widgets::create_flat_button(state.interp, path, spec);
    tk::call(state.interp, {"pack", path, "-side", button.side, "-padx", state.scale.px(BUTTON_PADX)});
    if (const Action* action = action_running(button.command)) state.tooltips->attach(path, tooltip_text(*action));
  }
}

}  // namespace app
