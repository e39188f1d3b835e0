#include "tk/call.h"

#include "tk/utf.h"

namespace tk {

Arg::Arg(std::string_view text) : obj(new_string(text)) {}
Arg::Arg(const std::string& text) : obj(new_string(text)) {}
Arg::Arg(const char* text) : obj(new_string(text)) {}
Arg::Arg(int value) : obj(Tcl_NewIntObj(value)) {}
Arg::Arg(Tcl_Obj* ready) : obj(ready) {}

namespace {

Tcl_Obj* eval_words(Tcl_Interp* interp, int count, Tcl_Obj* const* words) {
  for (int i = 0; i < count; ++i) Tcl_IncrRefCount(words[i]);
  int code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(words[i]);
  Tcl_Obj* result = Tcl_GetObjResult(interp);
  if (code != TCL_OK) {
    std::string message = to_utf8(result);
    Tcl_ResetResult(interp);
    throw TclError(message);
  }
  Tcl_IncrRefCount(result);
  Tcl_ResetResult(interp);
  return result;
}

}  // namespace

Tcl_Obj* call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Arg& word : words) objs.push_back(word.obj);
  return eval_words(interp, static_cast<int>(objs.size()), objs.data());
}

std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  Tcl_Obj* result = call_obj(interp, words);
  std::string text = to_utf8(result);
  Tcl_DecrRefCount(result);
  return text;
}

std::vector<std::string> split_list(Tcl_Interp* interp, Tcl_Obj* list) {
  int count = 0;
  Tcl_Obj** elements = nullptr;
  if (Tcl_ListObjGetElements(interp, list, &count, &elements) != TCL_OK) {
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
  Tcl_Obj* result = call_obj(interp, words);
  try {
    std::vector<std::string> out = split_list(interp, result);
    Tcl_DecrRefCount(result);
    return out;
  } catch (...) {
    Tcl_DecrRefCount(result);
    throw;
  }
}

std::string call_words(Tcl_Interp* interp, const std::vector<Tcl_Obj*>& words) {
  Tcl_Obj* result = eval_words(interp, static_cast<int>(words.size()), words.data());
  std::string text = to_utf8(result);
  Tcl_DecrRefCount(result);
  return text;
}

Tcl_Obj* make_list(std::initializer_list<Arg> words) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const Arg& word : words) Tcl_ListObjAppendElement(nullptr, list, word.obj);
  return list;
}

Tcl_Obj* make_list(const std::vector<std::string>& words) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const std::string& word : words) Tcl_ListObjAppendElement(nullptr, list, new_string(word));
  return list;
}

}  // namespace tk
