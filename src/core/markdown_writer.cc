#include "core/markdown_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/link_finder.h"
#include "core/list_rules.h"
#include "core/utf16_units.h"

namespace core {

namespace {

/// The inline marks, in the order they open when they start together and last as long.
enum Mark { STRIKE, BOLD, ITALIC, UNDERLINE, MARK_COUNT };

constexpr std::array<std::string_view, MARK_COUNT> DELIMITERS = {"~~", "**", "*", ""};
constexpr std::array<std::string_view, MARK_COUNT> HTML_OPEN = {"<del>", "<strong>", "<em>", "<u>"};
constexpr std::array<std::string_view, MARK_COUNT> HTML_CLOSE = {"</del>", "</strong>", "</em>", "</u>"};

bool has_mark(const Styles& styles, int mark) {
  switch (mark) {
    case STRIKE: return styles.overstrike;
    case BOLD: return styles.bold;
    case ITALIC: return styles.italic;
    default: return styles.underline;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_punctuation(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 33 && u <= 126 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

/// Characters that Markdown may read as markup anywhere in a line.
bool always_escaped(char c) {
  switch (c) {
    case '\\': case '`': case '*': case '_': case '[': case ']': case '<': case '>': case '#': case '~':
    case '|': case '&':
      return true;
    default:
      return false;
  }
}

/// One piece of a line's inline output before the marks are written.
struct Token {
  enum Kind { text, open, close } kind = text;
  std::string value;   // text: as written (escaped)
  int mark = 0;        // open, close
  int pair = 0;        // open, close: the pair they belong to
};

/// Writes the text of a line's inline content, escaped, the links left as typed.
class Escaper {
 public:
  explicit Escaper(const std::string& whole) : links_(find_links(whole)), whole_(whole) {}

  /// Returns `text`, which starts `offset` bytes into the content, as Markdown text.
  std::string escape(std::string_view text, std::size_t offset) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      std::size_t at = offset + i;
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
  bool in_link(std::size_t at) {
    for (const LinkRange& link : links_) {
      std::size_t from = byte_offset_of_units(whole_, link.from);
      std::size_t to = byte_offset_of_units(whole_, link.to);
      if (at >= from && at < to) return true;
    }
    return false;
  }

  std::vector<LinkRange> links_;
  const std::string& whole_;
  bool started_ = false;
  std::size_t escape_at_ = std::string::npos;
};

/// A run of the content cut into its leading blanks, its core and its trailing blanks.
struct Piece {
  std::string_view lead, core, trail;
  std::size_t offset = 0;  // where lead starts in the content
  Styles styles;
};

Styles common(const Styles& a, const Styles& b) {
  Styles both;
  both.bold = a.bold && b.bold;
  both.italic = a.italic && b.italic;
  both.underline = a.underline && b.underline;
  both.overstrike = a.overstrike && b.overstrike;
  return both;
}

/// Returns the inline Markdown of `runs`.
std::string write_inline(const std::vector<StyledRun>& runs) {
  std::string content;
  std::vector<Piece> pieces;
  for (const StyledRun& run : runs) content += run.text;
  std::size_t offset = 0;
  for (const StyledRun& run : runs) {
    std::string_view text(content.data() + offset, run.text.size());
    Piece piece;
    piece.offset = offset;
    piece.styles = run.styles;
    piece.styles.heading = 0;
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
  // Blanks alone carry only the marks of both their neighbours: no marks around nothing but blanks.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].core.empty()) continue;
    Styles before = i > 0 ? pieces[i - 1].styles : Styles{};
    Styles after = i + 1 < pieces.size() ? pieces[i + 1].styles : Styles{};
    pieces[i].styles = common(before, after);
  }

  Escaper escaper(content);
  std::vector<Token> tokens;
  std::vector<std::pair<int, int>> open;  // (mark, pair), outermost first
  int pairs = 0;
  std::string held;  // the last piece's trailing blanks: they go after the marks that close there
  auto extent = [&](std::size_t from, int mark) {
    std::size_t end = from;
    while (end < pieces.size() && has_mark(pieces[end].styles, mark)) ++end;
    return end;
  };
  for (std::size_t i = 0; i <= pieces.size(); ++i) {
    const Styles now = i < pieces.size() ? pieces[i].styles : Styles{};
    // Close from the outermost mark that ends here inwards; the inner ones that go on open again.
    std::size_t keep = 0;
    while (keep < open.size() && has_mark(now, open[keep].first)) ++keep;
    for (std::size_t k = open.size(); k > keep; --k)
      tokens.push_back(Token{Token::close, "", open[k - 1].first, open[k - 1].second});
    open.resize(keep);
    if (!held.empty()) tokens.push_back(Token{Token::text, std::exchange(held, ""), 0, 0});
    if (i == pieces.size()) break;
    const Piece& piece = pieces[i];
    if (!piece.lead.empty()) tokens.push_back(Token{Token::text, escaper.escape(piece.lead, piece.offset), 0, 0});
    std::vector<int> starting;
    for (int mark = 0; mark < MARK_COUNT; ++mark) {
      bool is_open = std::any_of(open.begin(), open.end(), [&](const auto& o) { return o.first == mark; });
      if (has_mark(now, mark) && !is_open) starting.push_back(mark);
    }
    // The mark that lasts longest opens first, so that it closes last.
    std::stable_sort(starting.begin(), starting.end(),
                     [&](int a, int b) { return extent(i, a) > extent(i, b); });
    for (int mark : starting) {
      open.emplace_back(mark, ++pairs);
      tokens.push_back(Token{Token::open, "", mark, pairs});
    }
    std::size_t core_offset = piece.offset + piece.lead.size();
    if (!piece.core.empty()) tokens.push_back(Token{Token::text, escaper.escape(piece.core, core_offset), 0, 0});
    if (!piece.trail.empty()) held = escaper.escape(piece.trail, core_offset + piece.core.size());
  }

  // A pair is written with Markdown's marks where Markdown reads them as such, else as HTML tags. A mark
  // next to another mark counts as punctuation, as its characters are.
  auto char_before = [&](std::size_t t) -> std::optional<char> {
    if (t == 0) return std::nullopt;
    const Token& before = tokens[t - 1];
    return before.kind == Token::text ? before.value.back() : '*';
  };
  auto char_after = [&](std::size_t t) -> std::optional<char> {
    if (t + 1 >= tokens.size()) return std::nullopt;
    const Token& after = tokens[t + 1];
    return after.kind == Token::text ? after.value.front() : '*';
  };
  auto loose = [](std::optional<char> c) { return !c || is_blank(*c) || is_punctuation(*c); };
  std::vector<bool> as_html(static_cast<std::size_t>(pairs) + 1, false);
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.kind == Token::text) continue;
    bool fits = token.mark != UNDERLINE;
    if (token.kind == Token::open) {
      std::optional<char> next = char_after(t);
      fits = fits && next && !is_blank(*next) && (!is_punctuation(*next) || loose(char_before(t)));
      // A mark right after another pair's closing marks of the same character would run into them.
      if (t > 0 && tokens[t - 1].kind == Token::close && DELIMITERS[tokens[t - 1].mark][0] == DELIMITERS[token.mark][0] &&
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
      case Token::text: out += token.value; break;
      case Token::open: out += as_html[token.pair] ? HTML_OPEN[token.mark] : DELIMITERS[token.mark]; break;
      case Token::close: out += as_html[token.pair] ? HTML_CLOSE[token.mark] : DELIMITERS[token.mark]; break;
    }
  }
  return out;
}

/// What a line is in Markdown.
enum class Block { empty, paragraph, heading, item };

struct LineKind {
  Block block = Block::empty;
  int heading = 0;
  std::optional<ListItem> item;
};

LineKind kind_of(const StyledLine& line) {
  LineKind kind;
  if (line.runs.empty()) return kind;
  std::string text = line.text();
  if ((kind.item = parse_item(text))) {
    kind.block = Block::item;
    return kind;
  }
  bool heading = std::all_of(line.runs.begin(), line.runs.end(), [](const StyledRun& run) { return run.styles.heading > 0; });
  if (heading && text.find_first_not_of(" \t") != std::string::npos) {
    kind.block = Block::heading;
    kind.heading = line.runs.front().styles.heading;
    return kind;
  }
  kind.block = Block::paragraph;
  return kind;
}

/// Returns the runs of `line` after its first `bytes` bytes.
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
  std::vector<LineKind> kinds;
  kinds.reserve(lines.size());
  for (const StyledLine& line : lines) kinds.push_back(kind_of(line));
  std::string out;
  // The open list items: each one's level and the column its text starts at in the Markdown.
  std::vector<std::pair<int, std::size_t>> items;
  Block before = Block::empty;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineKind& kind = kinds[i];
    switch (kind.block) {
      case Block::empty:
        break;
      case Block::heading:
        items.clear();
        out.append(static_cast<std::size_t>(kind.heading), '#');
        out += ' ';
        out += write_inline(lines[i].runs);
        break;
      case Block::item: {
        if (before == Block::paragraph) out += '\n';  // a list never runs on from a paragraph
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
      case Block::paragraph:
        items.clear();
        if (before == Block::item) out += '\n';  // nor does a paragraph run on from a list
        out += write_inline(lines[i].runs);
        if (i + 1 < lines.size() && kinds[i + 1].block == Block::paragraph) out += '\\';
        break;
    }
    out += '\n';
    before = kind.block;
  }
  return out;
}

}  // namespace core
