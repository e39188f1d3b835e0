// The settings view: the "Themes" label, the ten theme buttons and the
// "Themes Information" link.
#pragma once

#include "app/app_state.h"

namespace themes {

/// Fills the (already created) settings view with the "Themes" label and the ten theme buttons.
void create_theme_buttons(app::AppState& state);

/// Adds the "Themes Information" button below the theme buttons.
void create_website_button(app::AppState& state);

/// Opens the themes information page in the system's browser without waiting; silent on failure.
void open_site();

}  // namespace themes
