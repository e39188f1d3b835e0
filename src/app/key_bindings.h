// The one binder: every key of the table of user actions (state/commands.h),
// bound where its row says.
#pragma once

#include <string>

#include "state/app_state.h"
#include "state/commands.h"

namespace app {

/// Returns the bind tag the keys of a place are bound on.
std::string bind_tag_of(const AppState& state, KeyPlace place);

/// Binds every key of every action in the table, and puts the main editor's keys tag into the editor's
/// bind tags. Once, after the main editor and its scroll bar exist; the commands the keys run may be
/// registered before or after. UI thread.
void bind_keys(AppState& state);

}  // namespace app
