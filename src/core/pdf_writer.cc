/*
 * Turns styled note lines into the bytes of a PDF. pdf_from opens the libraries through Drawing,
 * creates a cairo surface that streams into a string, and hands the lines to Pages, which lays
 * each out with pango, sets its formats and links, and draws it row by row. Pages carries the
 * height reached and the page count from line to line, so lines go in in order and finish() comes
 * once, after the last. The bytes are complete only when the surface has been finished.
 */
#include "core/pdf_writer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "core/format_kinds.h"
#include "core/link_finder.h"
#include "core/shared_library.h"
#include "core/utf16_units.h"

namespace core {

namespace {

// The functions used, from the libraries that hold them; their types come from the libraries' headers.
#define PW_CAIRO_FUNCTIONS(X)                                                                                   \
  X(cairo_pdf_surface_create_for_stream) X(cairo_pdf_surface_set_metadata) X(cairo_create) X(cairo_destroy)  \
  X(cairo_surface_destroy) X(cairo_surface_finish) X(cairo_surface_status) X(cairo_status_to_string)         \
  X(cairo_show_page) X(cairo_move_to) X(cairo_set_source_rgb) X(cairo_tag_begin) X(cairo_tag_end)
#define PW_PANGO_FUNCTIONS(X)                                                                                   \
  X(pango_layout_set_width) X(pango_layout_set_wrap) X(pango_layout_set_text) X(pango_layout_set_attributes) \
  X(pango_layout_set_font_description) X(pango_layout_set_indent) X(pango_layout_set_alignment)              \
  X(pango_layout_index_to_pos) X(pango_layout_get_iter) X(pango_layout_iter_free)                            \
  X(pango_layout_iter_next_line) X(pango_layout_iter_get_line_readonly) X(pango_layout_iter_get_line_extents) \
  X(pango_layout_iter_get_baseline) X(pango_layout_line_index_to_x) X(pango_attr_list_new)                   \
  X(pango_attr_list_insert) X(pango_attr_list_unref) X(pango_attr_weight_new) X(pango_attr_style_new)        \
  X(pango_attr_underline_new) X(pango_attr_strikethrough_new) X(pango_attr_size_new)                         \
  X(pango_attr_foreground_new) X(pango_font_description_from_string) X(pango_font_description_free)
#define PW_PANGOCAIRO_FUNCTIONS(X) X(pango_cairo_create_layout) X(pango_cairo_show_layout_line) X(pango_cairo_show_layout)
#define PW_GOBJECT_FUNCTIONS(X) X(g_object_unref)

// Gives Drawing a pointer member under the function's own name; decltype does not evaluate its
// operand, so the type comes from the header without a link-time reference to the library.
#define PW_DECLARE(name) decltype(&::name) name = nullptr;
// Adds one step to a chain of &&, so resolving stops at the first name that fails. It expects
// `library` and `err` in scope, which is why open() binds `library` anew for each list.
#define PW_RESOLVE(name) && library.resolve(#name, &name, err)

/// cairo, pango and what they need, opened for one document.
struct Drawing {
  SharedLibrary cairo_library, pango_library, pangocairo_library, gobject_library;
  PW_CAIRO_FUNCTIONS(PW_DECLARE)
  PW_PANGO_FUNCTIONS(PW_DECLARE)
  PW_PANGOCAIRO_FUNCTIONS(PW_DECLARE)
  PW_GOBJECT_FUNCTIONS(PW_DECLARE)

