#include "core/markdown_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/link_finder.h"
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

/// Characters that Markdown may read as markup anywhere in a line.
constexpr std::string_view ALWAYS_ESCAPED = "\\`*_[]<>#~|&";
constexpr std::array<bool, 256> ALWAYS_ESCAPED_BYTES = [] {
  std::array<bool, 256> table{};
  for (char c : ALWAYS_ESCAPED) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
bool always_escaped(char c) { return ALWAYS_ESCAPED_BYTES[static_cast<unsigned char>(c)]; }

/// A token of a line's inline output: text as written (escaped), or a mark.
struct Token {
  InlineToken::Kind kind = InlineToken::Kind::text;
  std::string value;
  int mark = 0;
  int pair = 0;
};

/// Writes the text of a line's inline content, escaped, the links left as typed.
class Escaper {
 public:
  explicit Escaper(const std::string& whole) : whole_(whole) {
    for (const LinkRange& link : find_links(whole))
      links_.emplace_back(byte_offset_of_units(whole_, link.from), byte_offset_of_units(whole_, link.to));
  }

  /// Returns `text`, which starts `offset` bytes into the content, as Markdown text. The texts of one
  /// line come in order.
  std::string escape(std::string_view text, std::size_t offset) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      std::size_t at = offset + i;
      if (started_ && !in_link(at)) {
        // Plain characters up to the next one that needs care are taken in one piece.
        std::size_t limit = text.size();
        if (next_link_ < links_.size() && links_[next_link_].first < offset + limit) limit = links_[next_link_].first - offset;
        if (escape_at_ >= at && escape_at_ < offset + limit) limit = escape_at_ - offset;
        std::size_t plain = i;
        while (plain < limit && !always_escaped(text[plain])) ++plain;
        if (plain > i) {
          out.append(text.substr(i, plain - i));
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
    return out;
  }

 private:
  /// Returns true if the byte at `at` lies in a link; `at` never goes back within a line.
  bool in_link(std::size_t at) {
    while (next_link_ < links_.size() && links_[next_link_].second <= at) ++next_link_;
    return next_link_ < links_.size() && at >= links_[next_link_].first;
  }

  const std::string& whole_;
  std::vector<std::pair<std::size_t, std::size_t>> links_;  // byte ranges, in order
  std::size_t next_link_ = 0;                               // the first link not wholly before the bytes asked about
  bool started_ = false;
  std::size_t escape_at_ = std::string::npos;
};

/// Returns the inline Markdown of `runs`.
std::string write_inline(const std::vector<StyledRun>& runs) {
  std::string content;
  for (const StyledRun& run : runs) content += run.text;
  Escaper escaper(content);
  // Without inline marks the line is its text, escaped.
  if (std::none_of(runs.begin(), runs.end(), [](const StyledRun& run) {
        return run.styles.bold || run.styles.italic || run.styles.underline || run.styles.overstrike;
      }))
    return escaper.escape(content, 0);
  std::vector<Token> tokens;
  int pairs = 0;
  for (const InlineToken& token : inline_tokens(content, runs)) {
    if (token.kind == InlineToken::Kind::text) {
      tokens.push_back(Token{InlineToken::Kind::text, escaper.escape(token.text, token.offset), 0, 0});
    } else {
      tokens.push_back(Token{token.kind, "", static_cast<int>(token.mark), token.pair});
      pairs = std::max(pairs, token.pair);
    }
  }

  // A pair is written with Markdown's marks where Markdown reads them as such, else as HTML tags. A mark
  // next to another mark counts as punctuation, as its characters are.
  auto char_before = [&](std::size_t t) -> std::optional<char> {
    if (t == 0) return std::nullopt;
    const Token& before = tokens[t - 1];
    return before.kind == InlineToken::Kind::text ? before.value.back() : '*';
  };
  auto char_after = [&](std::size_t t) -> std::optional<char> {
    if (t + 1 >= tokens.size()) return std::nullopt;
    const Token& after = tokens[t + 1];
    return after.kind == InlineToken::Kind::text ? after.value.front() : '*';
  };
  auto loose = [](std::optional<char> c) { return !c || is_blank(*c) || is_punctuation(*c); };
  std::vector<bool> as_html(static_cast<std::size_t>(pairs) + 1, false);
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.kind == InlineToken::Kind::text) continue;
    bool fits = token.mark != static_cast<int>(Mark::underline);
    if (token.kind == InlineToken::Kind::open) {
      std::optional<char> next = char_after(t);
      fits = fits && next && !is_blank(*next) && (!is_punctuation(*next) || loose(char_before(t)));
      // A mark right after another pair's closing marks of the same character would run into them.
      if (t > 0 && tokens[t - 1].kind == InlineToken::Kind::close && DELIMITERS[tokens[t - 1].mark][0] == DELIMITERS[token.mark][0] &&
          !as_html[tokens[t - 1].pair])
        fits = false;
    } else {
      std::optional<char> before = char_before(t);
      fits = fits && before && !is_blank(*before) && (!is_punctuation(*before) || loose(char_after(t)));
    }
    if (!fits) as_html[token.pair] = true;
  }

  std::string out;
  for (const Token& token : tokens) {
    switch (token.kind) {
      case InlineToken::Kind::text: out += token.value; break;
      case InlineToken::Kind::open: out += as_html[token.pair] ? HTML_OPEN[token.mark] : DELIMITERS[token.mark]; break;
      case InlineToken::Kind::close: out += as_html[token.pair] ? HTML_CLOSE[token.mark] : DELIMITERS[token.mark]; break;
    }
  }
  return out;
}

