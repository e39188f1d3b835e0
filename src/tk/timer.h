// One-shot timers that can be cancelled.
#pragma once

#include <cstdint>
#include <functional>

namespace tk {

/// Identifies one started timer; 0 is never a timer.
using TimerId = std::uint64_t;

/// Starts a timer that runs `action` once after `delay_ms`; returns its id.
TimerId start_timer(int delay_ms, std::function<void()> action);

/// Cancels a pending timer; returns false if it already ran or was cancelled.
bool cancel_timer(TimerId id);

/// Returns true while the timer has neither run nor been cancelled.
bool timer_pending(TimerId id);

}  // namespace tk
