/*
 * Collects pointers to the button path strings inside the given AppState, so the result must not
 * outlive that state.
 */
#include "app/app_state.h"

namespace app {

std::array<const std::string*, 9> toolbar_buttons_in_theme_order(const AppState& state) {
  return {&state.bold_button,     &state.italic_button,   &state.underline_button,
          &state.heading_button,  &state.heading2_button, &state.heading3_button,
          &state.strickethrough_button, &state.menu_button, &state.settings_menu_button};
}

}  // namespace app
