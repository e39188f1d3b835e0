#include "tk/callback.h"

#include <exception>

#include <tcl.h>

#include "tk/utf.h"

namespace tk {

namespace {

int run_handler(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* handler = static_cast<Handler*>(data);
  try {
    std::vector<std::string> args;
    args.reserve(objc > 0 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) args.push_back(to_utf8(objv[i]));
    (*handler)(args);
    return TCL_OK;
  } catch (const std::exception& error) {
    Tcl_SetObjResult(interp, new_string(error.what()));
    return TCL_ERROR;
  }
}

void free_handler(ClientData data) { delete static_cast<Handler*>(data); }

}  // namespace

std::string create_command(Tcl_Interp* interp, std::string_view name, Handler handler) {
  std::string command(name);
  Tcl_CreateObjCommand(interp, command.c_str(), run_handler, new Handler(std::move(handler)), free_handler);
  return command;
}

bool command_exists(Tcl_Interp* interp, std::string_view name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp, std::string(name).c_str(), &info) != 0;
}

std::string ensure_command(Tcl_Interp* interp, std::string_view name, Handler handler) {
  if (command_exists(interp, name)) return std::string(name);
  return create_command(interp, name, std::move(handler));
}

}  // namespace tk
