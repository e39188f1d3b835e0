#include "themes/settings_view.h"

namespace themes {

void create_theme_buttons(app::AppState&) {}
void create_website_button(app::AppState&) {}
void open_site() {}

}  // namespace themes
