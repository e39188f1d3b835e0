// The nine toolbar buttons, as one table.
#pragma once

#include "app/app_state.h"

namespace app {

/// Creates, registers and packs the nine toolbar buttons in their table order.
void create_toolbar_buttons(AppState& state);

}  // namespace app
