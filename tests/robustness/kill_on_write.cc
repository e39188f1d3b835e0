// Helper of the kill test: watches the data directory and kills the program
// with SIGKILL a random moment after it has created one of its temporary
// files, so that kills land while a file is being written, flushed or renamed.
//   kill_on_write DIR PID MAX_DELAY_US TIMEOUT_MS
// Exits 0 after the kill (printing the delay), 3 if no temporary file was
// created in time (nothing is killed then), 2 on a usage or system error.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/atomic_write.h"

namespace {

/// Waits for a temporary file of the program to be created in `dir`; false on timeout.
bool wait_for_temp_file(int watch_fd, int timeout_ms) {
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    pollfd ready{watch_fd, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return false;
    const ssize_t got = read(watch_fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && core::is_temp_file_name(event->name)) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: kill_on_write DIR PID MAX_DELAY_US TIMEOUT_MS\n");
    return 2;
  }
  const pid_t pid = static_cast<pid_t>(std::atol(argv[2]));
  const long max_delay_us = std::atol(argv[3]);
  const int timeout_ms = std::atoi(argv[4]);
  const int watch_fd = inotify_init1(IN_CLOEXEC);
  if (watch_fd < 0 || inotify_add_watch(watch_fd, argv[1], IN_CREATE) < 0) {
    std::perror("kill_on_write: inotify");
    return 2;
  }
  if (!wait_for_temp_file(watch_fd, timeout_ms)) return 3;
  std::mt19937 random(std::random_device{}());
  const long delay_us = std::uniform_int_distribution<long>(0, max_delay_us)(random);
  usleep(static_cast<useconds_t>(delay_us));
  kill(pid, SIGKILL);
  std::printf("killed %ld us after a temporary file appeared\n", delay_us);
  return 0;
}
