#include "core/styled_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <optional>
#include <thread>
#include <utility>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/format_kinds.h"
#include "core/thread_beside.h"

namespace core {

namespace {

/// The style a format kind sets, by its place in FORMAT_KINDS' names.
enum StyleIndex { BOLD, ITALIC, UNDERLINE, OVERSTRIKE, HEADING1, HEADING2, HEADING3, STYLE_COUNT };

/// The name of each style's format kind, by StyleIndex.
constexpr std::array<std::string_view, STYLE_COUNT> STYLE_NAMES = {"bold",     "italic",   "underline", "overstrike",
                                                                  "heading",  "heading2", "heading3"};
constexpr std::size_t SHORTEST_NAME = 4;
constexpr std::size_t LONGEST_NAME = 10;

/// The style a name of `size` bytes whose last byte is odd (1) or even (0) can only be, or -1: length and
/// last byte tell every name apart.
constexpr auto STYLE_BY_SHAPE = [] {
  std::array<std::array<int, 2>, LONGEST_NAME + 1> table{};
  for (auto& row : table) row = {-1, -1};
  for (std::size_t style = 0; style < STYLE_COUNT; ++style) {
    const std::string_view name = STYLE_NAMES[style];
    table[name.size()][static_cast<unsigned char>(name.back()) & 1] = static_cast<int>(style);
  }
  return table;
}();

/// Returns the 4 bytes at `p` as a number.
std::uint32_t four_bytes(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

/// Returns the style of format kind `type`; STYLE_COUNT for a name that is no kind. (A plain number rather
/// than an optional: the optional came back through memory, in two stores read as one, which stalls.)
StyleIndex style_of(std::string_view type) {
  // Format kinds come in any order, so the name is told by table and compared whole without branching on
  // it: three 4-byte pieces at its start, its end and in between cover any name of 4 to 10 bytes.
  const std::size_t size = type.size();
  if (size < SHORTEST_NAME || size > LONGEST_NAME) return STYLE_COUNT;
  const int style = STYLE_BY_SHAPE[size][static_cast<unsigned char>(type.back()) & 1];
  if (style < 0) return STYLE_COUNT;
  const char* name = STYLE_NAMES[static_cast<std::size_t>(style)].data();
  const char* p = type.data();
  const std::size_t middle = std::min<std::size_t>(4, size - 4);
  const std::uint32_t differ = (four_bytes(p) ^ four_bytes(name)) | (four_bytes(p + size - 4) ^ four_bytes(name + size - 4)) |
                               (four_bytes(p + middle) ^ four_bytes(name + middle));
  if (differ != 0) return STYLE_COUNT;
  return static_cast<StyleIndex>(style);
}

struct Position {
  long line = 0;
  long column = 0;
};

/// Reads a decimal number as std::from_chars reads a long: an optional '-', then one digit at least, all
/// of [p, end) taken. False for anything else and for a number past LONG_MAX either way (LONG_MIN itself
/// too, which no position can be).
bool parse_number(const char* p, const char* end, long* value) {
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end) return false;
  unsigned long n = 0;
  // Up to 18 digits cannot pass LONG_MAX: only longer numbers are checked for it, digit by digit.
  constexpr long SAFE_DIGITS = 18;
  const bool may_pass = end - p > SAFE_DIGITS;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9 || (may_pass && n > (static_cast<unsigned long>(LONG_MAX) - digit) / 10)) return false;
    n = n * 10 + digit;
  }
  *value = negative ? -static_cast<long>(n) : static_cast<long>(n);
  return true;
}

/// Reads "line.column"; false for anything else.
bool parse_position(std::string_view text, Position* pos) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // Most positions are two short runs of digits around a dot: read in one pass.
  constexpr long SHORT = 18;  // digits that cannot pass LONG_MAX
  const char* p = begin;
  unsigned long line = 0;
  for (; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p) line = line * 10 + static_cast<unsigned>(*p - '0');
  const char* const digits_end = p;
  if (digits_end > begin && digits_end - begin <= SHORT && digits_end < end && *digits_end == '.') {
    unsigned long column = 0;
    for (p = digits_end + 1; p < end && static_cast<unsigned>(*p - '0') <= 9; ++p)
      column = column * 10 + static_cast<unsigned>(*p - '0');
    if (p == end && p > digits_end + 1 && p - digits_end - 1 <= SHORT) {
      pos->line = static_cast<long>(line);
      pos->column = static_cast<long>(column);
      return pos->line >= 1;
    }
  }
  // Anything else (a sign, a long number, no dot): read as std::from_chars would, to the same verdict.
  const char* dot = begin;
  while (dot < end && *dot != '.') ++dot;
  if (dot == end) return false;
  return parse_number(begin, dot, &pos->line) && parse_number(dot + 1, end, &pos->column) && pos->line >= 1 &&
         pos->column >= 0;
}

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

