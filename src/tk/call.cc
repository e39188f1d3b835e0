#include "tk/call.h"

#include <tcl.h>

#include "tk/utf.h"

namespace tk {

Arg::Arg(std::string_view text) : obj(new_string(text)) {}
Arg::Arg(const std::string& text) : obj(new_string(text)) {}
Arg::Arg(const char* text) : obj(new_string(text)) {}
Arg::Arg(int value) : obj(Tcl_NewIntObj(value)) {}
Arg::Arg(const Obj& ready) : obj(ready.share()) {}
Arg::Arg(Obj&& ready) : obj(std::move(ready)) {}

namespace {

// Every word is owned by its Arg for the whole call, so Tcl may share or
// convert them freely; the result is taken into an Obj before the
// interpreter's result is reset.
Obj eval_words(Tcl_Interp* interp, int count, Tcl_Obj* const* words) {
  int code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
  Obj result(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  if (code != TCL_OK) throw TclError(to_utf8(result.get()));
  return result;
}

template <typename Words>
Obj eval_args(Tcl_Interp* interp, const Words& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Arg& word : words) objs.push_back(word.obj.get());
  return eval_words(interp, static_cast<int>(objs.size()), objs.data());
}

}  // namespace

Obj call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words) { return eval_args(interp, words); }

std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  return to_utf8(eval_args(interp, words).get());
}

std::vector<std::string> split_list(Tcl_Interp* interp, const Obj& list) {
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(interp, list.get(), &count, &elements) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    throw TclError(message);
  }
  std::vector<std::string> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.push_back(to_utf8(elements[i]));
  return out;
}

std::vector<std::string> call_list(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  return split_list(interp, eval_args(interp, words));
}

std::string call_words(Tcl_Interp* interp, const std::vector<Arg>& words) {
  return to_utf8(eval_args(interp, words).get());
}

Obj make_list(std::initializer_list<Arg> words) {
  Obj list(Tcl_NewListObj(0, nullptr));
  for (const Arg& word : words) Tcl_ListObjAppendElement(nullptr, list.get(), word.obj.get());
  return list;
}

Obj make_list(const std::vector<std::string>& words) {
  Obj list(Tcl_NewListObj(0, nullptr));
  for (const std::string& word : words) Tcl_ListObjAppendElement(nullptr, list.get(), new_string(word));
  return list;
}

Obj make_string(std::string_view utf8) { return Obj(new_string(utf8)); }

std::string text_of(const Obj& obj) { return obj ? to_utf8(obj.get()) : std::string(); }

}  // namespace tk
