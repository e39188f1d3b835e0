// An owned reference to a Tcl object. Raw Tcl_Obj pointers and Tcl's own
// reference counting stay inside src/tk; everything above holds a tk::Obj.
#pragma once

#include <cstddef>

struct Tcl_Obj;
struct Tcl_Interp;

namespace tk {

/// Holds one reference to a Tcl object: taken on construction, given back on destruction.
class Obj {
 public:
  /// Holds nothing.
  Obj() = default;
  /// Takes a reference to `raw` (its count goes up by one); null holds nothing.
  explicit Obj(Tcl_Obj* raw);
  /// Moves the reference; `other` holds nothing afterwards.
  Obj(Obj&& other) noexcept;
  /// Gives back the held reference, then takes over `other`'s.
  Obj& operator=(Obj&& other) noexcept;
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;
  /// Gives back the held reference (the object is freed when it was the last).
  ~Obj();

  /// Returns a second owner of the same object.
  Obj share() const;
  /// Returns the object, still owned by this handle; for src/tk only.
  Tcl_Obj* get() const { return raw_; }
  /// Returns true when a object is held.
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  Tcl_Obj* raw_ = nullptr;
};

/// Returns the object's reference count (0 for an empty handle); for tests of the handle itself.
int ref_count(const Obj& obj);

}  // namespace tk
