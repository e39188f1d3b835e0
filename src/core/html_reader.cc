#include "core/html_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "core/format_kinds.h"
#include "core/shared_library.h"
#include "core/utf16_units.h"

namespace core {

namespace {

// Format bits, one per kind, in FORMAT_KINDS order (format_kinds.cc): bold, italic, underline,
// overstrike, then the three headings.
constexpr unsigned BOLD = 1u << 0;
constexpr unsigned ITALIC = 1u << 1;
constexpr unsigned UNDERLINE = 1u << 2;
constexpr unsigned STRIKE = 1u << 3;
constexpr unsigned HEADINGS = 7u << 4;
unsigned heading_bit(int level) { return 1u << (3 + level); }

/// How far into the HTML a charset is looked for.
constexpr std::size_t CHARSET_WINDOW = 4096;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool starts_with_utf16_mark(std::string_view html) {
  return html.size() >= 2 && ((html[0] == '\xFF' && html[1] == '\xFE') || (html[0] == '\xFE' && html[1] == '\xFF'));
}

/// Returns true when the start of the HTML names a charset other than UTF-8 (in a <meta>, or anywhere
/// early on: a wrong guess only hands the bytes to libxml2's own detection).
bool declares_other_charset(std::string_view html) {
  std::string head = lower(html.substr(0, CHARSET_WINDOW));
  for (std::size_t at = head.find("charset"); at != std::string::npos; at = head.find("charset", at + 1)) {
    std::size_t i = at + 7;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    if (i >= head.size() || head[i] != '=') continue;
    ++i;
    while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\'')) ++i;
    std::size_t end = i;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' ||
                                 head[end] == '_' || head[end] == ':' || head[end] == '.'))
      ++end;
    std::string name = head.substr(i, end - i);
    if (name.empty()) continue;
    return name != "utf-8" && name != "utf8";
  }
  return false;
}

/// Returns the length of `text`'s longest prefix of at most `limit` bytes that ends at a character's end.
std::size_t whole_characters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

/// The text as it is written out, with its format ranges.
class Writer {
 public:
  Writer(std::size_t max_text, HtmlText* out) : max_text_(max_text), out_(out) {}

  /// True once the text reached its limit: nothing more goes in.
  bool full() const { return full_; }

  /// Text of a text node under formats `mask`; `pre` keeps its white space.
  void text(std::string_view text, unsigned mask, bool pre) {
    std::size_t i = 0;
    while (i < text.size() && !full_) {
      char c = text[i];
      if (pre && (c == '\n' || c == '\r')) {
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        flush_breaks();
        newline();
        ++i;
      } else if (!pre && blank(c)) {
        if (!pending_space_) pending_mask_ = mask;
        pending_space_ = true;
        ++i;
      } else {
        std::size_t end = i;
        while (end < text.size() && !(pre ? (text[end] == '\n' || text[end] == '\r') : blank(text[end]))) ++end;
        content(text.substr(i, end - i), mask);
        i = end;
      }
    }
  }

  /// A block's edge: the next text starts `breaks` lines further down (1 a new line, 2 after an empty one).
  void block_edge(int breaks) {
    if (out_->text.empty()) return;
    wanted_ = std::max(wanted_, breaks);
    pending_space_ = false;
  }

  /// A <br>: a line break now.
  void line_break() {
    if (out_->text.empty()) return;  // an empty line at the top goes, as those at the end do
    flush_breaks();
    pending_space_ = false;
    newline();
  }

  /// Paragraph bookkeeping: a paragraph that follows one sets itself apart by an empty line.
  bool after_paragraph() const { return after_paragraph_; }
  void set_after_paragraph() { after_paragraph_ = true; }

  /// Closes every open range and drops the line breaks at the end.
  void finish() {
    set_mask(0);
    std::string& text = out_->text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
  }

 private:
  bool at_line_start() const { return out_->text.empty() || out_->text.back() == '\n'; }

