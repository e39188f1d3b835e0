// The notes list by keyboard: Down, Up, Tab and Shift+Tab through the search field and the entries on
// show, Home and End to the first and last entry; the entry with the focus is scrolled into view and the
// focus ring goes around it.
#pragma once

#include <string>
#include <vector>

#include "state/app_state.h"

namespace storage {

/// Gives `widget`, the field or an entry, the focus as a key asked: an entry is scrolled into view, and
/// the ring goes around it.
void focus_in_list_by_key(app::AppState& state, const std::string& widget);

/// Registers the commands of the keys that move through the list (their keys are in the table of actions).
/// Once, at start-up. UI thread.
void register_notes_list_keys(app::AppState& state);

}  // namespace storage
