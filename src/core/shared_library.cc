#include "core/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace core {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

bool SharedLibrary::open(std::initializer_list<const char*> names, Error* err) {
  std::string reasons;
  for (const char* name : names) {
    // Bound at once, so that a missing function shows here rather than as a crash later; kept local, so
    // that its symbols never stand in for another library's; never unloaded, since libraries that
    // register types with GLib cannot be unloaded safely (closing only drops the reference).
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle != nullptr) {
      if (handle_ != nullptr) ::dlclose(handle_);
      handle_ = handle;
      return true;
    }
    const char* why = ::dlerror();
    if (!reasons.empty()) reasons += "; ";
    reasons += why != nullptr ? why : name;
  }
  *err = Error{NO_CODE, reasons};
  return false;
}

void* SharedLibrary::find(const char* name, Error* err) const {
  if (handle_ == nullptr) {
    *err = Error{NO_CODE, std::string("no library is open to find ") + name};
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) {
    const char* why = ::dlerror();
    *err = Error{NO_CODE, why != nullptr ? why : std::string(name) + ": not found"};
  }
  return address;
}

}  // namespace core
