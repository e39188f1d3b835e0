// Text positions as Tk counts them, for code that walks the editor's text
// itself (undo, find).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace editing {

/// A text position as Tk counts it: lines from 1, characters from 0.
struct Pos {
  int line = 1;
  int ch = 0;
  auto operator<=>(const Pos&) const = default;
};

/// Reads a "line.char" position. Throws std::invalid_argument if it is not one.
inline Pos parse_pos(const std::string& index) {
  std::size_t dot = index.find('.');
  if (dot == 0 || dot == std::string::npos) throw std::invalid_argument("bad text position \"" + index + "\"");
  return Pos{std::stoi(index.substr(0, dot)), std::stoi(index.substr(dot + 1))};
}

/// Writes a position as "line.char".
inline std::string index_of(Pos pos) { return std::to_string(pos.line) + "." + std::to_string(pos.ch); }

/// Returns where `text` starting at `at` ends; Tcl counts a character beyond U+FFFF as two.
inline Pos pos_after(Pos at, std::string_view text) {
  for (unsigned char byte : text) {
    if (byte == '\n') {
      ++at.line;
      at.ch = 0;
    } else if ((byte & 0xC0) != 0x80) {
      at.ch += byte >= 0xF0 ? 2 : 1;
    }
  }
  return at;
}

}  // namespace editing