std::string item_marker(const ListItem& item) {
  switch (item.kind) {
    case ItemKind::bullet: return "- ";
    case ItemKind::number: return std::to_string(item.number) + ". ";
    case ItemKind::unchecked: return "- [ ] ";
    case ItemKind::checked: return "- [x] ";
  }
  return "- ";
}

}  // namespace

std::string markdown_from(const std::vector<StyledLine>& lines) {
  std::vector<LineBlock> kinds;
  kinds.reserve(lines.size());
  for (const StyledLine& line : lines) kinds.push_back(line_block(line));
  std::string out;
  out.reserve(text_bytes(lines) + text_bytes(lines) / 8 + lines.size() * 2);  // escapes and marks mostly fit
  // The open list items: each one's level and the column its text starts at in the Markdown.
  std::vector<std::pair<int, std::size_t>> items;
  LineBlock::Kind before = LineBlock::Kind::empty;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineBlock& kind = kinds[i];
    switch (kind.kind) {
      case LineBlock::Kind::empty:
        break;
      case LineBlock::Kind::heading:
        items.clear();
        out.append(static_cast<std::size_t>(kind.heading), '#');
        out += ' ';
        out += write_inline(lines[i].runs);
        break;
      case LineBlock::Kind::item: {
        if (before == LineBlock::Kind::paragraph) out += '\n';  // a list never runs on from a paragraph
        const ListItem& item = *kind.item;
        while (!items.empty() && items.back().first >= item.level) items.pop_back();
        std::size_t indent = items.empty() ? 0 : items.back().second;
        std::string marker = item_marker(item);
        out.append(indent, ' ');
        out += marker;
        // A task's box is part of the item's text: the text under it starts after "- ".
        items.emplace_back(item.level, indent + (marker.starts_with("- ") ? 2 : marker.size()));
        std::string text = lines[i].text();
        out += write_inline(runs_after(lines[i], byte_offset_of_units(text, item.text_start)));
        break;
      }
      case LineBlock::Kind::paragraph:
        items.clear();
        if (before == LineBlock::Kind::item) out += '\n';  // nor does a paragraph run on from a list
        out += write_inline(lines[i].runs);
        if (i + 1 < lines.size() && kinds[i + 1].kind == LineBlock::Kind::paragraph) out += '\\';
        break;
    }
    out += '\n';
    before = kind.kind;
  }
  return out;
}

}  // namespace core
