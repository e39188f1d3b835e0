#include "editing/formatting.h"

namespace editing {

void apply_format_to_selection(app::AppState&, std::string_view) {}

void bold_text(app::AppState& state) { apply_format_to_selection(state, "bold"); }
void italicize_text(app::AppState& state) { apply_format_to_selection(state, "italic"); }
void underline_text(app::AppState& state) { apply_format_to_selection(state, "underline"); }
void strickethrough_text(app::AppState& state) { apply_format_to_selection(state, "overstrike"); }
void heading_text(app::AppState& state) { apply_format_to_selection(state, "heading"); }
void heading2_text(app::AppState& state) { apply_format_to_selection(state, "heading2"); }
void heading3_text(app::AppState& state) { apply_format_to_selection(state, "heading3"); }

}  // namespace editing
