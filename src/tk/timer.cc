/*
 * Runs one-shot timers from Tcl's notifier, with a map from id to action as the record of what is
 * still due. Starting a timer adds an entry, and firing or cancelling removes it, so an id is
 * pending exactly while the map holds it. Tcl is handed the id, not a pointer into the map.
 */
#include "tk/timer.h"

#include <chrono>
#include <exception>
#include <unordered_map>
#include <utility>

#include <tcl.h>

#include "tk/interp.h"

namespace tk {

namespace {

struct Pending {
  Tcl_TimerToken token;
  std::function<void()> action;
};

struct TkTimers : Timers {
  std::unordered_map<TimerId, Pending> pending_timers;
  TimerId next = 0;

  static void fire(ClientData data) {
    auto& self = static_cast<TkTimers&>(tk_timers());
    TimerId id = reinterpret_cast<TimerId>(data);
    auto found = self.pending_timers.find(id);
    if (found == self.pending_timers.end()) return;
    // Moved out and erased before the call, because the action may start or cancel timers and so
    // change the map. Inside its own action a timer is no longer pending, and cancelling it
    // returns false.
    std::function<void()> action = std::move(found->second.action);
    self.pending_timers.erase(found);
    run_guarded(action);
  }

  TimerId start(int delay_ms, std::function<void()> action) override {
    // Counting up before use makes the first id 1, which keeps 0 free.
    TimerId id = ++next;
    Tcl_TimerToken token = Tcl_CreateTimerHandler(delay_ms, fire, reinterpret_cast<ClientData>(id));
    // Adding the entry after the handler is created is soon enough even for a delay of 0: Tcl
    // fires timers only from the event loop.
    pending_timers.emplace(id, Pending{token, std::move(action)});
    return id;
  }

  bool cancel(TimerId id) override {
    auto found = pending_timers.find(id);
    if (found == pending_timers.end()) return false;
    Tcl_DeleteTimerHandler(found->second.token);
    pending_timers.erase(found);
    return true;
  }

  bool pending(TimerId id) override { return pending_timers.count(id) != 0; }

  std::int64_t now_ms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

Timers& tk_timers() {
  static TkTimers timers;
  return timers;
}

TimerId start_timer(int delay_ms, std::function<void()> action) {
  return tk_timers().start(delay_ms, std::move(action));
}

bool cancel_timer(TimerId id) { return tk_timers().cancel(id); }

bool timer_pending(TimerId id) { return tk_timers().pending(id); }

void run_guarded(const std::function<void()>& action) {
  // An action runs straight from Tcl's notifier, with no Tcl command around
  // it to turn an exception into an error; letting one escape would end the
  // program with std::terminate and lose the unsaved note.
  try {
    action();
  } catch (const std::exception& error) {
    report_internal_error(error.what());
  } catch (...) {
    report_internal_error("unknown exception");
  }
}

}  // namespace tk
