#include "core/markdown_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/byte_scan.h"
#include "core/link_finder.h"
#include "core/list_rules.h"
#include "core/utf16_units.h"

namespace core {

namespace {

constexpr std::array<std::string_view, MARK_COUNT> DELIMITERS = {"~~", "**", "*", ""};
constexpr std::array<std::string_view, MARK_COUNT> HTML_OPEN = {"<del>", "<strong>", "<em>", "<u>"};
constexpr std::array<std::string_view, MARK_COUNT> HTML_CLOSE = {"</del>", "</strong>", "</em>", "</u>"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_punctuation(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 33 && u <= 126 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

/// Returns the number of bytes at the start of [p, p + n) that need no escape anywhere in a line (none of
/// the characters Markdown may read as markup there) and are none of `Also`. The bytes up to `readable` may
/// be read.
template <char... Also>
std::size_t plain_prefix_and(const char* p, std::size_t n, const char* readable) {
  return prefix_without<'\\', '`', '*', '_', '[', ']', '<', '>', '#', '~', '|', '&', Also...>(p, n, readable);
}

/// Returns the number of bytes at the start of [p, p + n) that need no escape anywhere in a line.
std::size_t plain_prefix(const char* p, std::size_t n, const char* readable) { return plain_prefix_and<>(p, n, readable); }

/// Returns true if `text` needs no escape anywhere in a line and holds no link; the bytes up to `readable`
/// may be read. Most lines are such, and take a single scan.
bool plain_without_links(std::string_view text, const char* readable) {
  return core::plain_without_links(text, readable, &plain_prefix_and<':', '.'>, &plain_prefix);
}

bool always_escaped(char c) { return plain_prefix(&c, 1, &c + 1) == 0; }

/// Returns true if `content`'s first character would need an escape at the start of a line (Escaper: blanks,
/// what starts a block, a digit that may start an ordered item).
bool starts_block(std::string_view content) {
  const char c = content.front();
  return is_blank(c) || c == '-' || c == '+' || c == '=' || (c >= '0' && c <= '9');
}

/// Writes the text of a line's inline content, escaped, the links left as typed.
/// Thread: one thread at a time.
class Escaper {
 public:
  /// Starts a line whose inline content is `whole`.
  void start(std::string_view whole) {
    whole_ = whole;
    links_.clear();
    for (const LinkRange& link : find_links(whole))
      links_.emplace_back(byte_offset_of_units(whole_, link.from), byte_offset_of_units(whole_, link.to));
    next_link_ = 0;
    started_ = false;
    escape_at_ = std::string::npos;
  }

  /// Appends `text`, which starts `offset` bytes into the content, to `out` as Markdown text. The texts of
  /// one line come in order.
  void escape(std::string& out, std::string_view text, std::size_t offset) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      std::size_t at = offset + i;
      if (started_ && !in_link(at)) {
        // Plain characters up to the next one that needs care are taken in one piece.
        std::size_t limit = text.size();
        if (next_link_ < links_.size() && links_[next_link_].first < offset + limit) limit = links_[next_link_].first - offset;
        if (escape_at_ >= at && escape_at_ < offset + limit) limit = escape_at_ - offset;
        std::size_t plain = i + plain_prefix(text.data() + i, limit - i, whole_.data() + whole_.size());
        if (plain > i) {
          out.append(text.data() + i, plain - i);
          i = plain - 1;
          continue;
        }
      }
      if (in_link(at)) {
        out += c;
        started_ = true;
        continue;
      }
      if (!started_) {
        // Leading blanks keep their width without making a code block.
        if (is_blank(c)) {
          out += c == ' ' ? "&#32;" : "&#9;";
          continue;
        }
        started_ = true;
        // What starts a block at the start of a line: a list item, a setext underline, an ordered item.
        if (c == '-' || c == '+' || c == '=') {
          out += '\\';
          out += c;
          continue;
        }
        if (c >= '0' && c <= '9') {
          std::size_t end = at;
          while (end < whole_.size() && whole_[end] >= '0' && whole_[end] <= '9') ++end;
          if (end < whole_.size() && (whole_[end] == '.' || whole_[end] == ')')) escape_at_ = end;
        }
      }
      if (always_escaped(c) || at == escape_at_) out += '\\';
      out += c;
    }
  }

 private:
  /// Returns true if the byte at `at` lies in a link; `at` never goes back within a line.
  bool in_link(std::size_t at) {
    while (next_link_ < links_.size() && links_[next_link_].second <= at) ++next_link_;
    return next_link_ < links_.size() && at >= links_[next_link_].first;
  }

  std::string_view whole_;
  std::vector<std::pair<std::size_t, std::size_t>> links_;  // byte ranges, in order
  std::size_t next_link_ = 0;                               // the first link not wholly before the bytes asked about
  bool started_ = false;
  std::size_t escape_at_ = std::string::npos;
};

/// Writes lines as Markdown into one string, one after another, keeping what it needs from line to line
/// (the open list items, the line before) and its buffers.
/// Thread: one thread at a time.
class MarkdownWriter {
 public:
  /// Appends to `out`. `before` is what the line before the first one added is: empty at the note's
  /// start; elsewhere it must be a paragraph or a heading, after which no list item is open.
  MarkdownWriter(std::string* out, LineBlock::Kind before) : out_(*out), before_(before) {}

