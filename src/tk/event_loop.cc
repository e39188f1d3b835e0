#include "tk/event_loop.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <tcl.h>
#include <tk.h>

#include "tk/timer.h"

namespace tk {

void run_event_loop() { Tk_MainLoop(); }

void pump_events(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void drain_events() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
}

bool wait_for_event() { return Tcl_DoOneEvent(TCL_ALL_EVENTS) != 0; }

namespace {
void fd_ready(ClientData data, int) { run_guarded(*static_cast<std::function<void()>*>(data)); }

void idle_ready(ClientData data) {
  std::unique_ptr<std::function<void()>> action(static_cast<std::function<void()>*>(data));
  run_guarded(*action);
}
}  // namespace

// Tcl's notifier must never hold a descriptor that was closed: its select()
// would fail for every other descriptor too, and events would stop. The
// owner may close its descriptor first (a connection that ends), so the
// watch holds a duplicate of its own, closed only after the handler is gone.
FdWatch::FdWatch(int fd, std::function<void()> on_readable)
    : fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)),
      action_(std::make_unique<std::function<void()>>(std::move(on_readable))) {
  if (fd_ >= 0) Tcl_CreateFileHandler(fd_, TCL_READABLE, fd_ready, action_.get());
}

FdWatch::~FdWatch() {
  if (fd_ < 0) return;
  Tcl_DeleteFileHandler(fd_);
  ::close(fd_);
}

void when_idle(std::function<void()> action) {
  Tcl_DoWhenIdle(idle_ready, new std::function<void()>(std::move(action)));
}

}  // namespace tk
