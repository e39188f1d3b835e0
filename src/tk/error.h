// A failed Tcl or Tk command, carrying the interpreter's message.
#pragma once

#include <stdexcept>

namespace tk {

/// Thrown when a Tcl/Tk call fails; what() is Tk's own message text (UTF-8).
struct TclError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tk
