// A system library opened when a feature first needs it, rather than linked
// into the program: every library the program links is loaded and bound at
// each start, before the window can paint, and the large ones (PDF drawing,
// HTML parsing) cost more than the rest of start-up together. No Tk here.
// Thread: a SharedLibrary is used by one thread at a time; opening and
// resolving are safe on any thread (the system's loader locks).
#pragma once

#include <initializer_list>
#include <string>

#include "core/error.h"

namespace core {

/// An opened shared library; closes it when destroyed. Move-only.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  /// Opens the first of `names` (sonames such as "libcairo.so.2") that the system's loader finds. False
  /// with `err` (every name's reason) when none opens.
  bool open(std::initializer_list<const char*> names, Error* err);

  /// True once a library is open.
  bool is_open() const { return handle_ != nullptr; }

  /// Resolves `name` into `*function`, whose type the library's own header gives (decltype(&name)).
  /// False with `err` when the library lacks it.
  template <typename Function>
  bool resolve(const char* name, Function** function, Error* err) const {
    void* address = find(name, err);
    *function = reinterpret_cast<Function*>(address);
    return address != nullptr;
  }

 private:
  void* find(const char* name, Error* err) const;
  void* handle_ = nullptr;
};

}  // namespace core
