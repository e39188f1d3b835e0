// Console lines: one line of text on standard output, flushed at once.
#pragma once

#include <functional>
#include <string_view>

namespace console {

/// Prints one line on standard output (or the test sink) and flushes it.
void print_line(std::string_view line);

/// Routes console lines to `sink` instead of standard output; an empty function restores stdout.
void set_sink(std::function<void(std::string_view)> sink);

}  // namespace console
