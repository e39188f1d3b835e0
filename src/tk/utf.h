// Conversion between UTF-8 and Tcl's internal strings (NUL as C0 80,
// characters beyond U+FFFF as surrogate pairs). Used inside src/tk only.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Obj;

namespace tk {

/// Returns a new Tcl string object (reference count 0) holding the UTF-8 text.
Tcl_Obj* new_string(std::string_view utf8);

/// Returns true when the UTF-8 text has the same bytes in Tcl's form (no NUL, nothing beyond U+FFFF).
bool same_in_both_forms(std::string_view utf8);

/// Returns the object's string as well-formed UTF-8, with as many characters as Tk counts in it
/// when each character beyond U+FFFF counts as two; a lone surrogate becomes U+FFFD.
std::string to_utf8(Tcl_Obj* obj);

/// Returns Tcl's internal bytes converted to UTF-8, as to_utf8(Tcl_Obj*) does.
std::string to_utf8(const char* internal, int length);

}  // namespace tk
