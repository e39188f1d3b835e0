// The settings view: the "Themes" label, the ten theme buttons and the
// "Themes Information" link.
#pragma once

#include <string>

#include "state/app_state.h"

namespace themes {

/// Fills the (already created) settings view with the "Themes" label and the ten theme buttons.
void create_theme_buttons(app::AppState& state);

/// Adds the "Themes Information" button below the theme buttons.
void create_website_button(app::AppState& state);

/// Opens the themes information page in the system's browser without waiting; silent on failure.
void open_site();

/// Returns the address of the themes information page.
std::string themes_page_url();

#ifndef _WIN32
/// Starts `program` (looked up on PATH) with `url` as its one argument, without a shell and
/// without waiting; a timer reaps it once it ends. Silent if it cannot be started.
void open_url_with(const std::string& program, const std::string& url);
#endif

}  // namespace themes
