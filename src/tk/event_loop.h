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

/// A descriptor owned by whoever holds this: closed when it goes, unless released first.
class OwnedFd {
 public:
  /// Owns nothing.
  OwnedFd() = default;
  /// Takes ownership of `fd` (a negative value owns nothing).
  explicit OwnedFd(int fd) : fd_(fd) {}
  /// Closes the descriptor.
  ~OwnedFd() { reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  /// The descriptor, or -1.
  int get() const { return fd_; }
  /// Gives the descriptor up without closing it; the caller owns it from now on.
  int release();
  /// Closes the descriptor now.
  void reset();

 private:
  int fd_ = -1;
};

/// Calls `on_readable` from the event loop whenever a descriptor can be read, for as long as it lives.
///
/// Who closes the descriptor: Tcl's notifier must never hold a closed descriptor (its select()
/// would fail for every other descriptor too, and the loop would spin or stop), so a watched
/// descriptor is closed only after its watch is gone.
///  - A watch made from an OwnedFd owns it: destroying the watch takes the descriptor off the
///    event loop and then closes it. This is the way to close a watched descriptor whose life
///    is the watch's (a connection): end it by destroying its watch.
///  - A watch made from a plain int borrows it: another object owns the descriptor (a writer's
///    wake pipe, an inotify watch) and must destroy the watch before it closes the descriptor.
/// One watch per descriptor at a time.
///
/// The handler may destroy its own watch (a watched thing that has ended): what it captured stays
/// alive until it returns, and it is never called again. An owned descriptor is closed at once
/// then, so the handler must not use it after that.
class FdWatch {
 public:
  /// Watches `fd` without owning it; see above.
  FdWatch(int fd, std::function<void()> on_readable);
  /// Watches `fd` and owns it; see above.
  FdWatch(OwnedFd fd, std::function<void()> on_readable);
  /// Stops watching, then closes the descriptor if the watch owns it.
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

  /// The watched descriptor.
  int fd() const { return fd_; }

 private:
  struct Handler;
  /// Tcl's file handler: runs the Handler's action.
  static void dispatch(void* handler, int mask);

  int fd_;
  OwnedFd owned_;  // the same descriptor when the watch owns it
  std::shared_ptr<Handler> handler_;
};

/// Runs `action` once from the event loop when it has nothing else to do.
void when_idle(std::function<void()> action);

}  // namespace tk
