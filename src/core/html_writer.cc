#include "core/html_writer.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "core/byte_scan.h"
#include "core/link_finder.h"
#include "core/list_rules.h"
#include "core/utf16_units.h"

namespace core {

namespace {

constexpr std::array<std::string_view, MARK_COUNT> OPEN_TAGS = {"<s>", "<strong>", "<em>", "<u>"};
constexpr std::array<std::string_view, MARK_COUNT> CLOSE_TAGS = {"</s>", "</strong>", "</em>", "</u>"};

/// The document's style sheet: readable on screen and on paper, nothing fetched.
constexpr std::string_view STYLE_SHEET =
    "body{font-family:Helvetica,Arial,sans-serif;font-size:12pt;line-height:1.4;max-width:42em;margin:2em auto;"
    "padding:0 1em;color:#111;background:#fff}"
    "h1,h2,h3{line-height:1.2;margin:1em 0 .4em}"
    "p{margin:0 0 .8em}"
    "ul,ol{margin:0 0 .8em;padding-left:1.6em}"
    "li.task{list-style:none;margin-left:-1.3em}"
    "a{color:#0645ad}"
    "@media print{body{margin:0;max-width:none}a{color:inherit}}";

/// The character reference of each byte that needs one; empty for the others.
constexpr std::array<std::string_view, 256> ENTITIES = [] {
  std::array<std::string_view, 256> table{};
  table['&'] = "&amp;";
  table['<'] = "&lt;";
  table['>'] = "&gt;";
  table['"'] = "&quot;";
  table['\''] = "&#39;";
  return table;
}();

/// Returns the number of bytes at the start of [p, p + n) that need no character reference and are none of
/// `Also`. The bytes up to `readable` may be read.
template <char... Also>
std::size_t plain_prefix_and(const char* p, std::size_t n, const char* readable) {
  return prefix_without<'&', '<', '>', '"', '\'', Also...>(p, n, readable);
}

/// Returns the number of bytes at the start of [p, p + n) that need no character reference.
std::size_t plain_prefix(const char* p, std::size_t n, const char* readable) { return plain_prefix_and<>(p, n, readable); }

/// Appends `text` to `out` escaped; the bytes up to `readable` may be read.
void append_escaped(std::string& out, std::string_view text, const char* readable) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  while (at < n) {
    std::size_t plain = plain_prefix(p + at, n - at, readable);
    out.append(p + at, plain);
    at += plain;
    if (at == n) break;
    out += ENTITIES[static_cast<unsigned char>(p[at])];
    ++at;
  }
}

/// A link's part of the content: bytes [from, to) and the address it opens.
struct Anchor {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string address;
};

void find_anchors(std::string_view content, std::vector<Anchor>* anchors) {
  anchors->clear();
  for (const LinkRange& link : find_links(content)) {
    Anchor anchor;
    if (!address_to_open(link.text, &anchor.address)) continue;
    anchor.from = byte_offset_of_units(content, link.from);
    anchor.to = byte_offset_of_units(content, link.to);
    anchors->push_back(std::move(anchor));
  }
}

/// Writes `text`, which starts `offset` bytes into the content, escaped, its links' parts as anchors. The
/// bytes up to `readable` may be read.
void write_text(std::string& out, std::string_view text, std::size_t offset, const std::vector<Anchor>& anchors,
                const char* readable) {
  if (anchors.empty()) {
    append_escaped(out, text, readable);
    return;
  }
  std::size_t at = 0;
  for (const Anchor& anchor : anchors) {
    if (anchor.to <= offset + at || anchor.from >= offset + text.size()) continue;
    std::size_t from = std::max(anchor.from, offset + at) - offset;
    std::size_t to = std::min(anchor.to, offset + text.size()) - offset;
    append_escaped_html(out, text.substr(at, from - at));
    out += "<a href=\"";
    append_escaped_html(out, anchor.address);
    out += "\">";
    append_escaped_html(out, text.substr(from, to - from));
    out += "</a>";
    at = to;
  }
  append_escaped_html(out, text.substr(at));
}

/// The lists open around the current item, outermost first.
struct OpenList {
  int level = 0;
  bool ordered = false;
};

/// Writes lines as HTML elements into one string, one after another, keeping what it needs from line to
/// line (the open paragraph and lists) and its buffers.
/// Thread: one thread at a time.
class HtmlWriter {
 public:
  /// Appends to `out`. `before` is what the line before the first one added is: empty at the note's
  /// start; elsewhere it must be a paragraph (which stays open) or a heading, after which no list is open.
  HtmlWriter(std::string* out, LineBlock::Kind before) : out_(*out), in_paragraph_(before == LineBlock::Kind::paragraph) {}

