#include "core/styled_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <optional>
#include <span>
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
StyledLine style_line(std::string_view text, std::span<Event> events) {
  StyledLine line;
  if (events.empty()) {
    add_run(line, text, Styles{});
    return line;
  }
  line.runs.reserve(events.size() + 1);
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
    if (stop == LONG_MAX) byte = text.size();  // no event ahead: the rest of the line is one run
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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool has_mark(const Styles& styles, int mark) {
  switch (static_cast<Mark>(mark)) {
    case Mark::strike: return styles.overstrike;
    case Mark::bold: return styles.bold;
    case Mark::italic: return styles.italic;
    case Mark::underline: return styles.underline;
  }
  return false;
}

Styles common(const Styles& a, const Styles& b) {
  Styles both;
  both.bold = a.bold && b.bold;
  both.italic = a.italic && b.italic;
  both.underline = a.underline && b.underline;
  both.overstrike = a.overstrike && b.overstrike;
  return both;
}

/// A run cut into its leading blanks, its core and its trailing blanks.
struct Piece {
  std::string_view lead, core, trail;
  std::size_t offset = 0;  // where lead starts in the content
  Styles styles;
};

}  // namespace

std::vector<InlineToken> inline_tokens(const std::string& content, const std::vector<StyledRun>& runs) {
  std::vector<Piece> pieces;
  std::size_t offset = 0;
  for (const StyledRun& run : runs) {
    std::string_view text = std::string_view(content).substr(offset, run.text.size());
    Piece piece;
    piece.offset = offset;
    piece.styles = run.styles;
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    piece.lead = text.substr(0, first);
    piece.core = text.substr(first, last - first);
    piece.trail = text.substr(last);
    pieces.push_back(piece);
    offset += run.text.size();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].core.empty()) continue;
    Styles before = i > 0 ? pieces[i - 1].styles : Styles{};
    Styles after = i + 1 < pieces.size() ? pieces[i + 1].styles : Styles{};
    pieces[i].styles = common(before, after);
  }

  std::vector<InlineToken> tokens;
  auto add_text = [&tokens](std::string_view text, std::size_t at) {
    if (!text.empty()) tokens.push_back(InlineToken{InlineToken::Kind::text, text, at});
  };
  std::vector<std::pair<int, int>> open;  // (mark, pair), outermost first
  int pairs = 0;
  std::string_view held;  // the last run's trailing blanks: they go after the marks that close there
  std::size_t held_at = 0;
  auto extent = [&](std::size_t from, int mark) {
    std::size_t end = from;
    while (end < pieces.size() && has_mark(pieces[end].styles, mark)) ++end;
    return end;
  };
  for (std::size_t i = 0; i <= pieces.size(); ++i) {
    const Styles now = i < pieces.size() ? pieces[i].styles : Styles{};
    std::size_t keep = 0;
    while (keep < open.size() && has_mark(now, open[keep].first)) ++keep;
    for (std::size_t k = open.size(); k > keep; --k)
      tokens.push_back(InlineToken{InlineToken::Kind::close, {}, 0, static_cast<Mark>(open[k - 1].first), open[k - 1].second});
    open.resize(keep);
    add_text(held, held_at);
    held = {};
    if (i == pieces.size()) break;
    const Piece& piece = pieces[i];
    add_text(piece.lead, piece.offset);
    std::vector<int> starting;
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
      bool is_open = std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.first == mark; });
      if (has_mark(now, mark) && !is_open) starting.push_back(mark);
    }
    std::stable_sort(starting.begin(), starting.end(), [&](int a, int b) { return extent(i, a) > extent(i, b); });
    for (int mark : starting) {
      open.emplace_back(mark, ++pairs);
      tokens.push_back(InlineToken{InlineToken::Kind::open, {}, 0, static_cast<Mark>(mark), pairs});
    }
    add_text(piece.core, piece.offset + piece.lead.size());
    held = piece.trail;
    held_at = piece.offset + piece.lead.size() + piece.core.size();
  }
  return tokens;
}

LineBlock line_block(const StyledLine& line) {
  LineBlock block;
  if (line.runs.empty()) return block;
  std::string joined;
  if (line.runs.size() > 1) joined = line.text();
  std::string_view text = line.runs.size() > 1 ? std::string_view(joined) : std::string_view(line.runs.front().text);
  if ((block.item = parse_item(text))) {
    block.kind = LineBlock::Kind::item;
    return block;
  }
  bool heading = std::all_of(line.runs.begin(), line.runs.end(), [](const StyledRun& run) { return run.styles.heading > 0; });
  if (heading && text.find_first_not_of(" \t") != std::string::npos) {
    block.kind = LineBlock::Kind::heading;
    block.heading = line.runs.front().styles.heading;
    return block;
  }
  block.kind = LineBlock::Kind::paragraph;
  return block;
}

std::vector<StyledRun> runs_after(const StyledLine& line, std::size_t bytes) {
  std::vector<StyledRun> rest;
  for (const StyledRun& run : line.runs) {
    if (bytes >= run.text.size()) {
      bytes -= run.text.size();
      continue;
    }
    rest.push_back(StyledRun{run.text.substr(bytes), run.styles});
    bytes = 0;
  }
  return rest;
}

std::size_t text_bytes(const std::vector<StyledLine>& lines) {
  std::size_t bytes = 0;
  for (const StyledLine& line : lines)
    for (const StyledRun& run : line.runs) bytes += run.text.size();
  return bytes;
}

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
  // The events of every line in one array, line by line: counted first, then put in place.
  struct LineEvent {
    std::size_t line;  // from 0
    Event event;
  };
  std::vector<LineEvent> found;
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
      found.push_back(LineEvent{static_cast<std::size_t>(line - 1), Event{from, *style, +1}});
      found.push_back(LineEvent{static_cast<std::size_t>(line - 1), Event{to, *style, -1}});
    }
  }
  std::vector<std::size_t> first(texts.size() + 1, 0);  // where each line's events start
  for (const LineEvent& e : found) ++first[e.line + 1];
  for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  std::vector<Event> events(found.size());
  std::vector<std::size_t> next(first.begin(), first.end() - 1);
  for (const LineEvent& e : found) events[next[e.line]++] = e.event;  // in the ranges' order, as before

  std::vector<StyledLine> lines;
  lines.reserve(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i)
    lines.push_back(style_line(texts[i], std::span<Event>(events).subspan(first[i], first[i + 1] - first[i])));
  return lines;
}

}  // namespace core
