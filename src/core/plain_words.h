// The words a banner uses for why the note file could not be written: what a
// person can act on (a full disk, a read-only note), not the system's text.
#pragma once

#include <string>

#include "core/error.h"

namespace core {

/// Says in plain words why the note file could not be written, decided by `error`'s code; a code
/// without words of its own gives "the note file could not be written (<text>)".
/// Thread: any thread; no state.
std::string plain_words(const Error& error);

}  // namespace core
