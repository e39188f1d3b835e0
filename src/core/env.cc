/*
 * Implements the system-backed Env, turning a failed thread start into an Error instead of an
 * exception.
 */
#include "core/env.h"

#include <ctime>
#include <system_error>

#include "core/thread_beside.h"

namespace core {

std::int64_t SystemEnv::now_s() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool SystemEnv::start_thread(std::function<void()> work, std::thread* thread, Error* err) {
  try {
    *thread = start_beside(std::move(work));
    return true;
  } catch (const std::system_error& e) {
    *err = Error{e.code().value(), e.what()};
    return false;
  }
}

Env& real_env() {
  // Built on the first call; C++ makes that initialization safe between threads.
  static SystemEnv env(real_disk());
  return env;
}

}  // namespace core
