// What the fuzz targets share: a check that stops the run on a broken promise,
// so the fuzzer keeps the input, and the note file's exact layout written out
// by hand as a second opinion on the writer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/note_file.h"

namespace fuzz {

/// Aborts with `what` on standard error when `ok` is false.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// Returns `text` (valid UTF-8) as a quoted JSON string: pure ASCII, short escapes, lower-case \u escapes.
std::string quoted_ascii(const std::string& text);

/// Returns the note file bytes for `note` built line by line from the layout rules.
std::string expected_note_layout(const core::NoteData& note);

/// Returns true if every byte is a line feed or lies between space and tilde.
bool pure_ascii(const std::string& bytes);

/// Returns true if no line ends in a blank, every indent is even, and no newline ends the text.
bool clean_lines(const std::string& bytes);

}  // namespace fuzz
