#include "editing/delete_line.h"

namespace editing {

void delete_line(app::AppState&) {}

}  // namespace editing
