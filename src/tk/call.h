// Running Tcl/Tk commands with one object per argument: no script text is
// ever built from data.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tk/error.h"
#include "tk/obj.h"

namespace tk {

/// One command word, owned until the call returns; text is taken as UTF-8 and converted for Tcl.
struct Arg {
  Obj obj;
  Arg(std::string_view text);
  Arg(const std::string& text);
  Arg(const char* text);
  Arg(int value);
  /// Shares an object the caller keeps.
  Arg(const Obj& ready);
  /// Takes over an object nobody else keeps.
  Arg(Obj&& ready);
};

/// Runs one command with Tcl_EvalObjv; returns its result. Throws TclError.
Obj call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result as UTF-8. Throws TclError.
std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result split as a Tcl list of UTF-8 strings. Throws TclError.
std::vector<std::string> call_list(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command whose words are only known at run time. Returns the result as UTF-8. Throws TclError.
std::string call_words(Tcl_Interp* interp, const std::vector<Arg>& words);

/// Returns a Tcl list of the given words.
Obj make_list(std::initializer_list<Arg> words);

/// Returns a Tcl list of the given UTF-8 strings.
Obj make_list(const std::vector<std::string>& words);

/// Returns a Tcl string object holding UTF-8 text.
Obj make_string(std::string_view utf8);

/// Returns the object's string as UTF-8.
std::string text_of(const Obj& obj);

/// Splits a Tcl list value into UTF-8 strings. Throws TclError if it is not a list.
std::vector<std::string> split_list(Tcl_Interp* interp, const Obj& list);

}  // namespace tk