  void add(const StyledLine& line) {
    std::string& out = out_;
    LineBlock block = line_block(line);
    switch (block.kind) {
      case LineBlock::Kind::empty:
        end_paragraph();
        break;
      case LineBlock::Kind::heading:
        open_heading(block.heading);
        write_inline(line.runs);
        close_heading(block.heading);
        break;
      case LineBlock::Kind::paragraph:
        open_paragraph_line();
        write_inline(line.runs);
        break;
      case LineBlock::Kind::item: {
        end_paragraph();
        const ListItem& item = *block.item;
        bool ordered = item.kind == ItemKind::number;
        // Close the lists deeper than this item, and a list of its depth of the other kind.
        std::size_t keep = 0;
        while (keep < lists_.size() && lists_[keep].level < item.level) ++keep;
        if (keep < lists_.size() && lists_[keep].level == item.level && lists_[keep].ordered == ordered) {
          close_lists(keep + 1);
          out += "</li>\n";
        } else {
          close_lists(keep);
          if (ordered)
            out += item.number == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(item.number) + "\">\n";
          else
            out += "<ul>\n";
          lists_.push_back(OpenList{item.level, ordered});
        }
        bool task = item.kind == ItemKind::unchecked || item.kind == ItemKind::checked;
        out += task ? "<li class=\"task\">" : "<li>";
        if (task)
          out += item.kind == ItemKind::checked ? "<input type=\"checkbox\" checked disabled> "
                                                : "<input type=\"checkbox\" disabled> ";
        runs_after(line, byte_offset_of_units(text_of(line, &joined_), item.text_start), &rest_);
        write_inline(rest_);
        break;
      }
    }
  }

  /// Writes line `text`, on which only `span` carries formats, as add() would write its runs, when the line
  /// is a paragraph or a heading with nothing to escape and no link; returns false, writing nothing, for
  /// any other line. Most lines are such lines, and they go out without being cut into runs and tokens. The
  /// bytes up to `readable` may be read.
  bool add_simple(std::string_view text, const StyledNote::Span& span, const char* readable) {
    if (text.empty() || parse_item(text) ||
        !plain_without_links(text, readable, &plain_prefix_and<':', '.'>, &plain_prefix))
      return false;
    std::string& out = out_;
    const bool heading = span.styles.heading > 0 && span.from == 0 && span.to == text.size() &&
                         text.find_first_not_of(" \t") != std::string_view::npos;
    if (heading)
      open_heading(span.styles.heading);
    else
      open_paragraph_line();
    const SpanMark found = span_mark(text, span);
    if (found.mark) {
      const int mark = static_cast<int>(*found.mark);
      out.append(text.data(), found.from);
      out += OPEN_TAGS[mark];
      out.append(text.data() + found.from, found.to - found.from);
      out += CLOSE_TAGS[mark];
      out.append(text.data() + found.to, text.size() - found.to);
    } else {
      out += text;
    }
    if (heading) close_heading(span.styles.heading);
    return true;
  }

  /// Closes what is open after the last line.
  void finish() {
    end_paragraph();
    close_lists(0);
  }

 private:
  /// Starts a heading's line: what is open ends, and the heading's tag opens.
  void open_heading(int level) {
    end_paragraph();
    close_lists(0);
    out_ += "<h";
    out_ += static_cast<char>('0' + level);
    out_ += '>';
  }

  void close_heading(int level) {
    out_ += "</h";
    out_ += static_cast<char>('0' + level);
    out_ += ">\n";
  }

  /// Starts a paragraph's line: a break after the line before it in the same paragraph, else a new one.
  void open_paragraph_line() {
    close_lists(0);
    if (in_paragraph_) {
      out_ += "<br>\n";
    } else {
      out_ += "<p>";
      in_paragraph_ = true;
    }
  }

  void end_paragraph() {
    if (in_paragraph_) out_ += "</p>\n";
    in_paragraph_ = false;
  }

  void close_lists(std::size_t keep) {
    while (lists_.size() > keep) {
      out_ += lists_.back().ordered ? "</li></ol>\n" : "</li></ul>\n";
      lists_.pop_back();
    }
  }

