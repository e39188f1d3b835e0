#include "tk/interp.h"

#include <cstdio>
#include <string>
#include <vector>

#include <tk.h>

#include "tk/callback.h"
#include "tk/error.h"

namespace tk {

Tcl_Interp* create_interp(const char* argv0) {
  static bool found = false;
  if (!found) {
    Tcl_FindExecutable(argv0);
    found = true;
  }
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    throw TclError(message);
  }
  return interp;
}

void disable_send(Tcl_Interp* interp) { Tcl_DeleteCommand(interp, "send"); }

void report_background_errors(Tcl_Interp* interp) {
  create_command(interp, "bgerror", [](const std::vector<std::string>& args) {
    std::fprintf(stderr, "Pennywren internal error: %s\n", args.empty() ? "" : args[0].c_str());
  });
}

void delete_interp(Tcl_Interp* interp) {
  if (Tk_MainWindow(interp) != nullptr) {
    Tcl_Obj* words[2] = {Tcl_NewStringObj("destroy", -1), Tcl_NewStringObj(".", -1)};
    for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
    Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
  }
  Tcl_DeleteInterp(interp);
}

}  // namespace tk
