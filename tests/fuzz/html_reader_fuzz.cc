// Any bytes as clipboard HTML: the text is valid UTF-8 within its limit and
// never ends in a line break; every range is of a known kind, lies on one line
// of the text and covers at least one character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "core/format_kinds.h"
#include "core/html_reader.h"
#include "core/note_file.h"
#include "core/utf16_units.h"

namespace {

/// Reads "line.column"; false when it is not two numbers.
bool parse_position(const std::string& text, std::size_t* line, std::size_t* column) {
  std::size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != dot && (text[i] < '0' || text[i] > '9')) return false;
  *line = std::stoul(text.substr(0, dot));
  *column = std::stoul(text.substr(dot + 1));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  // Small limits, so that short inputs reach them too.
  core::HtmlLimits limits;
  limits.max_html_bytes = 1 << 16;
  limits.max_text_bytes = 1 << 12;
  limits.max_depth = 24;
  const core::HtmlText read = core::read_html(html, limits);
  fuzz::require(core::is_valid_utf8(read.text), "the text is valid UTF-8");
  fuzz::require(read.text.size() <= limits.max_text_bytes, "the text stays within its limit");
  fuzz::require(read.text.empty() || read.text.back() != '\n', "no line break at the end");
  fuzz::require(read.cuts.html == (size > limits.max_html_bytes), "a cut of the HTML only when it is longer");
  std::vector<std::string_view> lines;
  std::string_view rest = read.text;
  for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
    lines.push_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  lines.push_back(rest);
  for (const core::PlannedRange& range : read.ranges) {
    fuzz::require(range.type && core::find_kind(*range.type) != nullptr, "a known kind");
    std::size_t start_line = 0, start_column = 0, end_line = 0, end_column = 0;
    fuzz::require(parse_position(range.start, &start_line, &start_column) &&
                      parse_position(range.end, &end_line, &end_column),
                  "positions parse");
    fuzz::require(start_line == end_line && start_line >= 1 && start_line <= lines.size(), "on one line of the text");
    fuzz::require(start_column < end_column, "at least one character");
    fuzz::require(end_column <= core::utf16_length(lines[start_line - 1]), "inside its line");
  }
  return 0;
}
