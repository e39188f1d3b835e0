// How the application state holds a feature's object whose class lives in a layer above it:
// the layer that makes the object gives the way to delete it, so the state needs only the name.
#pragma once

#include <memory>
#include <utility>

namespace app {

/// Sole ownership of a feature object; deleting it needs no complete type where it is held.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

/// An empty owner, as the application state starts out.
template <class T>
Owned<T> no_owner() {
  return Owned<T>(nullptr, [](T*) {});
}

/// Makes a feature object; call it where T is a complete type (the feature's own layer or above).
template <class T, class... Args>
Owned<T> make_owned(Args&&... args) {
  return Owned<T>(new T(std::forward<Args>(args)...), [](T* object) { delete object; });
}

}  // namespace app