  bool open(Error* err) {
    if (!cairo_library.open({"libcairo.so.2"}, err) || !pango_library.open({"libpango-1.0.so.0"}, err) ||
        !pangocairo_library.open({"libpangocairo-1.0.so.0"}, err) || !gobject_library.open({"libgobject-2.0.so.0"}, err))
      return false;
    {
      const SharedLibrary& library = cairo_library;
      if (!(true PW_CAIRO_FUNCTIONS(PW_RESOLVE))) return false;
    }
    {
      const SharedLibrary& library = pango_library;
      if (!(true PW_PANGO_FUNCTIONS(PW_RESOLVE))) return false;
    }
    {
      const SharedLibrary& library = pangocairo_library;
      if (!(true PW_PANGOCAIRO_FUNCTIONS(PW_RESOLVE))) return false;
    }
    const SharedLibrary& library = gobject_library;
    return true PW_GOBJECT_FUNCTIONS(PW_RESOLVE);
  }
};

#undef PW_DECLARE
#undef PW_RESOLVE

// PDF lengths are in points, 72 to an inch of 2.54 cm: the margin is about 56.69 points, and A4
// leaves 595.276 - 113.386 = 481.89 points for the text.
constexpr double POINTS_PER_CM = 72.0 / 2.54;
constexpr double MARGIN = 2 * POINTS_PER_CM;
/// The text's family and size where the note sets none; the formats' sizes come from the format table.
constexpr const char* BODY_FONT = "Helvetica 10";
constexpr double BODY_SIZE = 10;
/// Links are drawn in this blue, underlined, as browsers show them.
constexpr std::array<guint16, 3> LINK_COLOR = {0x0600, 0x4500, 0xad00};

struct PageSize {
  double width;
  double height;
};

PageSize size_of(Paper paper) { return paper == Paper::letter ? PageSize{612, 792} : PageSize{595.276, 841.89}; }

/// The size of a heading level's font, from the format table.
double heading_size(int level) {
  // Level 1 stands at index 0, so `level` must be 1 to 3; style() asks only for levels above 0. A
  // missing format, or one without a size, gives BODY_SIZE.
  static constexpr std::array<std::string_view, 3> NAMES = {"heading", "heading2", "heading3"};
  const FormatKind* kind = find_kind(NAMES[static_cast<std::size_t>(level - 1)]);
  return kind != nullptr && kind->apply_spec.size > 0 ? kind->apply_spec.size : BODY_SIZE;
}

// cairo calls this whenever it has output ready, with `closure` the string given when the surface
// was created; the pieces are appended in order, and the string must live until the surface is
// finished.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

/// Writes `text` as a single-quoted string of a cairo tag's attributes.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // An unescaped quote would end the value early, and a lone backslash would change the
    // character after it: it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

/// Lays out pages one note line after another.
class Pages {
 public:
  Pages(Drawing& d, cairo_t* cr, PageSize size) : d_(d), cr_(cr), size_(size), y_(MARGIN) {}

  void add_line(const StyledLine& line) {
    std::string text = line.text();
    // One byte replaces one byte, so the text stays as long as the runs together and the offsets
    // style() counts from them still fit.
    std::replace(text.begin(), text.end(), '\0', ' ');
    PangoLayout* layout = d_.pango_cairo_create_layout(cr_);
    PangoFontDescription* font = d_.pango_font_description_from_string(BODY_FONT);
    d_.pango_layout_set_font_description(layout, font);
    d_.pango_font_description_free(font);
    // Pango counts in 1/1024 of a point (PANGO_SCALE), so A4's 481.89 points become 493455 units.
    d_.pango_layout_set_width(layout, static_cast<int>((size_.width - 2 * MARGIN) * PANGO_SCALE));
    d_.pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    d_.pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    std::vector<std::pair<std::size_t, std::size_t>> links = style(layout, line, text);
    LineBlock block = line_block(line);
    if (block.kind == LineBlock::Kind::item) {
      // Wrapped lines of an item hang under its text, not under its marker.
      PangoRectangle at;
      // text_start counts UTF-16 units, pango wants bytes: after one "é" that is 1 against 2. The
      // formats must be set by now, since they change the marker's width.
      d_.pango_layout_index_to_pos(layout, static_cast<int>(byte_offset_of_units(text, block.item->text_start)), &at);
      // A negative indent leaves the first row at the margin and moves the later ones right by
      // that amount; a marker 20 points wide gives -20480.
      d_.pango_layout_set_indent(layout, -at.x);
    }
    draw(layout, links, text);
    d_.g_object_unref(layout);
  }

  /// Ends the last page.
  void finish() { end_page(); }

