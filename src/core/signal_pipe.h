// Signals that ask the program to end (SIGTERM at logout, SIGHUP when the
// terminal goes, SIGINT from Control+C), turned into a readable descriptor:
// the handler itself only writes one byte, and the event loop does the rest.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace core {

/// Owns a non-blocking pipe written by the handlers of SIGTERM, SIGHUP and SIGINT.
class SignalPipe {
 public:
  /// Installs the handlers; null with `err` when the pipe or a handler cannot be set up.
  static std::unique_ptr<SignalPipe> install(std::string* err);
  /// Puts the previous handlers back and closes the pipe.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  /// The descriptor that becomes readable when a signal arrived.
  int fd() const { return read_fd_; }
  /// Returns the signals that arrived since the last call (never blocks).
  std::vector<int> take();

 private:
  SignalPipe(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}
  int read_fd_;
  int write_fd_;
};

}  // namespace core