  /// Writes `line`, but its line end, which waits for the next line's kind.
  void add(const StyledLine& line) {
    const LineBlock block = line_block(line);
    end_line(block.kind);
    std::string& out = out_;
    switch (block.kind) {
      case LineBlock::Kind::empty:
        break;
      case LineBlock::Kind::heading:
        items_.clear();
        out.append(static_cast<std::size_t>(block.heading), '#');
        out += ' ';
        write_inline(line.runs);
        break;
      case LineBlock::Kind::item: {
        if (before_ == LineBlock::Kind::paragraph) out += '\n';  // a list never runs on from a paragraph
        const ListItem& item = *block.item;
        while (!items_.empty() && items_.back().first >= item.level) items_.pop_back();
        std::size_t indent = items_.empty() ? 0 : items_.back().second;
        std::string_view marker = item_marker(item);
        out.append(indent, ' ');
        out += marker;
        // A task's box is part of the item's text: the text under it starts after "- ".
        items_.emplace_back(item.level, indent + (marker.starts_with("- ") ? 2 : marker.size()));
        runs_after(line, byte_offset_of_units(text_of(line, &joined_), item.text_start), &rest_);
        write_inline(rest_);
        break;
      }
      case LineBlock::Kind::paragraph:
        items_.clear();
        if (before_ == LineBlock::Kind::item) out += '\n';  // nor does a paragraph run on from a list
        write_inline(line.runs);
        break;
    }
    pending_ = true;
    before_ = block.kind;
  }

  /// Writes line `text`, on which only `span` carries formats, as add() would write its runs, when the line
  /// is a paragraph or a heading with nothing to escape and no link; returns false, writing nothing, for
  /// any other line. Most lines are such lines, and they go out without being cut into runs and tokens. The
  /// bytes up to `readable` may be read.
  bool add_simple(std::string_view text, const StyledNote::Span& span, const char* readable) {
    if (text.empty() || starts_block(text) || !plain_without_links(text, readable) || parse_item(text)) return false;
    const bool heading = span.styles.heading > 0 && span.from == 0 && span.to == text.size();
    const LineBlock::Kind kind = heading ? LineBlock::Kind::heading : LineBlock::Kind::paragraph;
    end_line(kind);
    items_.clear();
    if (heading) {
      out_.append(static_cast<std::size_t>(span.styles.heading), '#');
      out_ += ' ';
    } else if (before_ == LineBlock::Kind::item) {
      out_ += '\n';  // a paragraph never runs on from a list
    }
    write_one_span(text, span);
    pending_ = true;
    before_ = kind;
    return true;
  }

