#include "themes/stored_theme.h"

#include "themes/theme_table.h"

namespace themes {

void save_theme(app::AppState&, const std::string&) {}
std::optional<std::string> load_theme(app::AppState&) { return std::string(DEFAULT_THEME); }
void apply_saved_theme(app::AppState&) {}

}  // namespace themes