  int trailing_breaks() const {
    const std::string& text = out_->text;
    int count = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '\n'; ++it) ++count;
    return count;
  }

  void flush_breaks() {
    if (wanted_ > 0 && !out_->text.empty()) {
      for (int n = trailing_breaks(); n < wanted_ && !full_; ++n) newline();
      pending_space_ = false;
    }
    wanted_ = 0;
  }

  /// A word (no white space outside pre).
  void content(std::string_view word, unsigned mask) {
    flush_breaks();
    if (pending_space_ && !at_line_start()) append(" ", pending_mask_);
    pending_space_ = false;
    after_paragraph_ = false;
    // A no-break space is a space in the text.
    std::size_t from = 0;
    for (std::size_t at = word.find("\xC2\xA0"); at != std::string_view::npos && !full_;
         at = word.find("\xC2\xA0", from)) {
      append(word.substr(from, at - from), mask);
      append(" ", mask);
      from = at + 2;
    }
    append(word.substr(from), mask);
  }

  void append(std::string_view text, unsigned mask) {
    if (full_ || text.empty()) return;
    if (out_->text.size() + text.size() > max_text_) {
      text = text.substr(0, whole_characters(text, max_text_ - out_->text.size()));
      full_ = true;
      out_->cuts.text = true;
      if (text.empty()) return;
    }
    set_mask(mask);
    out_->text += text;
    column_ += utf16_length(text);
  }

  void newline() {
    if (full_) return;
    if (out_->text.size() + 1 > max_text_) {
      full_ = true;
      out_->cuts.text = true;
      return;
    }
    set_mask(0);
    out_->text += '\n';
    ++line_;
    column_ = 0;
  }

  std::string position() const { return std::to_string(line_) + "." + std::to_string(column_); }

  void set_mask(unsigned mask) {
    unsigned changed = mask ^ mask_;
    for (std::size_t kind = 0; kind < FORMAT_KINDS.size(); ++kind) {
      unsigned bit = 1u << kind;
      if ((changed & bit) == 0) continue;
      if (mask & bit) {
        starts_[kind] = position();
      } else {
        out_->ranges.push_back(PlannedRange{std::string(FORMAT_KINDS[kind].name), starts_[kind], position()});
      }
    }
    mask_ = mask;
  }

  std::size_t max_text_;
  HtmlText* out_;
  bool full_ = false;
  unsigned mask_ = 0;
  std::array<std::string, FORMAT_KINDS.size()> starts_;
  int line_ = 1;
  std::size_t column_ = 0;
  int wanted_ = 0;
  bool pending_space_ = false;
  unsigned pending_mask_ = 0;
  bool after_paragraph_ = false;
};

/// What an open element passes on to its content.
struct Frame {
  unsigned mask = 0;
  bool pre = false;
};

/// How an element lays out its content.
enum class Layout { inline_element, block, paragraph, cell, dropped, line_break };

Layout layout_of(std::string_view name) {
  static constexpr std::string_view DROPPED[] = {"script", "style", "head", "title", "template", "noscript"};
  static constexpr std::string_view BLOCKS[] = {
      "address", "article", "aside", "blockquote", "caption", "center", "dd", "details", "dialog",
      "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3",
      "h4", "h5", "h6", "header", "hgroup", "hr", "legend", "li", "main", "menu", "nav", "ol", "pre",
      "section", "summary", "table", "tr", "ul", "body", "html", "listing", "xmp", "plaintext", "textarea"};
  if (name == "p") return Layout::paragraph;
  if (name == "br") return Layout::line_break;
  if (name == "td" || name == "th") return Layout::cell;
  for (std::string_view dropped : DROPPED)
    if (name == dropped) return Layout::dropped;
  for (std::string_view block : BLOCKS)
    if (name == block) return Layout::block;
  return Layout::inline_element;
}

std::string trim(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && blank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && blank(text[last - 1])) --last;
  return lower(text.substr(first, last - first));
}

