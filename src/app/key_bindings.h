// The one binder: every key of the table of user actions (state/commands.h),
// bound where its row says.
#pragma once

#include "state/app_state.h"

namespace app {

/// Binds every key of every action in the table, and puts the main editor's keys tag into the editor's
/// bind tags. Once, after the main editor and its scroll bar exist; the commands the keys run may be
/// registered before or after. UI thread.
void bind_keys(AppState& state);

}  // namespace app
