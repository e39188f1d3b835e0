// Watching a global Tcl variable: a C++ function gets its value each time it is written (by a
// widget's -textvariable, a script or the program), straight from Tcl's trace, without a Tcl command
// in between.
#pragma once

#include <functional>
#include <string>

struct Tcl_Interp;

namespace tk {

/// Calls `on_write` with a global variable's new value (UTF-8) after each write to it. Owned by
/// whoever made it, on the Tk thread: it stops watching when destroyed, or on its own when the
/// variable goes (unset, or the interpreter deleted), after which it never touches the interpreter.
class VariableWatch {
 public:
  using OnWrite = std::function<void(const std::string& value)>;

  /// Starts watching `name`, a global variable (made empty if it does not exist). Throws TclError.
  VariableWatch(Tcl_Interp* interp, std::string name, OnWrite on_write);
  ~VariableWatch();
  VariableWatch(const VariableWatch&) = delete;
  VariableWatch& operator=(const VariableWatch&) = delete;

 private:
  static char* traced(void* data, Tcl_Interp* interp, const char* name1, const char* name2, int flags);

  Tcl_Interp* interp_;
  std::string name_;
  OnWrite on_write_;
  bool watching_ = false;
  std::string failure_;  // what the last write's function threw, handed to Tcl as the write's error
};

}  // namespace tk