/// Applies an element's style attribute ("font-weight: bold; text-decoration: underline") to `mask`.
void apply_style(std::string_view style, unsigned& mask) {
  while (!style.empty()) {
    std::size_t end = std::min(style.find(';'), style.size());
    std::string_view declaration = style.substr(0, end);
    style.remove_prefix(std::min(end + 1, style.size()));
    std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    std::string property = trim(declaration.substr(0, colon));
    std::string value = trim(declaration.substr(colon + 1));
    if (std::size_t important = value.find("!important"); important != std::string::npos)
      value = trim(value.substr(0, important));
    if (property == "font-weight") {
      bool heavy = value == "bold" || value == "bolder";
      if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) heavy = std::atoi(value.c_str()) >= 600;
      mask = heavy ? (mask | BOLD) : (mask & ~BOLD);
    } else if (property == "font-style") {
      mask = (value == "italic" || value == "oblique") ? (mask | ITALIC) : (mask & ~ITALIC);
    } else if (property == "text-decoration" || property == "text-decoration-line") {
      if (value.find("none") != std::string::npos) mask &= ~(UNDERLINE | STRIKE);
      if (value.find("underline") != std::string::npos) mask |= UNDERLINE;
      if (value.find("line-through") != std::string::npos) mask |= STRIKE;
    }
  }
}

/// Returns what an element passes on to its content.
Frame enter(const xmlNode* node, std::string_view name, const Frame& outer) {
  Frame frame = outer;
  if (name == "b" || name == "strong") frame.mask |= BOLD;
  if (name == "i" || name == "em") frame.mask |= ITALIC;
  if (name == "u") frame.mask |= UNDERLINE;
  if (name == "s" || name == "strike" || name == "del") frame.mask |= STRIKE;
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '3')
    frame.mask = (frame.mask & ~HEADINGS) | heading_bit(name[1] - '0');
  if (name == "pre" || name == "textarea" || name == "listing" || name == "xmp" || name == "plaintext")
    frame.pre = true;
  for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
    if (attribute->name == nullptr || lower(reinterpret_cast<const char*>(attribute->name)) != "style") continue;
    for (const xmlNode* value = attribute->children; value != nullptr; value = value->next)
      if (value->content != nullptr) apply_style(reinterpret_cast<const char*>(value->content), frame.mask);
  }
  return frame;
}

std::string_view name_of(const xmlNode* node) {
  return node->name == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(node->name));
}

/// Walks the document without recursion, writing its text.
class Walk {
 public:
  Walk(const HtmlLimits& limits, HtmlText* out) : limits_(limits), out_(out), writer_(limits.max_text_bytes, out) {
    frames_.push_back(Frame{});
  }

  void run(const xmlDoc* doc) {
    const xmlNode* node = doc->children;
    while (node != nullptr && !writer_.full()) {
      if (visit(node)) {
        node = node->children;
        continue;
      }
      // Next: the sibling, or the first sibling of an element being left.
      while (node != nullptr) {
        if (node->next != nullptr) {
          node = node->next;
          break;
        }
        node = node->parent;
        if (node == nullptr || node->type != XML_ELEMENT_NODE) {
          node = nullptr;
          break;
        }
        leave(name_of(node));
      }
    }
    writer_.finish();
  }

