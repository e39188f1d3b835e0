/*
 * Passes a global variable's new text to a function when it is written, through a Tcl trace that
 * carries the watch's address. The constructor makes sure the variable exists and then sets the
 * trace; the destructor removes it unless an unset already has.
 */
#include "tk/variable_watch.h"

#include <exception>
#include <utility>

#include <tcl.h>

#include "tk/error.h"
#include "tk/utf.h"

namespace tk {

namespace {
// Tcl removes a trace only if flags, function and data match those it was set with, so both calls
// share this constant.
constexpr int TRACED = TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS;
}  // namespace

VariableWatch::VariableWatch(Tcl_Interp* interp, std::string name, OnWrite on_write)
    : interp_(interp), name_(std::move(name)), on_write_(std::move(on_write)) {
  // A missing variable is created empty and an existing value is kept. The trace is not set yet,
  // so this write does not reach on_write_.
  if (Tcl_GetVar2Ex(interp_, name_.c_str(), nullptr, TCL_GLOBAL_ONLY) == nullptr &&
      Tcl_SetVar2Ex(interp_, name_.c_str(), nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr)
    throw TclError(Tcl_GetStringResult(interp_));
  if (Tcl_TraceVar2(interp_, name_.c_str(), nullptr, TRACED, traced, this) != TCL_OK)
    throw TclError(Tcl_GetStringResult(interp_));
  watching_ = true;
}

VariableWatch::~VariableWatch() {
  if (watching_) Tcl_UntraceVar2(interp_, name_.c_str(), nullptr, TRACED, traced, this);
}

char* VariableWatch::traced(void* data, Tcl_Interp* interp, const char* name1, const char* name2, int flags) {
  auto* watch = static_cast<VariableWatch*>(data);
  if (flags & TCL_TRACE_UNSETS) {
    // Tcl drops the traces of a variable that goes; the interpreter may be going with it.
    watch->watching_ = false;
    return nullptr;
  }
  Tcl_Obj* value = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
  try {
    watch->on_write_(value != nullptr ? to_utf8(value) : std::string());
  } catch (const std::exception& error) {
    // The returned text becomes the error of the write. Tcl reads it after this function returns,
    // so it is kept in the watch, not in the caught exception.
    watch->failure_ = error.what();
    return watch->failure_.data();
  }
  return nullptr;
}

}  // namespace tk
