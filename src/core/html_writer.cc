#include "core/html_writer.h"

#include <array>
#include <string_view>

#include "core/link_finder.h"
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

/// A link's part of the content: bytes [from, to) and the address it opens.
struct Anchor {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string address;
};

std::vector<Anchor> anchors_in(const std::string& content) {
  std::vector<Anchor> anchors;
  for (const LinkRange& link : find_links(content)) {
    Anchor anchor;
    if (!address_to_open(link.text, &anchor.address)) continue;
    anchor.from = byte_offset_of_units(content, link.from);
    anchor.to = byte_offset_of_units(content, link.to);
    anchors.push_back(std::move(anchor));
  }
  return anchors;
}

/// Writes `text`, which starts `offset` bytes into the content, escaped, its links' parts as anchors.
void write_text(std::string& out, std::string_view text, std::size_t offset, const std::vector<Anchor>& anchors) {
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

void write_inline(std::string& out, const std::vector<StyledRun>& runs) {
  std::string content;
  for (const StyledRun& run : runs) content += run.text;
  std::vector<Anchor> anchors = anchors_in(content);
  for (const InlineToken& token : inline_tokens(content, runs)) {
    int mark = static_cast<int>(token.mark);
    switch (token.kind) {
      case InlineToken::Kind::text: write_text(out, token.text, token.offset, anchors); break;
      case InlineToken::Kind::open: out += OPEN_TAGS[mark]; break;
      case InlineToken::Kind::close: out += CLOSE_TAGS[mark]; break;
    }
  }
}

/// The lists open around the current item, outermost first.
struct OpenList {
  int level = 0;
  bool ordered = false;
};

void close_lists(std::string& out, std::vector<OpenList>& lists, std::size_t keep) {
  while (lists.size() > keep) {
    out += lists.back().ordered ? "</li></ol>\n" : "</li></ul>\n";
    lists.pop_back();
  }
}

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // the start of the characters not yet written, which need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out.append(entity);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_html(out, text);
  return out;
}

std::string html_fragment(const std::vector<StyledLine>& lines) {
  std::string out;
  out.reserve(text_bytes(lines) + text_bytes(lines) / 4 + lines.size() * 8);  // marks and tags mostly fit
  std::vector<OpenList> lists;
  bool in_paragraph = false;
  auto end_paragraph = [&] {
    if (in_paragraph) out += "</p>\n";
    in_paragraph = false;
  };
  for (const StyledLine& line : lines) {
    LineBlock block = line_block(line);
    switch (block.kind) {
      case LineBlock::Kind::empty:
        end_paragraph();
        break;
      case LineBlock::Kind::heading: {
        end_paragraph();
        close_lists(out, lists, 0);
        std::string tag = "h" + std::to_string(block.heading);
        out += "<" + tag + ">";
        write_inline(out, line.runs);
        out += "</" + tag + ">\n";
        break;
      }
      case LineBlock::Kind::paragraph:
        close_lists(out, lists, 0);
        if (in_paragraph) {
          out += "<br>\n";
        } else {
          out += "<p>";
          in_paragraph = true;
        }
        write_inline(out, line.runs);
        break;
      case LineBlock::Kind::item: {
        end_paragraph();
        const ListItem& item = *block.item;
        bool ordered = item.kind == ItemKind::number;
        // Close the lists deeper than this item, and a list of its depth of the other kind.
        std::size_t keep = 0;
        while (keep < lists.size() && lists[keep].level < item.level) ++keep;
        if (keep < lists.size() && lists[keep].level == item.level && lists[keep].ordered == ordered) {
          close_lists(out, lists, keep + 1);
          out += "</li>\n";
        } else {
          close_lists(out, lists, keep);
          if (ordered)
            out += item.number == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(item.number) + "\">\n";
          else
            out += "<ul>\n";
          lists.push_back(OpenList{item.level, ordered});
        }
        bool task = item.kind == ItemKind::unchecked || item.kind == ItemKind::checked;
        out += task ? "<li class=\"task\">" : "<li>";
        if (task)
          out += item.kind == ItemKind::checked ? "<input type=\"checkbox\" checked disabled> "
                                                : "<input type=\"checkbox\" disabled> ";
        std::string text = line.text();
        write_inline(out, runs_after(line, byte_offset_of_units(text, item.text_start)));
        break;
      }
    }
  }
  end_paragraph();
  close_lists(out, lists, 0);
  return out;
}

std::string html_document(const std::vector<StyledLine>& lines) {
  std::string title;
  for (const StyledLine& line : lines) {
    std::string text = line.text();
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::size_t last = text.find_last_not_of(" \t");
    title = text.substr(first, last - first + 1);
    break;
  }
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  out += escape_html(title);
  out += "</title>\n<style>";
  out += STYLE_SHEET;
  out += "</style>\n</head>\n<body>\n";
  out += html_fragment(lines);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace core
