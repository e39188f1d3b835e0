// Starting a helper thread that runs at once beside the thread starting it.
//
// Linux queues a new thread on its creator's processor and moves it only when the
// balancer next looks, which on a virtual machine of two processors can be
// milliseconds later: a helper meant to share a piece of work then runs only when
// its creator blocks, and gains nothing. A thread started here is queued on another
// processor the process may use instead, and may go anywhere once it runs.
// Thread: any thread.
#pragma once

#include <functional>
#include <thread>

namespace core {

/// Starts `work` on a new thread, queued on a processor other than the calling thread's when the process
/// may use another one (else as std::thread would); once running, it may use every processor the caller
/// could. Throws what std::thread throws when no thread can be started.
std::thread start_beside(std::function<void()> work);

/// Runs `beside` on a thread started beside this one (start_beside) and `here` on this one, at once, and
/// returns when both are done; rethrows what either threw (what `here` threw when both did). With no thread
/// to be had, runs `beside` and then `here` on this thread.
void run_both(const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace core
