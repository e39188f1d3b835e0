// Running Tcl/Tk commands with one object per argument: no script text is
// ever built from data.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

#include "tk/error.h"

namespace tk {

/// One command word; text is taken as UTF-8 and converted for Tcl.
struct Arg {
  Tcl_Obj* obj;
  Arg(std::string_view text);
  Arg(const std::string& text);
  Arg(const char* text);
  Arg(int value);
  Arg(Tcl_Obj* ready);
};

/// Runs one command with Tcl_EvalObjv; returns its result as a new reference. Throws TclError.
Tcl_Obj* call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result as UTF-8. Throws TclError.
std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result split as a Tcl list of UTF-8 strings. Throws TclError.
std::vector<std::string> call_list(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command built at run time (a vector of words). Returns the result as UTF-8. Throws TclError.
std::string call_words(Tcl_Interp* interp, const std::vector<Tcl_Obj*>& words);

/// Returns a Tcl list object (reference count 0) of the given words.
Tcl_Obj* make_list(std::initializer_list<Arg> words);

/// Returns a Tcl list object (reference count 0) of the given UTF-8 strings.
Tcl_Obj* make_list(const std::vector<std::string>& words);

/// Splits a Tcl list value into UTF-8 strings. Throws TclError if it is not a list.
std::vector<std::string> split_list(Tcl_Interp* interp, Tcl_Obj* list);

}  // namespace tk
