// The mini window: a small always-on-top scratch window that keeps nothing.
#pragma once

#include "state/app_state.h"

namespace mini {

/// Opens a new mini window and makes it the current one.
void open_mini(app::AppState& state);

}  // namespace mini