  void write_inline(std::span<const StyledRun> runs) {
    std::string_view content = joined_text(runs, &joined_);
    const char* readable = content.data() + content.size();
    find_anchors(content, &anchors_);
    if (!has_marks(runs)) {
      // The text in one piece, but that an anchor is cut where a run ends, as it is in a format's tag.
      if (anchors_.empty()) {
        append_escaped(out_, content, readable);
        return;
      }
      std::size_t at = 0;
      for (const StyledRun& run : runs) {
        write_text(out_, content.substr(at, run.text.size()), at, anchors_, readable);
        at += run.text.size();
      }
      return;
    }
    // Most lines hold nothing to escape and no link: their texts go out as they are.
    const bool as_is = anchors_.empty() && plain_prefix(content.data(), content.size(), readable) == content.size();
    for (const InlineToken& token : tokenizer_.cut(content, runs)) {
      int mark = static_cast<int>(token.mark);
      switch (token.kind) {
        case InlineToken::Kind::text:
          if (as_is)
            out_ += token.text;
          else
            write_text(out_, token.text, token.offset, anchors_, readable);
          break;
        case InlineToken::Kind::open: out_ += OPEN_TAGS[mark]; break;
        case InlineToken::Kind::close: out_ += CLOSE_TAGS[mark]; break;
      }
    }
  }

  std::string& out_;
  std::vector<OpenList> lists_;
  bool in_paragraph_;
  // Buffers kept from line to line.
  InlineTokenizer tokenizer_;
  std::vector<Anchor> anchors_;
  std::string joined_;
  std::vector<StyledRun> rest_;
};

/// Appends the document's head, its title from the note's first non-blank line.
void start_document(std::string& out, std::string_view title) {
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  append_escaped_html(out, title);
  out += "</title>\n<style>";
  out += STYLE_SHEET;
  out += "</style>\n</head>\n<body>\n";
}

/// Returns `text` without its blanks at either end.
std::string_view trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) { append_escaped(out, text, text.data() + text.size()); }

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_html(out, text);
  return out;
}

std::string html_fragment(const std::vector<StyledLine>& lines) {
  std::string out;
  out.reserve(text_bytes(lines) + text_bytes(lines) / 4 + lines.size() * 8);  // marks and tags mostly fit
  HtmlWriter writer(&out, LineBlock::Kind::empty);
  for (const StyledLine& line : lines) writer.add(line);
  writer.finish();
  return out;
}

std::string html_document(const std::vector<StyledLine>& lines) {
  std::string title;
  std::string scratch;
  for (const StyledLine& line : lines) {
    std::string_view text = trimmed(text_of(line, &scratch));
    if (text.empty()) continue;
    title = std::string(text);
    break;
  }
  std::string out;
  start_document(out, title);
  out += html_fragment(lines);
  out += "</body>\n</html>\n";
  return out;
}

std::string html_document(const StyledNote& note) { return html_document(note, note.middle_break()); }

namespace {

/// Returns the title html_document gives the note.
std::string_view title_of(const StyledNote& note) {
  std::string_view title;
  for (std::size_t i = 0; i < note.size() && title.empty(); ++i) title = trimmed(note.text(i));
  return title;
}

/// html_document_part with the note's title already found; `reserve` is the bytes to make room for.
void write_part(const StyledNote& note, std::string_view title, std::size_t from, std::size_t to,
                std::size_t reserve, std::string* out) {
  out->reserve(out->size() + (from == 0 ? STYLE_SHEET.size() + title.size() * 6 + 256 : 0) + reserve + reserve / 4 +
               (to - from) * 8);
  if (from == 0) start_document(*out, title);
  HtmlWriter writer(out, from == 0 ? LineBlock::Kind::empty : note.kind(from - 1));
  StyledLine line;
  StyledNote::Span span;
  for (std::size_t i = from; i < to; ++i) {
    if (note.single_span(i, &span) && writer.add_simple(note.text(i), span, note.text_end())) continue;
    note.line(i, &line);
    writer.add(line);
  }
  if (to < note.size()) return;  // the rest of the note closes what is open
  writer.finish();
  *out += "</body>\n</html>\n";
}

}  // namespace

void html_document_part(const StyledNote& note, std::size_t from, std::size_t to, std::string* out) {
  write_part(note, from == 0 ? title_of(note) : std::string_view(), from, to, bytes_between(note, from, to), out);
}

std::string html_document(const StyledNote& note, std::size_t split) {
  const std::string_view title = title_of(note);
  auto write = [&note, title](std::size_t from, std::size_t to, std::string* out) {
    // Room for the rest of the note too: the second part is appended to the first.
    write_part(note, title, from, to, bytes_between(note, from, note.size()), out);
  };
  if (split == 0) {
    std::string out;
    write(0, note.size(), &out);
    return out;
  }
  return write_halves(split, note.size(), write);
}

}  // namespace core
