// The nine toolbar buttons, as one table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/app_state.h"
#include "themes/theme_table.h"

namespace app {

/// What a format button does: toggles the kind on the selection and, when that changed anything,
/// arms the save.
void toggle_format(AppState& state, std::string_view format_kind);

/// Returns the nine toolbar buttons as they stand on screen, left to right: Menu, gear, B, I, U, H, H2, H3, S.
std::vector<std::string> toolbar_buttons_on_screen(const AppState& state);

/// Creates, registers and packs the nine toolbar buttons in their table order, in `colors`.
void create_toolbar_buttons(AppState& state, const themes::Palette& colors);

}  // namespace app
