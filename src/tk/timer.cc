#include "tk/timer.h"

#include <unordered_map>
#include <utility>

#include <tcl.h>

namespace tk {

namespace {

struct Pending {
  Tcl_TimerToken token;
  std::function<void()> action;
};

std::unordered_map<TimerId, Pending>& pending() {
  static std::unordered_map<TimerId, Pending> timers;
  return timers;
}

void fire(ClientData data) {
  TimerId id = reinterpret_cast<TimerId>(data);
  auto found = pending().find(id);
  if (found == pending().end()) return;
  std::function<void()> action = std::move(found->second.action);
  pending().erase(found);
  action();
}

}  // namespace

TimerId start_timer(int delay_ms, std::function<void()> action) {
  static TimerId next = 0;
  TimerId id = ++next;
  Tcl_TimerToken token = Tcl_CreateTimerHandler(delay_ms, fire, reinterpret_cast<ClientData>(id));
  pending().emplace(id, Pending{token, std::move(action)});
  return id;
}

bool cancel_timer(TimerId id) {
  auto found = pending().find(id);
  if (found == pending().end()) return false;
  Tcl_DeleteTimerHandler(found->second.token);
  pending().erase(found);
  return true;
}

bool timer_pending(TimerId id) { return pending().count(id) != 0; }

}  // namespace tk
