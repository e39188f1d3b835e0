#include "core/thread_beside.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace core {

std::thread start_beside(std::function<void()> work) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  cpu_set_t elsewhere;
  CPU_ZERO(&elsewhere);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    elsewhere = allowed;
    CPU_CLR(here, &elsewhere);
  }
  // Where no other processor may be used, the thread stays where the system puts it.
  const bool move = CPU_COUNT(&elsewhere) > 0;
  // The thread waits until it is moved: once it runs elsewhere it may go anywhere again, and an ended
  // thread has no number the system knows it by (moving "no thread" would move the caller instead).
  auto placed = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work = std::move(work), placed, move, allowed] {
    placed->wait(false);
    if (move) pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    work();
  });
  if (move) pthread_setaffinity_np(thread.native_handle(), sizeof elsewhere, &elsewhere);
  placed->store(true);
  placed->notify_one();
  return thread;
}

void run_both(const std::function<void()>& here, const std::function<void()>& beside) {
  std::exception_ptr failed;
  std::thread worker;
  try {
    worker = start_beside([&beside, &failed] {
      try {
        beside();
      } catch (...) {
        failed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    beside();  // no thread to be had: one after the other
  }
  try {
    here();
  } catch (...) {
    if (worker.joinable()) worker.join();
    throw;
  }
  if (worker.joinable()) worker.join();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace core
