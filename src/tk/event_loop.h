// The event loop, and file descriptors watched by it.
#pragma once

#include <functional>
#include <memory>

namespace tk {

/// Runs the event loop until the last main window is closed.
void run_event_loop();

/// Handles events for about `ms` milliseconds, then returns (used by tests and benchmarks).
void pump_events(int ms);

/// Handles every event that is ready now, idle tasks included, then returns.
void drain_events();

/// Handles one event, waiting for it; returns false if there was none to wait for.
bool wait_for_event();

/// Calls `on_readable` from the event loop whenever `fd` can be read, for as long as it lives.
class FdWatch {
 public:
  FdWatch(int fd, std::function<void()> on_readable);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

 private:
  int fd_;
  std::unique_ptr<std::function<void()>> action_;
};

/// Runs `action` once from the event loop when it has nothing else to do.
void when_idle(std::function<void()> action);

}  // namespace tk
