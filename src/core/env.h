// The one seam between the program and the system it runs on: files, the wall clock and
// threads. Tests replace it (or the disk under it) to put failures and fixed times under
// the code. Monotonic time and timers come from the event loop's own seam (tk::Timers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "core/disk.h"
#include "core/error.h"

namespace core {

/// What the program asks of the system. Thread: every method may be called from any thread; the
/// disk it hands out says for itself which of its handles may be shared.
class Env {
 public:
  virtual ~Env() = default;

  /// Every file access. The disk outlives the Env.
  virtual Disk& disk() = 0;

  /// Seconds since the epoch by the system's wall clock, which may jump: for names and ages of
  /// files, never for measuring how long something took.
  virtual std::int64_t now_s() = 0;

  /// Starts `work` on a new thread and hands the thread over in `thread`; false with `err`
  /// when no thread can be started (the caller then does the work itself). The system's threads
  /// start beside the caller (thread_beside.h), not queued behind it.
  virtual bool start_thread(std::function<void()> work, std::thread* thread, Error* err) = 0;
};

/// The running system, over `disk`: its wall clock and its threads. Thread: any thread; it holds
/// nothing that changes.
class SystemEnv : public Env {
 public:
  /// Uses `disk` for every file access; `disk` must outlive this.
  explicit SystemEnv(Disk& disk) : disk_(disk) {}
  Disk& disk() override { return disk_; }
  std::int64_t now_s() override;
  bool start_thread(std::function<void()> work, std::thread* thread, Error* err) override;

 private:
  Disk& disk_;
};

/// The running system over the real disk.
Env& real_env();

}  // namespace core
