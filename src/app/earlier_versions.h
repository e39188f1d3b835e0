// The "Earlier versions" window: the note's snapshots newest first, a
// read-only preview of the chosen one with its formatting, and a button that
// puts it back into the editor (keeping the version it replaces).
#pragma once

#include <cstdint>
#include <functional>

#include "state/app_state.h"
#include "state/commands.h"

namespace app {

// OPEN_EARLIER_VERSIONS_COMMAND (state/commands.h) opens the window, or raises it when it is open
// (Control+H, the context menu).

/// The window's path.
inline constexpr const char* EARLIER_VERSIONS_WINDOW = ".earlier_versions";
/// The listbox with one row per snapshot, newest first.
inline constexpr const char* EARLIER_VERSIONS_ROWS = ".earlier_versions.rows_frame.rows";
/// The read-only text widget that shows the chosen version.
inline constexpr const char* EARLIER_VERSIONS_PREVIEW = ".earlier_versions.preview_frame.preview";
/// The "Restore this version" button.
inline constexpr const char* EARLIER_VERSIONS_RESTORE = ".earlier_versions.buttons.restore";
/// The line shown instead of the rows when there is nothing to list.
inline constexpr const char* EARLIER_VERSIONS_EMPTY = ".earlier_versions.empty";

/// Seconds since the epoch, for the rows' labels and the snapshot a restore takes.
using WallClock = std::function<std::int64_t()>;

/// Returns the system's wall clock in seconds.
std::int64_t wall_clock_s();

/// Registers OPEN_EARLIER_VERSIONS_COMMAND and the window's own commands; registering again replaces
/// them (a test's fixed clock). The binder binds the action's keys.
void register_earlier_versions(AppState& state, WallClock now = wall_clock_s);

}  // namespace app
