// The program's life beyond its windows: one program per data directory,
// signals that ask it to end, and the end of the display at logout. None of
// them may lose what the user typed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "state/app_state.h"
#include "core/signal_pipe.h"
#include "core/single_instance.h"
#include "tk/event_loop.h"

namespace app {

/// What keeps the program reachable and safe while it runs: the data directory's lock and raise
/// channel (whose server holds the watches of its descriptors), the signal pipe, and its watch.
struct Lifecycle {
  core::InstanceClaim claim;
  std::optional<tk::TimerId> stale_timer;  // drops a half-sent request once its deadline passes
  std::optional<tk::TimerId> claim_timer;  // the next look at whether the lock file was replaced
  std::unique_ptr<core::SignalPipe> signals;
  std::unique_ptr<tk::FdWatch> signal_watch;  // borrows the pipe's descriptor: goes first, being declared after
};

/// How long a second start waits for the running program to answer, in milliseconds.
inline constexpr int RAISE_TIMEOUT_MS = 1000;

/// How often the running program looks whether its lock file was replaced, in milliseconds.
inline constexpr int CLAIM_CHECK_MS = 1000;

/// Brings the main window to the front: deiconified, raised and given the keyboard focus.
void raise_main_window(AppState& state);

/// Answers "raise" requests from later starts for as long as `life` lives, and keeps the data
/// directory claimed meanwhile: once every CLAIM_CHECK_MS it looks whether the lock file was
/// replaced (the directory deleted and restored from a backup), and then takes the new one and opens
/// the raise channel again, so a later start still finds this program. A new lock file that cannot
/// be taken is reported in one line, and the program runs on.
void serve_raise_requests(AppState& state, Lifecycle& life);

/// Saves pending work and closes the main window when SIGTERM, SIGHUP or SIGINT arrives.
void end_on_signals(AppState& state, Lifecycle& life);

/// Writes pending work straight from the editor when the display goes away (logout).
void save_when_display_lost(AppState& state);

}  // namespace app
