/*
 * Passes each line to one process-wide sink, without a newline, or to stdout when none is set.
 */
#include "app/console.h"

#include <cstdio>
#include <string>
#include <utility>

namespace console {

namespace {
// The static is built on first call, whatever the initialisation order.
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> current;
  return current;
}
}  // namespace

void print_line(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void set_sink(std::function<void(std::string_view)> new_sink) { sink() = std::move(new_sink); }

}  // namespace console
