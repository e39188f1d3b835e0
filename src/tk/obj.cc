/*
 * Keeps one reference count for each non-null handle; a move passes that count on without changing
 * it.
 */
#include "tk/obj.h"

#include <utility>

#include <tcl.h>

namespace tk {

Obj::Obj(Tcl_Obj* raw) : raw_(raw) {
  if (raw_ != nullptr) Tcl_IncrRefCount(raw_);
}

Obj::Obj(Obj&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}

Obj& Obj::operator=(Obj&& other) noexcept {
  // Without this test a self-move could free the object and keep its pointer.
  if (this != &other) {
    if (raw_ != nullptr) Tcl_DecrRefCount(raw_);
    raw_ = std::exchange(other.raw_, nullptr);
  }
  return *this;
}

Obj::~Obj() {
  if (raw_ != nullptr) Tcl_DecrRefCount(raw_);
}

Obj Obj::share() const { return Obj(raw_); }

int ref_count(const Obj& obj) { return obj.get() == nullptr ? 0 : obj.get()->refCount; }

}  // namespace tk
