// Deleting the line under the editor's insertion cursor.
#pragma once

#include "state/app_state.h"

namespace editing {

/// Deletes the cursor's line with its line break; prints the position and "Line Deleted".
void delete_line(app::AppState& state);

}  // namespace editing
