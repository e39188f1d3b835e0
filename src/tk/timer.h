// One-shot timers that can be cancelled, behind a seam so tests run on fake time.
#pragma once

#include <cstdint>
#include <functional>

namespace tk {

/// Identifies one started timer; 0 is never a timer.
using TimerId = std::uint64_t;

/// Where time and one-shot timers come from: Tk's event loop, or a test's fake clock.
struct Timers {
  virtual ~Timers() = default;
  /// Starts a timer that runs `action` once after `delay_ms`; returns its id.
  virtual TimerId start(int delay_ms, std::function<void()> action) = 0;
  /// Cancels a pending timer; returns false if it already ran or was cancelled.
  virtual bool cancel(TimerId id) = 0;
  /// Returns true while the timer has neither run nor been cancelled.
  virtual bool pending(TimerId id) = 0;
  /// Returns a monotonic time in milliseconds.
  virtual std::int64_t now_ms() = 0;
};

/// Returns the timers of Tk's event loop. An exception escaping an action is reported
/// as an internal error (see report_internal_error), never left to std::terminate.
Timers& tk_timers();

/// Starts a timer on Tk's event loop (tk_timers().start).
TimerId start_timer(int delay_ms, std::function<void()> action);

/// Cancels a timer on Tk's event loop (tk_timers().cancel).
bool cancel_timer(TimerId id);

/// Returns true while a timer on Tk's event loop is pending (tk_timers().pending).
bool timer_pending(TimerId id);

/// Runs `action` and reports an exception escaping it as an internal error; the barrier
/// that every timer and file handler action runs behind.
void run_guarded(const std::function<void()>& action);

}  // namespace tk
