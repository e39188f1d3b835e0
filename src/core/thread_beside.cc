#include "core/thread_beside.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <utility>

namespace core {

std::thread start_beside(std::function<void()> work) {
  // The thread may not end before it is moved: the system knows an ended thread by no number, and
  // moving "no thread" would move the caller instead.
  auto placed = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), placed] {
    work();
    while (!placed->load()) placed->wait(false);
  });
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    CPU_CLR(here, &allowed);
    // Where no other processor may be used, the thread stays where the system put it.
    if (CPU_COUNT(&allowed) > 0) pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
  }
  placed->store(true);
  placed->notify_one();
  return thread;
}

}  // namespace core
