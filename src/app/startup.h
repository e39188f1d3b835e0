// Start-up: builds the main window and every long-lived widget, then
// restores the theme and the note.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "state/app_state.h"
#include "app/version.h"
#include "core/data_dir.h"
#include "core/env.h"

namespace app {

/// Start-up cannot go on (the data directory); what() is one line for the user.
struct StartupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Runs every start-up step up to (not including) the event loop, in the data directory that
/// `paths` name, made ready beforehand. Every file access and the wall clock go through `env`, which
/// must outlive `state`.
void start_app(AppState& state, Tcl_Interp* interp, core::Env& env, const core::DataPaths& paths);

/// Makes the data directory ready, then runs start_app as above.
/// `data_dir` overrides the platform's data directory (tests). Throws StartupError.
void start_app(AppState& state, Tcl_Interp* interp, core::Env& env,
               const std::optional<std::string>& data_dir = std::nullopt);

/// Sets the main window always-on-top, raises it, and clears always-on-top again.
void bring_to_front_non_topmost(AppState& state);

/// Closing the main window: runs a pending save, then destroys the window.
void close_main_window(AppState& state);

/// Runs the program: start-up, then the event loop until the main window closes. Returns the exit status.
int run_pennywren(int argc, char** argv);

}  // namespace app
