#include "tk/event_loop.h"

#include <chrono>
#include <thread>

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

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int OwnedFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void OwnedFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Shared between the watch and a call in progress, so a handler that
// destroys its own watch runs to its end on a live closure.
struct FdWatch::Handler : std::enable_shared_from_this<Handler> {
  explicit Handler(std::function<void()> action) : action(std::move(action)) {}
  std::function<void()> action;
};

// Tcl calls only handlers still registered, and a watch unregisters before it lets go of its
// Handler: the Handler is alive here, and the pointer taken keeps it so through the call.
void FdWatch::dispatch(void* data, int) {
  std::shared_ptr<Handler> keep = static_cast<Handler*>(data)->shared_from_this();
  run_guarded(keep->action);
}

namespace {
void idle_ready(ClientData data) {
  std::unique_ptr<std::function<void()>> action(static_cast<std::function<void()>*>(data));
  run_guarded(*action);
}
}  // namespace

FdWatch::FdWatch(int fd, std::function<void()> on_readable)
    : fd_(fd), handler_(std::make_shared<Handler>(std::move(on_readable))) {
  if (fd_ >= 0) Tcl_CreateFileHandler(fd_, TCL_READABLE, dispatch, handler_.get());
}

FdWatch::FdWatch(OwnedFd fd, std::function<void()> on_readable) : FdWatch(fd.get(), std::move(on_readable)) {
  owned_ = std::move(fd);
}

FdWatch::~FdWatch() {
  if (fd_ >= 0) Tcl_DeleteFileHandler(fd_);
  owned_.reset();  // closed only once the notifier has let go of it
}

void when_idle(std::function<void()> action) {
  Tcl_DoWhenIdle(idle_ready, new std::function<void()>(std::move(action)));
}

}  // namespace tk
