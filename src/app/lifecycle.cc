#include "app/lifecycle.h"

#include <algorithm>
#include <functional>

#include "app/startup.h"
#include "core/console.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/interp.h"

namespace app {

void raise_main_window(AppState& state) {
  try {
    tk::call(state.interp, {"wm", "deiconify", state.window.top});
    tk::call(state.interp, {"raise", state.window.top});
    tk::call(state.interp, {"focus", "-force", state.views.current == "textbox" ? state.window.textbox : state.window.top});
  } catch (const tk::TclError&) {
    // The window is on its way out: nothing to bring forward.
  }
}

namespace {

/// One of the raise channel's descriptors on the event loop; it owns the descriptor.
struct RaiseWatch : core::DescriptorWatch {
  RaiseWatch(int fd, std::function<void()> on_readable) : watch(tk::OwnedFd(fd), std::move(on_readable)) {}
  tk::FdWatch watch;
};

/// A request that stalls half-way is dropped at its deadline, not when the next one comes.
void time_stale_requests(AppState& state, Lifecycle& life) {
  core::InstanceServer* server = life.claim.server.get();
  if (life.stale_timer) state.timers->cancel(*life.stale_timer);
  life.stale_timer.reset();
  std::int64_t deadline = server->next_deadline_ms();
  if (deadline < 0) return;
  int delay = static_cast<int>(std::max<std::int64_t>(1, deadline - state.timers->now_ms()));
  life.stale_timer = state.timers->start(delay, [&state, &life, server] {
    life.stale_timer.reset();
    server->drop_stale(state.timers->now_ms());
    time_stale_requests(state, life);
  });
}

}  // namespace

namespace {

void watch_raise_channel(AppState& state, Lifecycle& life) {
  core::InstanceServer* server = life.claim.server.get();
  if (server == nullptr) return;
  // A connection ends by the server destroying its watch, often from inside that watch's handler.
  server->watch_with([&state, &life, server](int fd) {
    return std::make_unique<RaiseWatch>(fd, [&state, &life, server, fd] {
      int raises = server->handle_readable(fd, state.timers->now_ms());
      time_stale_requests(state, life);
      if (raises > 0) raise_main_window(state);
    });
  });
}

void keep_claim(AppState& state, Lifecycle& life) {
  life.claim_timer = state.timers->start(CLAIM_CHECK_MS, [&state, &life] {
    life.claim_timer.reset();
    core::Renewal renewal = core::renew_claim(life.claim);
    if (renewal.server_replaced) {
      // The stale-request timer belonged to the server that went.
      if (life.stale_timer) state.timers->cancel(*life.stale_timer);
      life.stale_timer.reset();
      watch_raise_channel(state, life);
    }
    if (renewal.outcome == core::RenewOutcome::held) core::print(core::LOCK_TAKEN, renewal.reason);
    if (renewal.outcome == core::RenewOutcome::failed) core::print(core::UNPROTECTED, renewal.reason);
    keep_claim(state, life);
  });
}

}  // namespace

void serve_raise_requests(AppState& state, Lifecycle& life) {
  watch_raise_channel(state, life);
  if (life.claim.outcome == core::ClaimOutcome::owner && !life.claim_timer) keep_claim(state, life);
}

void end_on_signals(AppState& state, Lifecycle& life) {
  std::string err;
  life.signals = core::SignalPipe::install(&err);
  if (!life.signals) return;  // the default handlers stay: as before, nothing worse
  core::SignalPipe* signals = life.signals.get();
  life.signal_watch = std::make_unique<tk::FdWatch>(signals->fd(), [&state, signals] {
    if (signals->take().empty()) return;
    close_main_window(state);
  });
}

void save_when_display_lost(AppState& state) {
  tk::on_display_lost([&state] {
    // The event loop is gone with the display: finish on this thread.
    storage::flush_for_close(state);
    return state.exit_status;
  });
}

}  // namespace app