 private:
  /// Sets the layout's formats; returns the links' byte ranges with the addresses they open.
  std::vector<std::pair<std::size_t, std::size_t>> style(PangoLayout* layout, const StyledLine& line,
                                                         const std::string& text) {
    PangoAttrList* attributes = d_.pango_attr_list_new();
    auto add = [&](PangoAttribute* attribute, std::size_t from, std::size_t to) {
      attribute->start_index = static_cast<guint>(from);
      attribute->end_index = static_cast<guint>(to);
      d_.pango_attr_list_insert(attributes, attribute);  // the list takes it
    };
    // Runs follow each other without gaps, so a running byte count gives their ranges: runs of 5
    // and 3 bytes cover 0 to 5 and 5 to 8, the end excluded.
    std::size_t at = 0;
    for (const StyledRun& run : line.runs) {
      std::size_t end = at + run.text.size();
      const Styles& s = run.styles;
      if (s.heading > 0) {
        add(d_.pango_attr_size_new(static_cast<int>(heading_size(s.heading) * PANGO_SCALE)), at, end);
        add(d_.pango_attr_weight_new(PANGO_WEIGHT_BOLD), at, end);
      }
      if (s.bold) add(d_.pango_attr_weight_new(PANGO_WEIGHT_BOLD), at, end);
      if (s.italic) add(d_.pango_attr_style_new(PANGO_STYLE_ITALIC), at, end);
      if (s.underline) add(d_.pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), at, end);
      if (s.overstrike) add(d_.pango_attr_strikethrough_new(TRUE), at, end);
      at = end;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // addresses_[i] belongs to ranges[i]: both grow together below and draw() uses one index for
    // both, so the previous line's addresses must go first.
    addresses_.clear();
    for (const LinkRange& link : find_links(text)) {
      std::string address;
      // Text found as a link but yielding no address keeps its own formats and gets no clickable
      // area.
      if (!address_to_open(link.text, &address)) continue;
      std::size_t from = byte_offset_of_units(text, link.from);
      std::size_t to = byte_offset_of_units(text, link.to);
      add(d_.pango_attr_foreground_new(LINK_COLOR[0], LINK_COLOR[1], LINK_COLOR[2]), from, to);
      add(d_.pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), from, to);
      ranges.emplace_back(from, to);
      addresses_.push_back(std::move(address));
    }
    d_.pango_layout_set_attributes(layout, attributes);
    d_.pango_attr_list_unref(attributes);
    return ranges;
  }

  // Draws row by row rather than the whole layout, so a long note line can continue on the next
  // page; y_ is the top of the next row.
  void draw(PangoLayout* layout, const std::vector<std::pair<std::size_t, std::size_t>>& links, const std::string& text) {
    PangoLayoutIter* iter = d_.pango_layout_get_iter(layout);
    do {
      PangoLayoutLine* line = d_.pango_layout_iter_get_line_readonly(iter);
      PangoRectangle logical;
      d_.pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      double height = static_cast<double>(logical.height) / PANGO_SCALE;
      // On A4 a row must end by 841.89 - 56.69 = 785.2, so a 12-point row at 775 starts a new
      // page. At the top of a page none is started, or a row taller than the page would leave an
      // empty one before it.
      if (y_ + height > size_.height - MARGIN && y_ > MARGIN) {
        // The number must be drawn before cairo_show_page, which emits the page and starts a blank
        // one.
        end_page();
        d_.cairo_show_page(cr_);
        y_ = MARGIN;
      }
      // Cairo places a row by its baseline, while y_ is its top. Both pango values count from the
      // layout's top, so their difference also holds after a page break.
      double above = static_cast<double>(d_.pango_layout_iter_get_baseline(iter) - logical.y) / PANGO_SCALE;
      double x = MARGIN + static_cast<double>(logical.x) / PANGO_SCALE;
      d_.cairo_set_source_rgb(cr_, 0, 0, 0);
      d_.cairo_move_to(cr_, x, y_ + above);
      d_.pango_cairo_show_layout_line(cr_, line);
      std::size_t start = static_cast<std::size_t>(line->start_index);
      std::size_t end = std::min(text.size(), start + static_cast<std::size_t>(std::max(0, line->length)));
      for (std::size_t i = 0; i < links.size(); ++i) {
        // Clips the link to this row, as a wrapped link needs an area on each: bytes 10 to 40 over
        // rows 0 to 25 and 25 to 50 give 10 to 25 and 25 to 40.
        std::size_t from = std::max(links[i].first, start);
        std::size_t to = std::min(links[i].second, end);
        if (from >= to) continue;
        int left = 0;
        int right = 0;
        d_.pango_layout_line_index_to_x(line, static_cast<int>(from), FALSE, &left);
        d_.pango_layout_line_index_to_x(line, static_cast<int>(to), FALSE, &right);
        if (to >= end) right = logical.width;
        double rect_x = x + static_cast<double>(std::min(left, right)) / PANGO_SCALE;
        double rect_w = static_cast<double>(std::abs(right - left)) / PANGO_SCALE;
        std::string attributes = "rect=[" + std::to_string(rect_x) + " " + std::to_string(y_) + " " +
                                 std::to_string(rect_w) + " " + std::to_string(height) + "] uri=" + quoted(addresses_[i]);
        d_.cairo_tag_begin(cr_, CAIRO_TAG_LINK, attributes.c_str());
        d_.cairo_tag_end(cr_, CAIRO_TAG_LINK);
      }
      y_ += height;
      wrote_ = true;
    } while (d_.pango_layout_iter_next_line(iter));
    d_.pango_layout_iter_free(iter);
  }

