// A manual clock behind the timer seam: time moves only when a test advances
// it, so timing rules are checked exactly and without waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "tk/timer.h"

/// Timers that run only when advance() moves the clock past them.
struct FakeTimers : tk::Timers {
  /// The clock; it starts away from zero so nothing can rely on time beginning at 0.
  std::int64_t now = 1'000'000;

  /// Starts a timer due `delay_ms` from now (a negative delay counts as 0).
  tk::TimerId start(int delay_ms, std::function<void()> action) override {
    tk::TimerId id = ++last_id_;
    queue_.emplace(Key{now + (delay_ms > 0 ? delay_ms : 0), id}, std::move(action));
    return id;
  }

  /// Cancels a pending timer; false if it already ran, was cancelled or never existed.
  bool cancel(tk::TimerId id) override {
    auto found = find(id);
    if (found == queue_.end()) return false;
    queue_.erase(found);
    return true;
  }

  /// Returns true while the timer has neither run nor been cancelled.
  bool pending(tk::TimerId id) override { return find(id) != queue_.end(); }

  /// Returns the manual clock.
  std::int64_t now_ms() override { return now; }

  /// Moves the clock `ms` forward, running every timer that falls due on the way in time
  /// order (ties in start order), the clock showing each one's due time while it runs;
  /// timers those actions start run too if they fall due within the span.
  void advance(std::int64_t ms) {
    const std::int64_t end = now + ms;
    while (!queue_.empty() && queue_.begin()->first.due <= end) {
      auto first = queue_.begin();
      now = first->first.due;
      std::function<void()> action = std::move(first->second);
      queue_.erase(first);
      tk::run_guarded(action);
    }
    now = end;
  }

  /// Returns how many timers are pending.
  std::size_t pending_count() const { return queue_.size(); }

 private:
  /// Orders timers by due time, then by the order they were started in.
  struct Key {
    std::int64_t due;
    tk::TimerId id;
    bool operator<(const Key& other) const {
      return due != other.due ? due < other.due : id < other.id;
    }
  };

  /// Returns the queue entry of timer `id`, or end().
  std::map<Key, std::function<void()>>::iterator find(tk::TimerId id) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it)
      if (it->first.id == id) return it;
    return queue_.end();
  }

  std::map<Key, std::function<void()>> queue_;  // pending timers in the order they run
  tk::TimerId last_id_ = 0;                     // ids start at 1: 0 is never a timer
};
