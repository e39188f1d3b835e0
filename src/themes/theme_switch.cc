#include "themes/theme_switch.h"

namespace themes {

void apply_theme(app::AppState&, const Theme&) {}

void color_change_Pennywren(app::AppState&) {}
void color_change_dark(app::AppState&) {}
void color_change_light(app::AppState&) {}
void color_change_earth(app::AppState&) {}
void color_change_orange(app::AppState&) {}
void color_change_green(app::AppState&) {}
void color_change_pink(app::AppState&) {}
void color_change_earthy(app::AppState&) {}
void color_change_velvet(app::AppState&) {}
void color_change_menlon(app::AppState&) {}

}  // namespace themes
