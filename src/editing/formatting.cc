#include "editing/formatting.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/format_kinds.h"
#include "core/note_file.h"
#include "editing/undo.h"
#include "state/zoom.h"

namespace editing {

namespace {

/// Returns the style a toolbar command gives a tag of this kind; the size is left to Tk when it is 0. The
/// font is the zoom's named font of that description, so the tag follows the zoom.
widgets::TagStyle apply_style(app::AppState& state, const core::FormatKind& kind) {
  widgets::TagStyle style;
  if (!kind.apply_spec.family.empty()) {
    const core::FontSpec& font = kind.apply_spec;
    style.font = {"-family", std::string(font.family), "-weight", std::string(font.weight),
                  "-slant", std::string(font.slant)};
    if (font.size != 0) {
      style.font.emplace_back("-size");
      style.font.push_back(std::to_string(font.size));
    }
    if (state.zoom) style.font = {state.zoom->font_for(style.font)};
  }
  style.underline = kind.decoration == "-underline";
  style.overstrike = kind.decoration == "-overstrike";
  return style;
}

/// Removes the tag from the selection and notes that the formatting changed.
void remove_from_selection(app::AppState& state, const std::string& tag, const widgets::TextSpan& selection) {
  touch_format_tag(state, tag);
  widgets::editor_remove_tag(state.editor, tag, selection);
  state.changes.format_changed();
}

/// Runs the toggle once the selection is known; Tk failures escape as exceptions.
void toggle_kind(app::AppState& state, const core::FormatKind& kind, const widgets::TextSpan& selection) {
  // Only the tags on the first selected character decide what happens.
  std::vector<std::string> tags_at_start = widgets::editor_tags_at(state.editor, selection.first);

  if (kind.heading) {
    for (const std::string& tag : tags_at_start) {
      const core::FormatKind* tag_kind = core::kind_of_tag(tag);
      if (tag_kind != nullptr && tag_kind->heading) remove_from_selection(state, tag, selection);
    }
  }

  bool format_already_applied = false;
  for (const std::string& tag : tags_at_start) {
    if (!core::is_tag_of_kind(tag, kind)) continue;
    remove_from_selection(state, tag, selection);
    format_already_applied = true;
  }
  if (format_already_applied) return;

  std::string tag = core::format_tag_name(std::string(kind.name), selection.first, selection.second);
  touch_format_tag(state, tag);
  widgets::editor_style_tag(state.editor, tag, apply_style(state, kind));
  widgets::editor_add_tag(state.editor, tag, {selection});
  state.changes.format_changed();
}

}  // namespace

void apply_format_to_selection(app::AppState& state, std::string_view format_type) {
  std::optional<widgets::TextSpan> selection;
  try {
    selection = widgets::editor_selection(state.editor);
  } catch (const std::exception&) {
    // Any failure to read the selection counts as none.
  }
  if (!selection) {
    core::print(core::NO_SELECTION);
    return;
  }
  try {
    const core::FormatKind* kind = core::find_kind(format_type);
    if (kind == nullptr) throw std::invalid_argument("unknown format type \"" + std::string(format_type) + "\"");
    // Everything one toggle does is undone in one step.
    FormatStepScope undo_step(state);
    toggle_kind(state, *kind, *selection);
  } catch (const std::exception& error) {
    core::print(core::FORMAT_FAILED, error.what());
  }
}

void bold_text(app::AppState& state) { apply_format_to_selection(state, "bold"); }
void italicize_text(app::AppState& state) { apply_format_to_selection(state, "italic"); }
void underline_text(app::AppState& state) { apply_format_to_selection(state, "underline"); }
void strickethrough_text(app::AppState& state) { apply_format_to_selection(state, "overstrike"); }
void heading_text(app::AppState& state) { apply_format_to_selection(state, "heading"); }
void heading2_text(app::AppState& state) { apply_format_to_selection(state, "heading2"); }
void heading3_text(app::AppState& state) { apply_format_to_selection(state, "heading3"); }

}  // namespace editing
