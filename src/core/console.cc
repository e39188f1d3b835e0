/*
 * Builds each line whole, then hands it to the sink without a newline if one is set and the
 * message is for standard output, else writes it with a newline to its stream.
 */
#include "core/console.h"

#include <cstdio>
#include <string>
#include <utility>

namespace core {

namespace {
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> current;
  return current;
}
}  // namespace

void print(const Message& message, std::string_view tail) {
  std::string line;
  line.reserve(message.text.size() + tail.size() + 1);
  line.append(message.text);
  // A tail passed with a Tail::none message is dropped.
  if (message.tail != Tail::none) line.append(tail);
  if (message.stream == Stream::out && sink()) {
    sink()(line);
    return;
  }
  line.push_back('\n');
  FILE* stream = message.stream == Stream::out ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void set_sink(std::function<void(std::string_view)> new_sink) { sink() = std::move(new_sink); }

}  // namespace core
