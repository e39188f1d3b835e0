// Starting the desktop's opener (xdg-open, open) on a web or mail address: a
// process of its own, started without a shell and never waited for. The
// caller watches for its end and reaps it. No Tk here.
// Thread: the UI thread (it starts and reaps children of the process).
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_handle.h"

namespace core {

/// Returns the program that opens an address here, looked up on PATH: "xdg-open" on Linux and the other
/// Unix desktops, "open" on macOS; empty on Windows, where the shell opens it without a child of ours.
std::string_view opener_program();

/// A started opener: its process id, and a descriptor (a pidfd) that becomes readable once it has ended.
/// `ended` holds nothing where the system has no pidfds (Linux before 5.3), and `pid` is -1 where no
/// child was made (Windows).
struct StartedOpener {
  int pid = -1;
  FileHandle ended;
};

/// Starts opener_program() with `address` as its one argument: no shell ever reads it. The child keeps
/// only standard input, output and error of the program's descriptors, gets a session of its own (a
/// Control+C in the program's terminal does not reach it) and the default signal handling. Returns at
/// once, without waiting for the child; the caller reaps it with reap_opener(). False with the reason
/// (the program and the system's text, e.g. "xdg-open: No such file or directory") when it cannot start.
bool start_opener(const std::string& address, StartedOpener* started, Error* err);

/// Reaps the opener `pid` if it has ended, without blocking: true once it is gone (reaped here, or no
/// child of this process any more), false while it still runs.
bool reap_opener(int pid);

}  // namespace core
