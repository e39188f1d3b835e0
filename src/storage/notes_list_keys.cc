#include "storage/notes_list_keys.h"

#include <optional>
#include <stdexcept>

#include "state/commands.h"
#include "storage/notes_list.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/scroll_frame.h"

namespace storage {

namespace {

/// Returns the one widget argument of a key's command.
const std::string& widget_argument(const std::vector<std::string>& args, const char* command) {
  if (args.size() != 1) throw std::invalid_argument(std::string("usage: ") + command + " widget");
  return args[0];
}

/// Moves the focus `step` places along the list from `from`: from the field to the first entry and back,
/// from an entry to its neighbour; it stops at either end.
void step_through_list(app::AppState& state, const std::string& from, int step) {
  if (!state.notes_search) return;
  NotesSearch& search = *state.notes_search;
  std::string field = search_field_path(state);
  bool field_made = tk::call(state.interp, {"winfo", "exists", field}) == "1";
  std::optional<std::size_t> index = search.shown_index_of(from);
  std::string next;
  if (!index) {
    // The field, or a widget that is none of the list's: the first place after the field.
    if (step > 0 && search.shown_count() > 0) next = search.reveal(0);
    else if (field_made) next = field;
  } else if (step < 0 && *index == 0) {
    if (field_made) next = field;
  } else if (step < 0) {
    next = search.reveal(*index - 1);
  } else if (*index + 1 < search.shown_count()) {
    next = search.reveal(*index + 1);
  }
  if (!next.empty() && next != from) focus_in_list_by_key(state, next);
}

/// Moves the focus to the first or the last entry on show; false in the search field, where Home and End
/// move the cursor in the typed text.
bool go_to_end(app::AppState& state, const std::string& from, bool last) {
  if (from == search_field_path(state) || !state.notes_search) return false;
  NotesSearch& search = *state.notes_search;
  if (search.shown_count() > 0) focus_in_list_by_key(state, search.reveal(last ? search.shown_count() - 1 : 0));
  return true;
}

}  // namespace

void focus_in_list_by_key(app::AppState& state, const std::string& widget) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  bool entry = widget != search_field_path(state);
  if (entry && state.notes_search) {
    if (std::optional<std::size_t> index = state.notes_search->shown_index_of(widget))
      state.notes_search->reveal(*index);
  }
  tk::call(state.interp, {"focus", widget});
  // An entry's ring is drawn in the list's canvas, which hides what of it is scrolled out of view.
  if (state.focus_ring) state.focus_ring->keyboard_moved_focus(widget, entry ? frame.canvas : state.window.top);
}

void register_notes_list_keys(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  tk::create_command(interp, app::NOTES_LIST_NEXT_COMMAND, [&state](const std::vector<std::string>& args) {
    step_through_list(state, widget_argument(args, app::NOTES_LIST_NEXT_COMMAND), 1);
  });
  tk::create_command(interp, app::NOTES_LIST_PREVIOUS_COMMAND, [&state](const std::vector<std::string>& args) {
    step_through_list(state, widget_argument(args, app::NOTES_LIST_PREVIOUS_COMMAND), -1);
  });
  tk::create_decider_command(interp, app::NOTES_LIST_FIRST_COMMAND, [&state](const std::vector<std::string>& args) {
    return go_to_end(state, widget_argument(args, app::NOTES_LIST_FIRST_COMMAND), /*last=*/false);
  });
  tk::create_decider_command(interp, app::NOTES_LIST_LAST_COMMAND, [&state](const std::vector<std::string>& args) {
    return go_to_end(state, widget_argument(args, app::NOTES_LIST_LAST_COMMAND), /*last=*/true);
  });
}

}  // namespace storage
