// The event loop.
#pragma once

namespace tk {

/// Runs the event loop until the last main window is closed.
void run_event_loop();

/// Handles events for about `ms` milliseconds, then returns (used by tests and benchmarks).
void pump_events(int ms);

/// Handles every event that is ready now, idle tasks included, then returns.
void drain_events();

}  // namespace tk
