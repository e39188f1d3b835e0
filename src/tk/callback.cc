/*
 * Turns C++ callables into Tcl commands and puts hooks around commands that already exist. Each
 * callable is moved to the heap and handed to Tcl as client data, so the command owns it and Tcl's
 * delete callback frees it. When a script calls the command, a static function converts the words
 * to UTF-8, runs the callable and turns an exception into a Tcl error. Wrapping renames the
 * original command and registers a forwarder under the old name, so existing callers reach the
 * hooks unchanged.
 */
#include "tk/callback.h"

#include <exception>

#include <tcl.h>

#include "tk/error.h"
#include "tk/obj.h"
#include "tk/utf.h"

namespace tk {

namespace {

// Catches exceptions here because they must not unwind through Tcl's C frames; the message becomes
// the command's error result. The command name is left out of the arguments: three words give the
// handler two.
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

int run_decider(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* decider = static_cast<Decider*>(data);
  try {
    std::vector<std::string> args;
    args.reserve(objc > 0 ? objc - 1 : 0);
    for (int i = 1; i < objc; ++i) args.push_back(to_utf8(objv[i]));
    bool took = (*decider)(args);
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(took ? 1 : 0));
    return TCL_OK;
  } catch (const std::exception& error) {
    Tcl_SetObjResult(interp, new_string(error.what()));
    return TCL_ERROR;
  }
}

void free_decider(ClientData data) { delete static_cast<Decider*>(data); }

}  // namespace

std::string create_command(Tcl_Interp* interp, std::string_view name, Handler handler) {
  std::string command(name);
  Tcl_CreateObjCommand(interp, command.c_str(), run_handler, new Handler(std::move(handler)), free_handler);
  return command;
}

std::string create_decider_command(Tcl_Interp* interp, std::string_view name, Decider decider) {
  std::string command(name);
  Tcl_CreateObjCommand(interp, command.c_str(), run_decider, new Decider(std::move(decider)), free_decider);
  return command;
}

bool command_exists(Tcl_Interp* interp, std::string_view name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp, std::string(name).c_str(), &info) != 0;
}

// When the name is taken, the existing command keeps its own handler and the one passed in is
// dropped.
std::string ensure_command(Tcl_Interp* interp, std::string_view name, Handler handler) {
  if (command_exists(interp, name)) return std::string(name);
  return create_command(interp, name, std::move(handler));
}

namespace {

struct Wrapper {
  std::string inner;
  std::vector<std::string> watched;
  std::function<bool()> active;
  WrapHook before;
  WrapHook after;
};

int run_wrapper(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* wrapper = static_cast<Wrapper*>(data);
  // Tcl's word array is const, so a copy is made in which word 0 can name the renamed command.
  std::vector<Tcl_Obj*> words(objv, objv + objc);
  Obj inner(new_string(wrapper->inner));
  words[0] = inner.get();
  bool watched = false;
  std::vector<std::string> args;
  // Decided once, before the command runs, so both hooks see the same answer even if the command
  // changes what active() reports. An empty `active` means watching is on.
  if (objc > 1 && (!wrapper->active || wrapper->active())) {
    int length = 0;
    const char* sub = Tcl_GetStringFromObj(objv[1], &length);
    for (const std::string& name : wrapper->watched)
      if (name.size() == static_cast<size_t>(length) && name.compare(0, name.size(), sub, length) == 0) watched = true;
  }
  try {
    if (watched) {
      args.reserve(objc - 1);
      for (int i = 1; i < objc; ++i) args.push_back(to_utf8(objv[i]));
      if (wrapper->before) wrapper->before(args);
    }
    // The words keep their own references (they are the caller's) for the call.
    int code = Tcl_EvalObjv(interp, objc, words.data(), TCL_EVAL_GLOBAL);
    // A failed command skips the after hook and keeps its own error result.
    if (code != TCL_OK || !watched || !wrapper->after) return code;
    // Held across the hook, which may run Tcl commands that overwrite the interpreter's result;
    // the caller then gets the original command's result back.
    Obj result(Tcl_GetObjResult(interp));
    wrapper->after(args);
    Tcl_SetObjResult(interp, result.get());
    return TCL_OK;
  } catch (const std::exception& error) {
    Tcl_SetObjResult(interp, new_string(error.what()));
    return TCL_ERROR;
  }
}

void free_wrapper(ClientData data) { delete static_cast<Wrapper*>(data); }

}  // namespace

std::string wrap_command(Tcl_Interp* interp, const std::string& name, std::vector<std::string> watched,
                         std::function<bool()> active, WrapHook before, WrapHook after) {
  // For example, ".t" becomes ".t.pw_inner".
  std::string inner = name + ".pw_inner";
  Obj rename(Tcl_NewListObj(0, nullptr));
  for (const std::string& word : {std::string("rename"), name, inner})
    Tcl_ListObjAppendElement(nullptr, rename.get(), new_string(word));
  // The rename must come first: creating a command under a name in use would delete the original.
  if (Tcl_EvalObjEx(interp, rename.get(), TCL_EVAL_GLOBAL) != TCL_OK) {
    std::string message = to_utf8(Tcl_GetObjResult(interp));
    Tcl_ResetResult(interp);
    throw TclError(message);
  }
  Tcl_CreateObjCommand(interp, name.c_str(), run_wrapper,
                       new Wrapper{inner, std::move(watched), std::move(active), std::move(before), std::move(after)},
                       free_wrapper);
  return inner;
}

}  // namespace tk
