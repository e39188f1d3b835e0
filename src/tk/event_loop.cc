#include "tk/event_loop.h"

#include <chrono>
#include <thread>

#include <tcl.h>
#include <tk.h>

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

}  // namespace tk
