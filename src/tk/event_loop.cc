#include "tk/event_loop.h"

#include <chrono>
#include <thread>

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

FdWatch::FdWatch(int fd, std::function<void()> on_readable)
    : fd_(fd), action_(std::make_unique<std::function<void()>>(std::move(on_readable))) {
  Tcl_CreateFileHandler(fd_, TCL_READABLE, fd_ready, action_.get());
}

FdWatch::~FdWatch() { Tcl_DeleteFileHandler(fd_); }

void when_idle(std::function<void()> action) {
  Tcl_DoWhenIdle(idle_ready, new std::function<void()>(std::move(action)));
}

}  // namespace tk
