// The nine toolbar buttons, as one table.
#pragma once

#include <string_view>

#include "state/app_state.h"
#include "themes/theme_table.h"

namespace app {

/// What a format button does: toggles the kind on the selection and, when that changed anything,
/// arms the save.
void toggle_format(AppState& state, std::string_view format_kind);

/// Creates, registers and packs the nine toolbar buttons in their table order, in `colors`.
void create_toolbar_buttons(AppState& state, const themes::Palette& colors);

}  // namespace app
