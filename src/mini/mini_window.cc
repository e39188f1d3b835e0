#include "mini/mini_window.h"

namespace mini {

void open_mini(app::AppState&) {}

}  // namespace mini