 private:
  /// Handles a node; true when its children come next (it is left once they are done).
  bool visit(const xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content != nullptr)
          writer_.text(reinterpret_cast<const char*>(node->content), frames_.back().mask, frames_.back().pre);
        return false;
      case XML_ELEMENT_NODE:
        break;
      default:
        return false;  // comments, processing instructions, the doctype
    }
    std::string_view name = name_of(node);
    Layout layout = layout_of(name);
    if (layout == Layout::dropped) return false;
    if (layout == Layout::line_break) {
      writer_.line_break();
      return false;
    }
    if (static_cast<int>(frames_.size()) > limits_.max_depth) {
      // Too deep: the content is read as if the element were not there.
      out_->cuts.depth = true;
      ++flat_;
      if (node->children != nullptr) return true;
      --flat_;
      return false;
    }
    edge(layout, true);
    frames_.push_back(enter(node, name, frames_.back()));
    if (node->children != nullptr) return true;
    leave(name);
    return false;
  }

  void leave(std::string_view name) {
    if (flat_ > 0) {
      --flat_;
      return;
    }
    if (frames_.size() > 1) frames_.pop_back();
    edge(layout_of(name), false);
  }

  void edge(Layout layout, bool opening) {
    switch (layout) {
      case Layout::block:
        writer_.block_edge(1);
        break;
      case Layout::paragraph:
        if (opening) {
          writer_.block_edge(writer_.after_paragraph() ? 2 : 1);
        } else {
          writer_.block_edge(1);
          writer_.set_after_paragraph();
        }
        break;
      case Layout::cell:
        if (opening) writer_.text(" ", 0, false);
        break;
      default:
        break;
    }
  }

  const HtmlLimits& limits_;
  HtmlText* out_;
  Writer writer_;
  std::vector<Frame> frames_;
  int flat_ = 0;  // elements open beyond the depth limit
};

}  // namespace

/// libxml2, opened on the first paste of HTML rather than linked: loading it (and ICU under it) at every
/// start would cost more than the rest of start-up.
struct LibXml {
  SharedLibrary library;
  decltype(&::xmlInitParser) xmlInitParser = nullptr;
  decltype(&::htmlReadMemory) htmlReadMemory = nullptr;
  decltype(&::xmlFreeDoc) xmlFreeDoc = nullptr;

  bool open(Error* err) {
    return library.open({"libxml2.so.2"}, err) && library.resolve("xmlInitParser", &xmlInitParser, err) &&
           library.resolve("htmlReadMemory", &htmlReadMemory, err) && library.resolve("xmlFreeDoc", &xmlFreeDoc, err);
  }
};

HtmlText read_html(std::string_view html, const HtmlLimits& limits) {
  HtmlText result;
  bool utf16 = starts_with_utf16_mark(html);
  bool other_charset = !utf16 && declares_other_charset(html);
  if (html.size() > limits.max_html_bytes) {
    result.cuts.html = true;
    // UTF-16 is cut at a whole unit; the rest at a whole UTF-8 character.
    std::size_t keep = utf16 ? limits.max_html_bytes & ~std::size_t{1}
                             : (other_charset ? limits.max_html_bytes : whole_characters(html, limits.max_html_bytes));
    html = html.substr(0, keep);
  }
  std::string input;
  const char* encoding = nullptr;  // libxml2 reads the byte-order mark or the <meta> itself
  if (!utf16 && !other_charset) {
    input = is_valid_utf8(std::string(html)) ? std::string(html) : readable_utf8(std::string(html));
    encoding = "UTF-8";
  } else {
    input.assign(html);
  }
  if (input.empty()) return result;

  LibXml xml;
  Error ignored;
  if (!xml.open(&ignored)) return result;  // no parser: the caller takes the plain text instead
  xml.xmlInitParser();
  constexpr int OPTIONS = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                          XML_PARSE_HUGE;
  htmlDocPtr doc = xml.htmlReadMemory(input.data(), static_cast<int>(input.size()), nullptr, encoding, OPTIONS);
  if (doc == nullptr) return result;
  Walk(limits, &result).run(doc);
  xml.xmlFreeDoc(doc);
  // libxml2 gives UTF-8 whatever it read; should a converter have slipped, the text stays valid anyway.
  if (!is_valid_utf8(result.text)) result.text = readable_utf8(result.text);
  return result;
}

std::string describe_cuts(const HtmlCuts& cuts, const HtmlLimits& limits) {
  auto size = [](std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
  };
  std::string reason;
  auto add = [&reason](const std::string& part) { reason += (reason.empty() ? "" : ", ") + part; };
  if (cuts.html) add("the HTML beyond its first " + size(limits.max_html_bytes) + " left out");
  if (cuts.depth) add("formats nested deeper than " + std::to_string(limits.max_depth) + " elements left out");
  if (cuts.text) add("the text beyond its first " + size(limits.max_text_bytes) + " left out");
  return reason;
}

}  // namespace core
