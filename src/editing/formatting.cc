#include "editing/formatting.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/console.h"
#include "editing/format_kinds.h"
#include "storage/note_file.h"
#include "tk/call.h"

namespace editing {

namespace {

/// The selection's bounds in the main editor.
struct Selection {
  std::string start;
  std::string end;
};

/// Reads the selection's bounds; returns false if there is none (any failure counts as none).
bool read_selection(app::AppState& state, Selection* selection) {
  try {
    selection->start = tk::call(state.interp, {state.textbox, "index", "sel.first"});
    selection->end = tk::call(state.interp, {state.textbox, "index", "sel.last"});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

/// Returns a Tk font description list for the font; the size is left to Tk when it is 0.
Tcl_Obj* font_description(const FontSpec& font) {
  std::vector<std::string> words = {"-family", std::string(font.family), "-weight", std::string(font.weight),
                                    "-slant", std::string(font.slant)};
  if (font.size != 0) {
    words.emplace_back("-size");
    words.push_back(std::to_string(font.size));
  }
  return tk::make_list(words);
}

/// Gives the tag the style a toolbar command applies for this kind, replacing its old one.
void give_apply_style(app::AppState& state, const FormatKind& kind, const std::string& tag) {
  if (!kind.apply_spec.family.empty())
    tk::call(state.interp, {state.textbox, "tag", "configure", tag, "-font", font_description(kind.apply_spec)});
  if (!kind.decoration.empty()) tk::call(state.interp, {state.textbox, "tag", "configure", tag, kind.decoration, 1});
}

/// Removes the tag from the selection and notes that the formatting changed.
void remove_from_selection(app::AppState& state, const std::string& tag, const Selection& selection) {
  tk::call(state.interp, {state.textbox, "tag", "remove", tag, selection.start, selection.end});
  state.unsaved_format_change = true;
}

/// Runs the toggle once the selection is known; throws on a Tk failure.
void toggle_kind(app::AppState& state, std::string_view format_type, const Selection& selection) {
  const FormatKind* kind = find_kind(format_type);
  if (kind == nullptr) throw std::invalid_argument("unknown format type \"" + std::string(format_type) + "\"");

  // Only the tags on the first selected character decide what happens.
  std::vector<std::string> tags_at_start = tk::call_list(state.interp, {state.textbox, "tag", "names", selection.start});

  if (kind->heading) {
    for (const std::string& tag : tags_at_start) {
      const FormatKind* tag_kind = kind_of_tag(tag);
      if (tag_kind != nullptr && tag_kind->heading) remove_from_selection(state, tag, selection);
    }
  }

  bool format_already_applied = false;
  for (const std::string& tag : tags_at_start) {
    if (!std::string_view(tag).starts_with(kind->prefix)) continue;
    remove_from_selection(state, tag, selection);
    format_already_applied = true;
  }
  if (format_already_applied) return;

  std::string tag = storage::format_tag_name(std::string(kind->name), selection.start, selection.end);
  give_apply_style(state, *kind, tag);
  tk::call(state.interp, {state.textbox, "tag", "add", tag, selection.start, selection.end});
  state.unsaved_format_change = true;
}

}  // namespace

void apply_format_to_selection(app::AppState& state, std::string_view format_type) {
  Selection selection;
  if (!read_selection(state, &selection)) {
    console::print_line("No text selected");
    return;
  }
  try {
    toggle_kind(state, format_type, selection);
  } catch (const std::exception& error) {
    console::print_line(std::string("Formatting error: ") + error.what());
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
