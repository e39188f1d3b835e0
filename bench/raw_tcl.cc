/*
 * Builds Tcl commands as object arrays and runs them on a text widget through Tcl_EvalObjv,
 * without parsing a script. The load and save sequences are chains of raw_call over the fixed
 * words of make_words. A caller of raw_call owns one reference to the result and must drop it. A
 * Tcl error ends the process, so callers have no failure to handle.
 */
#include "raw_tcl.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "core/format_kinds.h"

namespace bench {

Tcl_Obj* held(Tcl_Obj* obj) {
  Tcl_IncrRefCount(obj);
  return obj;
}

// The new object has no reference yet: give it straight to raw_call, or wrap it in held when it
// must outlive one call.
Tcl_Obj* text_obj(const std::string& text, size_t length) {
  return Tcl_NewStringObj(text.data(), static_cast<int>(length));
}

Words make_words(const std::string& textbox) {
  auto word = [](const char* text) { return held(Tcl_NewStringObj(text, -1)); };
  // Words is filled by position, so this order must match its fields: "delete" lands in
  // remove_text and "1" in on.
  return {word(textbox.c_str()), word("get"), word("1.0"), word("end"), word("tag"), word("names"), word("ranges"),
          word("add"), word("configure"), word("delete"), word("insert"), word("-font"), word("1")};
}

Tcl_Obj* raw_call(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> words) {
  std::array<Tcl_Obj*, 8> objv{};
  int count = 0;
  // A fresh object goes from 0 references to 1 here and is freed by the release below unless Tcl
  // kept it; a fixed word goes from 1 to 2 and back.
  for (Tcl_Obj* obj : words) objv[count++] = held(obj);
  int code = Tcl_EvalObjv(interp, count, objv.data(), TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(objv[i]);
  if (code != TCL_OK) {
    std::fprintf(stderr, "bench: %s\n", Tcl_GetStringResult(interp));
    std::exit(1);
  }
  // Held before the reset, which drops the interpreter's own reference and could free the result.
  Tcl_Obj* result = held(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  return result;
}

void raw_run(Tcl_Interp* interp, std::initializer_list<const char*> words) {
  std::array<Tcl_Obj*, 8> objv{};
  int count = 0;
  for (const char* word : words) objv[count++] = held(Tcl_NewStringObj(word, -1));
  int code = Tcl_EvalObjv(interp, count, objv.data(), TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(objv[i]);
  if (code != TCL_OK) {
    std::fprintf(stderr, "bench: %s\n", Tcl_GetStringResult(interp));
    std::exit(1);
  }
  Tcl_ResetResult(interp);
}

void save_floor(Tcl_Interp* interp, const Words& w) {
  Tcl_Obj* text = raw_call(interp, {w.textbox, w.get, w.first, w.end});
  Tcl_GetString(text);
  Tcl_Obj* names = raw_call(interp, {w.textbox, w.tag, w.names});
  int count = 0;
  Tcl_Obj** tags = nullptr;
  Tcl_ListObjGetElements(nullptr, names, &count, &tags);
  // The tags array belongs to the names list, so names is released only after the loop.
  for (int i = 0; i < count; ++i) {
    Tcl_Obj* bounds = raw_call(interp, {w.textbox, w.tag, w.ranges, tags[i]});
    int bound_count = 0;
    Tcl_Obj** each = nullptr;
    Tcl_ListObjGetElements(nullptr, bounds, &bound_count, &each);
    for (int b = 0; b < bound_count; ++b) Tcl_GetString(each[b]);
    Tcl_DecrRefCount(bounds);
  }
  Tcl_DecrRefCount(names);
  Tcl_DecrRefCount(text);
}

void configure_tag(Tcl_Interp* interp, const Words& w, const std::string& kind_name, Tcl_Obj* tag) {
  const core::FormatKind* kind = core::find_kind(kind_name);
  // A kind with a font runs "tag configure TAG -font FONT"; otherwise its decoration is the option
  // name, set to 1.
  if (!kind->load_font.empty()) {
    Tcl_Obj* font = Tcl_NewStringObj(kind->load_font.data(), static_cast<int>(kind->load_font.size()));
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.configure, tag, w.font, font}));
  } else {
    Tcl_Obj* option = Tcl_NewStringObj(kind->decoration.data(), static_cast<int>(kind->decoration.size()));
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.configure, tag, option, w.on}));
  }
}

void load_floor(Tcl_Interp* interp, const Words& w, const BenchNote& note, bool new_tags) {
  Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.remove_text, w.first, w.end}));
  // Leaves out the last byte, as the widget keeps a final newline of its own: "ab\n" is inserted
  // as "ab". The text must not be empty.
  Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.insert, w.first, text_obj(note.text, note.text.size() - 1)}));
  for (const BenchRange& range : note.ranges) {
    // Held across both calls, since the first would otherwise free it.
    Tcl_Obj* tag = held(text_obj(range.tag, range.tag.size()));
    if (new_tags) configure_tag(interp, w, range.kind, tag);
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.add, tag, text_obj(range.start, range.start.size()),
                                       text_obj(range.end, range.end.size())}));
    Tcl_DecrRefCount(tag);
  }
}

void create_load_fonts(Tcl_Interp* interp) {
  for (const core::FormatKind& kind : core::FORMAT_KINDS) {
    // These kinds get their look from a decoration in configure_tag.
    if (kind.load_font.empty()) continue;
    std::string name(kind.load_font);
    std::string family(kind.load_spec.family);
    std::string size = std::to_string(kind.load_spec.size);
    std::string weight(kind.load_spec.weight);
    std::string slant(kind.load_spec.slant);
    raw_run(interp, {"font", "create", name.c_str(), "-family", family.c_str(), "-size", size.c_str(), "-weight",
                     weight.c_str(), "-slant", slant.c_str()});
  }
}

}  // namespace bench
