#include "core/signal_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

// The write end, for the handler; only one pipe exists at a time. A bare int: a signal handler can
// reach no object, only a global it reads atomically; the SignalPipe owns the descriptor itself.
volatile sig_atomic_t pipe_write_fd = -1;
struct sigaction previous[3];

void on_signal(int signal_number) {
  // Only async-signal-safe work here: one byte says which signal came.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signal_number);
  if (pipe_write_fd >= 0) [[maybe_unused]] ssize_t put = ::write(pipe_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

std::unique_ptr<SignalPipe> SignalPipe::install(std::string* err) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    *err = std::strerror(errno);
    return nullptr;
  }
  FileHandle read(fds[0]);
  FileHandle write(fds[1]);
  pipe_write_fd = write.fd();
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
    if (::sigaction(ENDING_SIGNALS[i], &action, &previous[i]) != 0) {
      *err = std::strerror(errno);
      for (size_t k = 0; k < i; ++k) ::sigaction(ENDING_SIGNALS[k], &previous[k], nullptr);
      pipe_write_fd = -1;
      return nullptr;
    }
  }
  return std::unique_ptr<SignalPipe>(new SignalPipe(std::move(read), std::move(write)));
}

SignalPipe::~SignalPipe() {
  for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) ::sigaction(ENDING_SIGNALS[i], &previous[i], nullptr);
  pipe_write_fd = -1;
}

std::vector<int> SignalPipe::take() {
  std::vector<int> signals;
  unsigned char buffer[64];
  for (;;) {
    ssize_t got = ::read(read_.fd(), buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) signals.push_back(buffer[i]);
  }
  return signals;
}

}  // namespace core
