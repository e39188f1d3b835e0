#include "editing/delete_line.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/console.h"

namespace editing {

namespace {

/// Returns the line number of a "line.char" position. Throws std::invalid_argument if it has none.
int line_of(const std::string& position) {
  std::size_t dot = position.find('.');
  if (dot == 0 || dot == std::string::npos) throw std::invalid_argument("bad text position \"" + position + "\"");
  return std::stoi(position.substr(0, dot));
}

}  // namespace

void delete_line(app::AppState& state) {
  try {
    std::string cursor = widgets::editor_insert_mark(state.editor);
    int line = line_of(cursor);
    core::print(core::CURSOR_POSITION, cursor);
    // On the last line this range reaches the end of the text; Tk then takes the
    // line break before the line instead of the closing newline it always keeps.
    widgets::editor_delete(state.editor, {std::to_string(line) + ".0", std::to_string(line + 1) + ".0"});
    core::print(core::LINE_DELETED);
  } catch (const std::exception& error) {
    core::print(core::LINE_DELETE_FAILED, error.what());
  }
}

}  // namespace editing