/// Adds `text`, which follows the last run's text in memory, to `line`.
inline void add_run(StyledLine& line, std::string_view text, const Styles& styles) {
  if (text.empty()) return;
  if (!line.runs.empty() && line.runs.back().styles == styles) {
    std::string_view& last = line.runs.back().text;
    last = std::string_view(last.data(), last.size() + text.size());
    return;
  }
  line.runs.push_back(StyledRun{text, styles});
}

/// Returns true if the 8 bytes at `at` are all ASCII.
bool ascii8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

/// Returns the byte of `text` where a cut at `column` falls: after every character that starts before the
/// column (a character of two units that the column splits goes before the cut), at most the text's end.
/// The text's first `plain` bytes are ASCII (more may be).
std::size_t byte_at_column(std::string_view text, std::size_t plain, long column) {
  if (static_cast<unsigned long>(column) <= plain) return static_cast<std::size_t>(column);
  std::size_t byte = plain;
  long at = static_cast<long>(plain);
  while (byte < text.size() && at < column) {
    if (byte + 8 <= text.size() && ascii8(text.data() + byte)) {
      // ASCII: a byte, a unit each.
      const long step = std::min(8L, column - at);
      byte += static_cast<std::size_t>(step);
      at += step;
      continue;
    }
    const unsigned char lead = static_cast<unsigned char>(text[byte]);
    at += units_of(lead);
    byte = std::min(text.size(), byte + bytes_of(lead));
  }
  return byte;
}

/// Returns the formats of style `style` alone.
Styles styles_of_one(int style) {
  Styles styles;
  switch (static_cast<StyleIndex>(style)) {
    case BOLD: styles.bold = true; break;
    case ITALIC: styles.italic = true; break;
    case UNDERLINE: styles.underline = true; break;
    case OVERSTRIKE: styles.overstrike = true; break;
    case HEADING1: styles.heading = 1; break;
    case HEADING2: styles.heading = 2; break;
    case HEADING3: styles.heading = 3; break;
    case STYLE_COUNT: break;
  }
  return styles;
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

}  // namespace

bool has_marks(std::span<const StyledRun> runs) {
  return std::any_of(runs.begin(), runs.end(), [](const StyledRun& run) {
    return run.styles.bold || run.styles.italic || run.styles.underline || run.styles.overstrike;
  });
}

std::span<const InlineToken> InlineTokenizer::cut(std::string_view content, std::span<const StyledRun> runs) {
  // The pieces' room is kept from line to line, never emptied: the line's are its first runs.size().
  if (pieces_.size() < runs.size()) pieces_.resize(runs.size());
  const std::span<Piece> pieces(pieces_.data(), runs.size());
  std::size_t offset = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const StyledRun& run = runs[r];
    std::string_view text = content.substr(offset, run.text.size());
    Piece& piece = pieces[r];
    piece.offset = offset;
    piece.styles = run.styles;
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    piece.lead = text.substr(0, first);
    piece.core = text.substr(first, last - first);
    piece.trail = text.substr(last);
    offset += run.text.size();
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].core.empty()) continue;
    Styles before = i > 0 ? pieces[i - 1].styles : Styles{};
    Styles after = i + 1 < pieces.size() ? pieces[i + 1].styles : Styles{};
    pieces[i].styles = common(before, after);
  }

  // Each piece, and the end after the last, adds at most its held and leading blanks, its core, and a
  // closing and an opening for each mark.
  const std::size_t most = (pieces.size() + 1) * (3 + 2 * MARK_COUNT);
  if (room_ < most) {
    room_ = std::max(most, 2 * room_);
    tokens_ = std::make_unique_for_overwrite<InlineToken[]>(room_);
  }
  InlineToken* const tokens = tokens_.get();
  std::size_t made = 0;
  auto add_text = [tokens, &made](std::string_view text, std::size_t at) {
    if (!text.empty()) tokens[made++] = InlineToken{InlineToken::Kind::text, text, at};
  };
  std::vector<std::pair<int, int>>& open = open_;
  open.clear();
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
      tokens[made++] = InlineToken{InlineToken::Kind::close, {}, 0, static_cast<Mark>(open[k - 1].first), open[k - 1].second};
    open.resize(keep);
    add_text(held, held_at);
    held = {};
    if (i == pieces.size()) break;
    const Piece& piece = pieces[i];
    add_text(piece.lead, piece.offset);
    // The marks starting here, the longest lasting first (of as long ones, in Mark's order).
    std::array<std::pair<int, std::size_t>, MARK_COUNT> starting;  // (mark, end of its extent)
    std::size_t count = 0;
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
      if (!has_mark(now, mark)) continue;
      if (std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.first == mark; })) continue;
      std::pair<int, std::size_t> entry{mark, extent(i, mark)};
      std::size_t at = count++;
      for (; at > 0 && starting[at - 1].second < entry.second; --at) starting[at] = starting[at - 1];
      starting[at] = entry;
    }
    for (std::size_t s = 0; s < count; ++s) {
      open.emplace_back(starting[s].first, ++pairs);
      tokens[made++] = InlineToken{InlineToken::Kind::open, {}, 0, static_cast<Mark>(starting[s].first), pairs};
    }
    add_text(piece.core, piece.offset + piece.lead.size());
    held = piece.trail;
    held_at = piece.offset + piece.lead.size() + piece.core.size();
  }
  return {tokens, made};
}