  /// Ends the last line added, before a line of kind `next` (empty at the note's end).
  void end_line(LineBlock::Kind next) {
    if (!pending_) return;
    const bool hard_break = before_ == LineBlock::Kind::paragraph && next == LineBlock::Kind::paragraph;
    out_.append(hard_break ? "\\\n" : "\n", hard_break ? 2 : 1);  // a backslash makes the break hard
    pending_ = false;
  }

 private:
  /// Returns an item's marker in Markdown: "- ", "N. ", "- [ ] " or "- [x] ".
  std::string_view item_marker(const ListItem& item) {
    switch (item.kind) {
      case ItemKind::bullet: return "- ";
      case ItemKind::number:
        number_ = std::to_string(item.number) + ". ";
        return number_;
      case ItemKind::unchecked: return "- [ ] ";
      case ItemKind::checked: return "- [x] ";
    }
    return "- ";
  }

  /// Writes the inline Markdown of `runs`.
  void write_inline(std::span<const StyledRun> runs) {
    std::string_view content = joined_text(runs, &joined_);
    // Most lines need no escape at all: their texts go out as they are.
    const bool as_is = !content.empty() && !starts_block(content) &&
                       plain_without_links(content, content.data() + content.size());
    if (!as_is) escaper_.start(content);
    // Without inline marks the line is its text, escaped.
    if (!has_marks(runs)) {
      if (as_is)
        out_ += content;
      else
        escaper_.escape(out_, content, 0);
      return;
    }
    const std::span<const InlineToken> tokens = tokenizer_.cut(content, runs);
    // The texts escaped first, one after another in texts_: a mark's form depends on the characters
    // around it as written.
    texts_.clear();
    spans_.resize(tokens.size());
    int pairs = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const InlineToken& token = tokens[t];
      if (token.kind != InlineToken::Kind::text) {
        pairs = std::max(pairs, token.pair);
      } else if (!as_is) {
        std::size_t from = texts_.size();
        escaper_.escape(texts_, token.text, token.offset);
        spans_[t] = {from, texts_.size() - from};
      }
    }
    // The text of token t as written.
    auto text_at = [&](std::size_t t) {
      return as_is ? tokens[t].text : std::string_view(texts_).substr(spans_[t].first, spans_[t].second);
    };

