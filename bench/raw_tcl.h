// The baselines' side of the timings: raw Tcl_EvalObjv calls on a text widget,
// with their words kept ready as a careful C caller would keep them.
#pragma once

#include <tcl.h>

#include <initializer_list>
#include <string>

#include "bench_note.h"

namespace bench {

/// Fixed words shared by the raw calls on one text widget.
struct Words {
  Tcl_Obj* textbox;
  Tcl_Obj* get;
  Tcl_Obj* first;
  Tcl_Obj* end;
  Tcl_Obj* tag;
  Tcl_Obj* names;
  Tcl_Obj* ranges;
  Tcl_Obj* add;
  Tcl_Obj* configure;
  Tcl_Obj* remove_text;
  Tcl_Obj* insert;
  Tcl_Obj* font;
  Tcl_Obj* on;
};

/// Returns the object with one more reference, held by the caller.
Tcl_Obj* held(Tcl_Obj* obj);

/// Returns a new string object for UTF-8 text that Tcl reads as it is (no NUL, nothing beyond U+FFFF).
Tcl_Obj* text_obj(const std::string& text, size_t length);

/// Returns the fixed words for the text widget at `textbox` (held for the life of the process).
Words make_words(const std::string& textbox);

/// Runs one command (at most 8 words) with Tcl_EvalObjv; returns its result with a reference held.
/// Exits on error.
Tcl_Obj* raw_call(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> words);

/// Runs one command given as plain words, dropping its result. Exits on error.
void raw_run(Tcl_Interp* interp, std::initializer_list<const char*> words);

/// The reads a save needs: the text, the tag names and every tag's ranges.
void save_floor(Tcl_Interp* interp, const Words& w);

/// Gives a new tag the look of its kind (the kind's named font or its decoration), as a load must.
void configure_tag(Tcl_Interp* interp, const Words& w, const std::string& kind, Tcl_Obj* tag);

/// The writes a load needs: empty the widget, insert the text, add every range
/// (and, when `new_tags`, give each tag its look first).
void load_floor(Tcl_Interp* interp, const Words& w, const BenchNote& note, bool new_tags);

/// Creates the named fonts the load styles use (FONT_BOLD...), as the program does at start-up.
void create_load_fonts(Tcl_Interp* interp);

}  // namespace bench
