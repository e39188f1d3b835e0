// Signals that ask the program to end (SIGTERM at logout, SIGHUP when the
// terminal goes, SIGINT from Control+C), turned into a readable descriptor:
// the handler itself only writes one byte, and the event loop does the rest.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_handle.h"

namespace core {

/// Owns a non-blocking pipe written by the handlers of SIGTERM, SIGHUP and SIGINT.
/// Thread: the UI thread installs, takes and destroys it; the handlers may run on any thread.
class SignalPipe {
 public:
  /// Installs the handlers; null with `err` when the pipe or a handler cannot be set up.
  /// (Null rather than bool: the pipe is the result, and running without one is an answer the caller expects.)
  static std::unique_ptr<SignalPipe> install(std::string* err);
  /// Puts the previous handlers back and closes the pipe.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  /// The descriptor that becomes readable when a signal arrived; it stays owned here.
  int fd() const { return read_.fd(); }
  /// Returns the signals that arrived since the last call (never blocks).
  std::vector<int> take();

 private:
  SignalPipe(FileHandle read, FileHandle write) : read_(std::move(read)), write_(std::move(write)) {}
  FileHandle read_;
  FileHandle write_;  // the handlers write through a bare copy of its descriptor (see signal_pipe.cc)
};

}  // namespace core