    // A pair is written with Markdown's marks where Markdown reads them as such, else as HTML tags. A mark
    // next to another mark counts as punctuation, as its characters are.
    auto char_before = [&](std::size_t t) -> std::optional<char> {
      if (t == 0) return std::nullopt;
      return tokens[t - 1].kind == InlineToken::Kind::text ? text_at(t - 1).back() : '*';
    };
    auto char_after = [&](std::size_t t) -> std::optional<char> {
      if (t + 1 >= tokens.size()) return std::nullopt;
      return tokens[t + 1].kind == InlineToken::Kind::text ? text_at(t + 1).front() : '*';
    };
    auto loose = [](std::optional<char> c) { return !c || is_blank(*c) || is_punctuation(*c); };
    as_html_.assign(static_cast<std::size_t>(pairs) + 1, false);
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const InlineToken& token = tokens[t];
      if (token.kind == InlineToken::Kind::text) continue;
      const int mark = static_cast<int>(token.mark);
      bool fits = token.mark != Mark::underline;
      if (token.kind == InlineToken::Kind::open) {
        std::optional<char> next = char_after(t);
        fits = fits && next && !is_blank(*next) && (!is_punctuation(*next) || loose(char_before(t)));
        // A mark right after another pair's closing marks of the same character would run into them.
        if (t > 0 && tokens[t - 1].kind == InlineToken::Kind::close &&
            DELIMITERS[static_cast<int>(tokens[t - 1].mark)][0] == DELIMITERS[mark][0] && !as_html_[tokens[t - 1].pair])
          fits = false;
      } else {
        std::optional<char> before = char_before(t);
        fits = fits && before && !is_blank(*before) && (!is_punctuation(*before) || loose(char_after(t)));
      }
      if (!fits) as_html_[token.pair] = true;
    }

    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const InlineToken& token = tokens[t];
      const int mark = static_cast<int>(token.mark);
      switch (token.kind) {
        case InlineToken::Kind::text: out_ += text_at(t); break;
        case InlineToken::Kind::open: out_ += as_html_[token.pair] ? HTML_OPEN[mark] : DELIMITERS[mark]; break;
        case InlineToken::Kind::close: out_ += as_html_[token.pair] ? HTML_CLOSE[mark] : DELIMITERS[mark]; break;
      }
    }
  }

  /// Writes the inline Markdown of `text`, which needs no escape, when only `span` carries formats: what
  /// write_inline makes of those runs.
  void write_one_span(std::string_view text, const StyledNote::Span& span) {
    const SpanMark found = span_mark(text, span);
    if (!found.mark) {
      out_ += text;
      return;
    }
    // As write_inline decides it for one pair: the characters around each mark as Markdown reads them.
    const std::size_t from = found.from;
    const std::size_t to = found.to;
    const int mark = static_cast<int>(*found.mark);
    auto loose = [&text](std::size_t at) { return at >= text.size() || is_blank(text[at]) || is_punctuation(text[at]); };
    const bool opens = !is_punctuation(text[from]) || from == 0 || loose(from - 1);
    const bool closes = !is_punctuation(text[to - 1]) || loose(to);
    const bool as_html = *found.mark == Mark::underline || !opens || !closes;
    out_.append(text.data(), from);
    out_ += as_html ? HTML_OPEN[mark] : DELIMITERS[mark];
    out_.append(text.data() + from, to - from);
    out_ += as_html ? HTML_CLOSE[mark] : DELIMITERS[mark];
    out_.append(text.data() + to, text.size() - to);
  }

  std::string& out_;
  LineBlock::Kind before_;  // the last line's kind
  bool pending_ = false;    // the last line's end is still to write
  // The open list items: each one's level and the column its text starts at in the Markdown.
  std::vector<std::pair<int, std::size_t>> items_;
  // Buffers kept from line to line.
  Escaper escaper_;
  InlineTokenizer tokenizer_;
  std::string joined_;
  std::string number_;
  std::vector<StyledRun> rest_;
  std::string texts_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // each text token's place in texts_
  std::vector<bool> as_html_;
};

}  // namespace

std::string markdown_from(const std::vector<StyledLine>& lines) {
  std::string out;
  out.reserve(text_bytes(lines) + text_bytes(lines) / 8 + lines.size() * 2);  // escapes and marks mostly fit
  MarkdownWriter writer(&out, LineBlock::Kind::empty);
  for (const StyledLine& line : lines) writer.add(line);
  writer.end_line(LineBlock::Kind::empty);
  return out;
}

std::string markdown_from(const StyledNote& note) { return markdown_from(note, note.middle_break()); }

void markdown_part(const StyledNote& note, std::size_t from, std::size_t to, std::string* out) {
  const std::size_t bytes = bytes_between(note, from, to);
  out->reserve(out->size() + bytes + bytes / 8 + (to - from) * 2);  // escapes and marks mostly fit
  MarkdownWriter writer(out, from == 0 ? LineBlock::Kind::empty : note.kind(from - 1));
  StyledLine line;
  StyledNote::Span span;
  for (std::size_t i = from; i < to; ++i) {
    if (note.single_span(i, &span) && writer.add_simple(note.text(i), span, note.text_end())) continue;
    note.line(i, &line);
    writer.add(line);
  }
  writer.end_line(to == note.size() ? LineBlock::Kind::empty : note.kind(to));
}

std::string markdown_from(const StyledNote& note, std::size_t split) {
  auto write = [&note](std::size_t from, std::size_t to, std::string* out) {
    // Room for the rest of the note too: the second part is appended to the first.
    out->reserve(bytes_between(note, from, note.size()) * 9 / 8 + (note.size() - from) * 2);
    markdown_part(note, from, to, out);
  };
  if (split == 0) {
    std::string out;
    write(0, note.size(), &out);
    return out;
  }
  return write_halves(split, note.size(), write);
}

}  // namespace core
