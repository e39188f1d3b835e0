#include "app/lifecycle.h"

#include "app/startup.h"
#include "core/console.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/interp.h"

namespace app {

void raise_main_window(AppState& state) {
  try {
    tk::call(state.interp, {"wm", "deiconify", state.window});
    tk::call(state.interp, {"raise", state.window});
    tk::call(state.interp, {"focus", "-force", state.current_view == "textbox" ? state.textbox : state.window});
  } catch (const tk::TclError&) {
    // The window is on its way out: nothing to bring forward.
  }
}

namespace {

/// Watches every descriptor of the raise channel; the set changes as connections come and go.
void watch_raise_channel(AppState& state, Lifecycle& life) {
  life.raise_watches.clear();
  core::InstanceServer* server = life.claim.server.get();
  if (server == nullptr) return;
  for (int fd : server->fds()) {
    life.raise_watches.push_back(std::make_unique<tk::FdWatch>(fd, [&state, &life, server, fd] {
      std::int64_t now = state.timers->now_ms();
      int raises = server->handle_readable(fd, now);
      // Rebuilt only after the handler is done with this watch: it is one of those replaced.
      tk::when_idle([&state, &life] { watch_raise_channel(state, life); });
      if (raises > 0) raise_main_window(state);
    }));
  }
  // A request that stalls half-way is dropped at its deadline, not when the next one comes.
  if (life.stale_timer) state.timers->cancel(*life.stale_timer);
  life.stale_timer.reset();
  std::int64_t deadline = server->next_deadline_ms();
  if (deadline >= 0) {
    int delay = static_cast<int>(std::max<std::int64_t>(1, deadline - state.timers->now_ms() + 1));
    life.stale_timer = state.timers->start(delay, [&state, &life, server] {
      life.stale_timer.reset();
      server->drop_stale(state.timers->now_ms());
      watch_raise_channel(state, life);
    });
  }
}

}  // namespace

void serve_raise_requests(AppState& state, Lifecycle& life) { watch_raise_channel(state, life); }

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