std::vector<InlineToken> inline_tokens(std::string_view content, std::span<const StyledRun> runs) {
  InlineTokenizer tokenizer;
  const std::span<const InlineToken> tokens = tokenizer.cut(content, runs);
  return std::vector<InlineToken>(tokens.begin(), tokens.end());
}

std::string_view text_of(const StyledLine& line, std::string* scratch) {
  if (line.runs.empty()) return {};
  const char* start = line.runs.front().text.data();
  const char* end = start;
  for (const StyledRun& run : line.runs) {
    if (run.text.data() != end) {
      *scratch = line.text();
      return *scratch;
    }
    end += run.text.size();
  }
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

LineBlock line_block(const StyledLine& line) {
  LineBlock block;
  if (line.runs.empty()) return block;
  std::string joined;
  std::string_view text = text_of(line, &joined);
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

void runs_after(const StyledLine& line, std::size_t bytes, std::vector<StyledRun>* rest) {
  rest->clear();
  for (const StyledRun& run : line.runs) {
    if (bytes >= run.text.size()) {
      bytes -= run.text.size();
      continue;
    }
    rest->push_back(StyledRun{run.text.substr(bytes), run.styles});
    bytes = 0;
  }
}

std::vector<StyledRun> runs_after(const StyledLine& line, std::size_t bytes) {
  std::vector<StyledRun> rest;
  runs_after(line, bytes, &rest);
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

void StyledNote::split(std::string_view content) {
  bytes_ = content.size();
  const char* const begin = content.data();
  const std::size_t size = content.size();
  constexpr std::size_t NONE = SIZE_MAX;
  std::size_t start = 0;         // where the line being read starts
  std::size_t first_high = NONE;  // its first byte beyond ASCII, once seen
  auto line_ends_at = [&](std::size_t newline) {
    texts_.emplace_back(begin + start, newline - start);
    plains_.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(std::min(first_high, newline) - start, UINT32_MAX)));
    start = newline + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // The newlines and the bytes beyond ASCII of 16 bytes at a time, in two masks.
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    // The first byte beyond ASCII here at or after `from`, or NONE.
    auto high_from = [&](std::size_t from) {
      if (from >= i + 16) return NONE;
      const unsigned after = from > i ? high & (~0u << (from - i)) : high;
      return after != 0 ? i + static_cast<std::size_t>(__builtin_ctz(after)) : NONE;
    };
    if (first_high == NONE && high != 0) first_high = high_from(start);
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))); mask != 0; mask &= mask - 1) {
      line_ends_at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      first_high = high != 0 ? high_from(start) : NONE;
    }
  }
#endif
  for (; i < size; ++i) {
    if (begin[i] == '\n') {
      line_ends_at(i);
      first_high = NONE;
    } else if (first_high == NONE && static_cast<unsigned char>(begin[i]) >= 0x80) {
      first_high = i;
    }
  }
  // A last line without a newline of its own.
  if (start < size) line_ends_at(size);
}

