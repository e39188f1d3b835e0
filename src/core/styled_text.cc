#include "core/styled_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

#include "core/format_kinds.h"

namespace core {

namespace {

/// The style a format kind sets, by its place in FORMAT_KINDS' names.
enum StyleIndex { BOLD, ITALIC, UNDERLINE, OVERSTRIKE, HEADING1, HEADING2, HEADING3, STYLE_COUNT };

std::optional<StyleIndex> style_of(const std::optional<std::string>& type) {
  if (!type) return std::nullopt;
  static constexpr std::array<std::pair<std::string_view, StyleIndex>, STYLE_COUNT> NAMES = {{
      {"bold", BOLD},
      {"italic", ITALIC},
      {"underline", UNDERLINE},
      {"overstrike", OVERSTRIKE},
      {"heading", HEADING1},
      {"heading2", HEADING2},
      {"heading3", HEADING3},
  }};
  for (const auto& [name, index] : NAMES)
    if (*type == name) return index;
  return std::nullopt;
}

struct Position {
  long line = 0;
  long column = 0;
};

/// Reads "line.column"; nullopt for anything else.
std::optional<Position> parse_position(const std::string& text) {
  std::size_t dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  Position pos;
  const char* begin = text.data();
  auto [line_end, line_error] = std::from_chars(begin, begin + dot, pos.line);
  auto [column_end, column_error] = std::from_chars(begin + dot + 1, begin + text.size(), pos.column);
  if (line_error != std::errc() || column_error != std::errc() || line_end != begin + dot ||
      column_end != begin + text.size() || pos.line < 1 || pos.column < 0)
    return std::nullopt;
  return pos;
}

/// One style starting (+1) or ending (-1) at a column of a line.
struct Event {
  long column;
  int style;
  int delta;
};

Styles styles_of(const std::array<int, STYLE_COUNT>& counts) {
  Styles styles;
  styles.bold = counts[BOLD] > 0;
  styles.italic = counts[ITALIC] > 0;
  styles.underline = counts[UNDERLINE] > 0;
  styles.overstrike = counts[OVERSTRIKE] > 0;
  styles.heading = counts[HEADING1] > 0 ? 1 : counts[HEADING2] > 0 ? 2 : counts[HEADING3] > 0 ? 3 : 0;
  return styles;
}

/// Returns the UTF-16 units of the character starting with `lead`.
int units_of(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

/// Returns the length of the UTF-8 sequence starting with `lead` (1 for a byte that starts none).
std::size_t bytes_of(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void add_run(StyledLine& line, std::string_view text, const Styles& styles) {
  if (text.empty()) return;
  if (!line.runs.empty() && line.runs.back().styles == styles) {
    line.runs.back().text.append(text);
    return;
  }
  line.runs.push_back(StyledRun{std::string(text), styles});
}

/// Cuts `text` into runs at the events' columns.
StyledLine style_line(std::string_view text, std::vector<Event>& events) {
  StyledLine line;
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.column < b.column; });
  std::array<int, STYLE_COUNT> counts{};
  std::size_t byte = 0;
  long column = 0;
  std::size_t next = 0;
  while (byte < text.size() || next < events.size()) {
    // Apply every event at this column, then take the text up to the next event's column.
    while (next < events.size() && events[next].column <= column) {
      counts[static_cast<std::size_t>(events[next].style)] += events[next].delta;
      ++next;
    }
    long stop = next < events.size() ? events[next].column : LONG_MAX;
    std::size_t from = byte;
    while (byte < text.size() && column < stop) {
      unsigned char lead = static_cast<unsigned char>(text[byte]);
      column += units_of(lead);
      byte = std::min(text.size(), byte + bytes_of(lead));
    }
    add_run(line, text.substr(from, byte - from), styles_of(counts));
    if (byte >= text.size()) break;
  }
  return line;
}

}  // namespace

std::string StyledLine::text() const {
  std::string all;
  for (const StyledRun& run : runs) all += run.text;
  return all;
}

std::vector<StyledLine> styled_lines(const std::string& content, const std::vector<PlannedRange>& ranges) {
  std::vector<std::string_view> texts;
  std::string_view rest = content;
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) {
      texts.push_back(rest);
      break;
    }
    texts.push_back(rest.substr(0, newline));
    rest.remove_prefix(newline + 1);
  }
  std::vector<std::vector<Event>> events(texts.size());
  const long count = static_cast<long>(texts.size());
  for (const PlannedRange& range : ranges) {
    std::optional<StyleIndex> style = style_of(range.type);
    std::optional<Position> start = parse_position(range.start);
    std::optional<Position> end = parse_position(range.end);
    if (!style || !start || !end || start->line > count) continue;
    if (end->line > count) end = Position{count, LONG_MAX};
    if (end->line < start->line || (end->line == start->line && end->column <= start->column)) continue;
    for (long line = start->line; line <= end->line; ++line) {
      long from = line == start->line ? start->column : 0;
      long to = line == end->line ? end->column : LONG_MAX;
      if (to <= from) continue;
      auto& line_events = events[static_cast<std::size_t>(line - 1)];
      line_events.push_back(Event{from, *style, +1});
      line_events.push_back(Event{to, *style, -1});
    }
  }
  std::vector<StyledLine> lines;
  lines.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) lines.push_back(style_line(texts[i], events[i]));
  return lines;
}

}  // namespace core