  /// Draws the page's number at its foot.
  void end_page() {
    ++page_;
    PangoLayout* layout = d_.pango_cairo_create_layout(cr_);
    PangoFontDescription* font = d_.pango_font_description_from_string("Helvetica 9");
    d_.pango_layout_set_font_description(layout, font);
    d_.pango_font_description_free(font);
    d_.pango_layout_set_width(layout, static_cast<int>((size_.width - 2 * MARGIN) * PANGO_SCALE));
    d_.pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    std::string number = std::to_string(page_);
    d_.pango_layout_set_text(layout, number.data(), static_cast<int>(number.size()));
    d_.cairo_set_source_rgb(cr_, 0.35, 0.35, 0.35);
    d_.cairo_move_to(cr_, MARGIN, size_.height - MARGIN * 0.6);
    d_.pango_cairo_show_layout(cr_, layout);
    d_.g_object_unref(layout);
  }

  Drawing& d_;
  cairo_t* cr_;
  PageSize size_;
  double y_;
  int page_ = 0;
  bool wrote_ = false;
  std::vector<std::string> addresses_;  // the addresses of the line being drawn, by link
};

/// The territories whose paper is US Letter.
constexpr std::array<std::string_view, 17> LETTER_TERRITORIES = {"US", "CA", "MX", "PH", "CL", "CO", "VE", "PR", "CR",
                                                                "GT", "PA", "SV", "NI", "DO", "HN", "BZ", "PE"};

}  // namespace

// The first variable that is set and not empty decides alone: LC_ALL=C gives A4 even when LANG is
// en_US.UTF-8.
Paper paper_for_locale(const std::function<const char*(const char*)>& getenv) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  // language[_TERRITORY][.codeset][@modifier]
  std::size_t underscore = locale.find('_');
  if (underscore == std::string::npos) return Paper::a4;
  // Takes two characters after the underscore: "en_US.UTF-8" gives "US". An underscore at the very
  // end gives an empty string, which matches no territory.
  std::string territory = locale.substr(underscore + 1, 2);
  if (std::find(LETTER_TERRITORIES.begin(), LETTER_TERRITORIES.end(), territory) != LETTER_TERRITORIES.end())
    return Paper::letter;
  return Paper::a4;
}

bool pdf_from(const std::vector<StyledLine>& lines, const std::string& title, Paper paper, std::string* pdf,
              Error* err) {
  Drawing d;
  Error why;
  if (!d.open(&why)) {
    *err = Error{NO_CODE, "cannot draw a PDF: " + why.text};
    return false;
  }
  PageSize size = size_of(paper);
  std::string bytes;
  cairo_surface_t* surface = d.cairo_pdf_surface_create_for_stream(append_bytes, &bytes, size.width, size.height);
  if (!title.empty()) d.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  d.cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Pennywren");
  cairo_t* cr = d.cairo_create(surface);
  {
    Pages pages(d, cr, size);
    for (const StyledLine& line : lines) pages.add_line(line);
    // With no lines at all this still draws one page, numbered 1.
    pages.finish();
  }
  d.cairo_destroy(cr);
  // Finishing writes the last page and the document's closing parts through append_bytes, so
  // `bytes` is whole only after this.
  d.cairo_surface_finish(surface);
  // A cairo surface keeps its first error, so this one check also covers the earlier work on it;
  // it must come before the surface is destroyed.
  cairo_status_t status = d.cairo_surface_status(surface);
  d.cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    *err = Error{NO_CODE, std::string("cannot draw a PDF: ") + d.cairo_status_to_string(status)};
    return false;
  }
  *pdf = std::move(bytes);
  return true;
}

}  // namespace core