void StyledNote::add_range(int style, std::string_view start_text, std::string_view end_text,
                           Found* found) const {
  const long count = static_cast<long>(texts_.size());
  Position start;
  Position end;
  if (!parse_position(start_text, &start) || !parse_position(end_text, &end) || start.line > count) return;
  if (end.line > count) end = Position{count, LONG_MAX};
  if (end.line < start.line || (end.line == start.line && end.column <= start.column)) return;
  if (start.line == end.line) {
    // Most ranges lie in one line.
    found->add(static_cast<std::size_t>(start.line - 1), Event(start.column, style, true));
    found->add(static_cast<std::size_t>(start.line - 1), Event(end.column, style, false));
    return;
  }
  for (long line = start.line; line <= end.line; ++line) {
    long from = line == start.line ? start.column : 0;
    long to = line == end.line ? end.column : LONG_MAX;
    if (to <= from) continue;
    found->add(static_cast<std::size_t>(line - 1), Event(from, style, true));
    found->add(static_cast<std::size_t>(line - 1), Event(to, style, false));
  }
}

void StyledNote::Found::add_out_of_order(std::size_t line) {
  if (in_order) {
    in_order = false;
    lines.reserve(events.capacity());
    for (std::size_t i = 0; i + 1 < counts.size(); ++i) lines.insert(lines.end(), counts[i + 1], i);
  }
  lines.push_back(line);
}

void StyledNote::place(Found&& found) {
  // Counted first; then, unless they came in line order already (as the editor gives them), put in place
  // line by line; then each line's put in column order.
  if (found.in_order) {
    first_ = std::move(found.counts);
  } else {
    first_.assign(texts_.size() + 1, 0);
    for (const std::size_t line : found.lines) ++first_[line + 1];
  }
  for (std::size_t i = 1; i < first_.size(); ++i) first_[i] += first_[i - 1];
  if (found.in_order) {
    events_ = std::move(found.events);
  } else {
    events_.resize(found.events.size());
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    for (std::size_t k = 0; k < found.events.size(); ++k) events_[next[found.lines[k]]++] = found.events[k];
  }
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    // A line has few events: an insertion sort.
    Event* begin = events_.data() + first_[i];
    Event* end = events_.data() + first_[i + 1];
    for (Event* e = begin + 1; e < end; ++e) {
      const Event moving = *e;
      Event* at = e;
      for (; at > begin && at[-1].column() > moving.column(); --at) *at = at[-1];
      *at = moving;
    }
  }
}

StyledNote::StyledNote(std::string_view content, const std::vector<PlannedRange>& ranges) {
  split(content);
  Found found;
  found.events.reserve(ranges.size() * 2);
  found.counts.assign(texts_.size() + 1, 0);
  for (const PlannedRange& range : ranges) {
    if (!range.type) continue;
    const StyleIndex style = style_of(*range.type);
    if (style != STYLE_COUNT) add_range(style, range.start, range.end, &found);
  }
  place(std::move(found));
}

StyledNote::StyledNote(const NoteData& note) {
  split(note.content);
  Found found;
  std::size_t ranges = 0;
  for (const FormatEntry& entry : note.formatting) ranges += entry.ranges.size();
  found.events.reserve(ranges * 2);
  found.counts.assign(texts_.size() + 1, 0);
  for (const FormatEntry& entry : note.formatting) {
    const StyleIndex style = style_of(entry.type);
    if (style == STYLE_COUNT) continue;
    for (const TextRange& range : entry.ranges) add_range(style, range.first, range.second, &found);
  }
  place(std::move(found));
}

