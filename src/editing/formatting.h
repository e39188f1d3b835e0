// Toggling a format kind on the editor's selection, and the seven toolbar commands.
#pragma once

#include <string_view>

#include "state/app_state.h"

namespace editing {

/// Toggles `format_type` on the main editor's selection; prints "No text selected" or a failure.
void apply_format_to_selection(app::AppState& state, std::string_view format_type);

/// Toggles bold on the selection (the "B" button).
void bold_text(app::AppState& state);
/// Toggles italic on the selection (the "I" button).
void italicize_text(app::AppState& state);
/// Toggles underline on the selection (the "U" button).
void underline_text(app::AppState& state);
/// Toggles strike-through on the selection (the "S" button).
void strickethrough_text(app::AppState& state);
/// Toggles the large heading on the selection (the "H" button).
void heading_text(app::AppState& state);
/// Toggles the medium heading on the selection (the "H2" button).
void heading2_text(app::AppState& state);
/// Toggles the small heading on the selection (the "H3" button).
void heading3_text(app::AppState& state);

}  // namespace editing
