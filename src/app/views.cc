#include "app/views.h"

namespace app {

void set_current_view(AppState&, const std::string&) {}
void toggle_settings(AppState&) {}
void toggle_notes_list(AppState&) {}

}  // namespace app