void StyledNote::line(std::size_t index, StyledLine* line) const {
  // Cuts the text into runs at the events' columns.
  std::vector<StyledRun>& runs = line->runs;
  const std::string_view text = texts_[index];
  const std::span<const Event> events(events_.data() + first_[index], first_[index + 1] - first_[index]);
  if (events.empty()) {
    runs.clear();
    add_run(*line, text, Styles{});
    return;
  }
  // Each cut but the first is at an event: room for a run more than the events, cut to the runs made.
  runs.resize(events.size() + 1);
  std::size_t made = 0;
  auto add = [&runs, &made](std::string_view text, const Styles& styles) {
    if (text.empty()) return;
    if (made > 0 && runs[made - 1].styles == styles) {
      // The text follows the last run's in memory.
      std::string_view& last = runs[made - 1].text;
      last = std::string_view(last.data(), last.size() + text.size());
      return;
    }
    runs[made++] = StyledRun{text, styles};
  };
  std::array<int, STYLE_COUNT> counts{};
  // Up to the first character beyond ASCII, a byte is a column.
  const std::size_t plain = plains_[index];
  std::size_t byte = 0;
  long column = 0;
  std::size_t next = 0;
  while (byte < text.size() || next < events.size()) {
    // Apply every event at this column, then take the text up to the next event's column.
    while (next < events.size() && events[next].column() <= column) {
      counts[static_cast<std::size_t>(events[next].style())] += events[next].delta();
      ++next;
    }
    long stop = next < events.size() ? events[next].column() : LONG_MAX;
    std::size_t from = byte;
    if (stop == LONG_MAX) byte = text.size();  // no event ahead: the rest of the line is one run
    if (byte < plain && column < stop) {
      const std::size_t to = std::min(plain, byte + static_cast<std::size_t>(stop - column));
      column += static_cast<long>(to - byte);
      byte = to;
    }
    while (byte < text.size() && column < stop) {
      if (byte + 8 <= text.size() && ascii8(text.data() + byte)) {
        // ASCII: a byte, a unit each.
        const long step = std::min(8L, stop - column);
        byte += static_cast<std::size_t>(step);
        column += step;
        continue;
      }
      unsigned char lead = static_cast<unsigned char>(text[byte]);
      column += units_of(lead);
      byte = std::min(text.size(), byte + bytes_of(lead));
    }
    add(text.substr(from, byte - from), styles_of(counts));
    if (byte >= text.size()) break;
  }
  runs.resize(made);
}

bool StyledNote::single_span(std::size_t index, Span* span) const {
  const std::size_t first = first_[index];
  const std::size_t count = first_[index + 1] - first;
  *span = Span{};
  if (count == 0) return true;
  if (count != 2) return false;
  // One range: its start, then its end (columns rise along a line, and a range never ends where it starts).
  const Event& start = events_[first];
  const Event& end = events_[first + 1];
  const std::string_view text = texts_[index];
  const std::size_t plain = plains_[index];
  span->from = byte_at_column(text, plain, start.column());
  span->to = byte_at_column(text, plain, end.column());
  span->styles = styles_of_one(start.style());
  return true;
}

SpanMark span_mark(std::string_view text, const StyledNote::Span& span) {
  SpanMark found;
  // The first of the marks in Mark's order, found without a branch for each (formats come in any order).
  const Styles& styles = span.styles;
  static_assert(static_cast<int>(Mark::strike) == 0 && static_cast<int>(Mark::bold) == 1 &&
                static_cast<int>(Mark::italic) == 2 && static_cast<int>(Mark::underline) == 3);
  const unsigned marks = (styles.overstrike ? 1u : 0u) | (styles.bold ? 2u : 0u) | (styles.italic ? 4u : 0u) |
                         (styles.underline ? 8u : 0u);
  std::size_t from = span.from;
  std::size_t to = std::min(span.to, text.size());
  while (from < to && is_blank(text[from])) ++from;
  while (to > from && is_blank(text[to - 1])) --to;
  if (marks != 0 && from != to) found.mark = static_cast<Mark>(std::countr_zero(marks));
  found.from = from;
  found.to = to;
  return found;
}

LineBlock::Kind StyledNote::kind(std::size_t index) const {
  StyledLine styled;
  line(index, &styled);
  return line_block(styled).kind;
}

bool StyledNote::breaks_before(std::size_t index) const {
  if (index == 0 || index >= size()) return false;
  const LineBlock::Kind above = kind(index - 1);
  return above == LineBlock::Kind::paragraph || above == LineBlock::Kind::heading;
}

std::size_t StyledNote::break_near(std::size_t byte, std::size_t reach) const {
  // The line that starts nearest the byte.
  const char* target = texts_.front().data() + byte;
  const std::size_t at = static_cast<std::size_t>(
      std::lower_bound(texts_.begin(), texts_.end(), target, [](std::string_view text, const char* p) { return text.data() < p; }) -
      texts_.begin());
  for (std::size_t step = 0; step < reach; ++step) {
    if (at + step < size() && breaks_before(at + step)) return at + step;
    if (step < at && breaks_before(at - step)) return at - step;
  }
  return 0;
}

std::size_t StyledNote::middle_break() const {
  // Below this a second thread costs about what it saves.
  constexpr std::size_t SMALLEST = 256 * 1024;
  // How far from the middle to look, in lines either way.
  constexpr std::size_t REACH = 256;
  if (bytes_ < SMALLEST || size() < 2) return 0;
  return break_near(bytes_ / 2, REACH);
}

std::vector<std::size_t> StyledNote::breaks(std::size_t part_bytes) const {
  // How far from each part's end to look, in lines either way.
  constexpr std::size_t REACH = 256;
  std::vector<std::size_t> found;
  if (part_bytes == 0 || bytes_ < 2 * part_bytes || size() < 2) return found;
  for (std::size_t byte = part_bytes; byte + part_bytes / 2 < bytes_; byte += part_bytes) {
    std::size_t line = break_near(byte, REACH);
    if (line != 0 && (found.empty() || line > found.back())) found.push_back(line);
  }
  return found;
}

std::size_t bytes_between(const StyledNote& note, std::size_t from, std::size_t to) {
  if (from >= to) return 0;
  const std::string_view last = note.text(to - 1);
  return static_cast<std::size_t>(last.data() + last.size() - note.text(from).data());
}

PartMaker::PartMaker(int helpers) {
  for (int i = 0; i < helpers; ++i) {
    try {
      helpers_.push_back(start_beside([this] { help(); }));
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the asking thread makes what they would have
    }
  }
}

PartMaker::PartMaker(std::vector<std::size_t> bounds, std::size_t lines, Write write, int helpers) : PartMaker(helpers) {
  start(std::move(bounds), lines, std::move(write));
}

PartMaker::~PartMaker() { stop(); }

void PartMaker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_)
    if (helper.joinable()) helper.join();
}

void PartMaker::start(std::vector<std::size_t> bounds, std::size_t lines, Write write) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bounds_ = std::move(bounds);
    bounds_.insert(bounds_.begin(), 0);
    bounds_.push_back(lines);
    write_ = std::move(write);
    outs_.resize(bounds_.size() - 1);
    done_.assign(outs_.size(), false);
    started_ = true;
  }
  changed_.notify_all();
}

void PartMaker::make(std::size_t index) {
  std::exception_ptr failed;
  try {
    write_(bounds_[index], bounds_[index + 1], &outs_[index]);
  } catch (...) {
    failed = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_[index] = true;
    if (failed && !failed_) failed_ = failed;
  }
  changed_.notify_all();
}

void PartMaker::help() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!started_ && !stopping_) changed_.wait(lock);
  while (!stopping_ && !failed_ && begun_ < outs_.size()) {
    const std::size_t index = begun_++;
    lock.unlock();
    make(index);
    lock.lock();
  }
}

void PartMaker::next(std::vector<const std::string*>* parts, bool* last) {
  parts->clear();
  std::unique_lock<std::mutex> lock(mutex_);
  while (given_ < outs_.size() && !done_[given_] && !failed_) {
    if (begun_ < outs_.size()) {
      // Rather than wait, make the next part nobody has begun.
      const std::size_t index = begun_++;
      lock.unlock();
      make(index);
      lock.lock();
      continue;
    }
    changed_.wait(lock);
  }
  if (failed_) std::rethrow_exception(failed_);
  while (given_ < outs_.size() && done_[given_]) parts->push_back(&outs_[given_++]);
  *last = given_ == outs_.size();
}

std::string write_halves(std::size_t split, std::size_t lines,
                         const std::function<void(std::size_t from, std::size_t to, std::string* out)>& write) {
  std::string first;
  std::string second;
  run_both([&] { write(0, split, &first); }, [&] { write(split, lines, &second); });
  if (first.capacity() >= first.size() + second.size()) {
    first += second;
    return first;
  }
  std::string both;
  both.reserve(first.size() + second.size());
  both += first;
  both += second;
  return both;
}

std::vector<StyledLine> styled_lines(std::string_view content, const std::vector<PlannedRange>& ranges) {
  StyledNote note(content, ranges);
  std::vector<StyledLine> lines(note.size());
  for (std::size_t i = 0; i < note.size(); ++i) note.line(i, &lines[i]);
  return lines;
}

std::string_view joined_text(std::span<const StyledRun> runs, std::string* scratch) {
  if (runs.empty()) return {};
  const char* end = runs.front().text.data();
  for (const StyledRun& run : runs) {
    if (run.text.data() != end) {
      scratch->clear();
      for (const StyledRun& each : runs) *scratch += each.text;
      return *scratch;
    }
    end += run.text.size();
  }
  return std::string_view(runs.front().text.data(), static_cast<std::size_t>(end - runs.front().text.data()));
}

}  // namespace core
