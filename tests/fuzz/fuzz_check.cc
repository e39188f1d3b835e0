/*
 * Builds the expected JSON text of a note independently of the writer, for comparison byte for
 * byte, and tests general properties of written bytes. The layout is put together line by line
 * with fixed indents, and each string in it passes through the quoting function, which decodes
 * UTF-8 and escapes what is not printable ASCII. The two byte checks stand apart from this and
 * keep no state.
 */
#include "fuzz_check.h"

#include <cstdint>

namespace fuzz {

namespace {

/// The characters with a two-character escape.
struct ShortEscape {
  char32_t code;
  const char* text;
};

constexpr ShortEscape SHORT_ESCAPES[] = {
    {U'"', "\\\""}, {U'\\', "\\\\"}, {U'\n', "\\n"}, {U'\r', "\\r"}, {U'\t', "\\t"}, {U'\b', "\\b"}, {U'\f', "\\f"},
};

/// Decodes the code point starting at `at` in valid UTF-8 and moves `at` past it.
char32_t next_code_point(const std::string& text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  // The lead byte gives the number of continuation bytes, and the mask keeps its payload bits. For
  // E2 82 AC, `more` is 2 and the mask 0x0F, so the code grows from 0x2 to 0x82 to 0x20AC. Nothing
  // checks the end of the text, hence the need for valid UTF-8.
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t code = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  return code;
}

/// Appends one \u escape with four lower-case hexadecimal digits.
void append_unicode_escape(std::string& out, unsigned unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
  out += buffer;
}

/// Appends `text` at `indent` spaces followed by a line feed.
void line(std::string& out, int indent, const std::string& text) {
  out.append(static_cast<std::size_t>(indent), ' ');
  out += text;
  out += '\n';
}

}  // namespace

std::string quoted_ascii(const std::string& text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t code = next_code_point(text, at);
    const char* short_escape = nullptr;
    for (const ShortEscape& escape : SHORT_ESCAPES)
      if (escape.code == code) short_escape = escape.text;
    if (short_escape != nullptr) {
      out += short_escape;
    } else if (code >= 0x20 && code <= 0x7E) {
      out += static_cast<char>(code);
    } else if (code < 0x10000) {
      // Control characters without a short escape and DEL (0x7F) also come here.
      append_unicode_escape(out, code);
    } else {
      append_unicode_escape(out, 0xD800 + ((code - 0x10000) >> 10));
      append_unicode_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return out + "\"";
}

std::string expected_note_layout(const core::NoteData& note) {
  std::string out;
  line(out, 0, "{");
  line(out, 2, "\"content\": " + quoted_ascii(note.content) + ",");
  if (note.formatting.empty()) {
    line(out, 2, "\"formatting\": []");
  } else {
    line(out, 2, "\"formatting\": [");
    for (std::size_t e = 0; e < note.formatting.size(); ++e) {
      const core::FormatEntry& entry = note.formatting[e];
      line(out, 4, "{");
      line(out, 6, "\"type\": " + quoted_ascii(entry.type) + ",");
      if (entry.ranges.empty()) {
        line(out, 6, "\"ranges\": []");
      } else {
        line(out, 6, "\"ranges\": [");
        for (std::size_t r = 0; r < entry.ranges.size(); ++r) {
          line(out, 8, "[");
          line(out, 10, quoted_ascii(entry.ranges[r].first) + ",");
          line(out, 10, quoted_ascii(entry.ranges[r].second));
          line(out, 8, r + 1 < entry.ranges.size() ? "]," : "]");
        }
        line(out, 6, "]");
      }
      line(out, 4, e + 1 < note.formatting.size() ? "}," : "}");
    }
    line(out, 2, "]");
  }
  // Added without `line`, because the layout has no final line feed.
  out += "}";
  return out;
}

bool pure_ascii(const std::string& bytes) {
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7E).
  for (char c : bytes)
    if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

bool clean_lines(const std::string& bytes) {
  if (bytes.empty() || bytes.back() == '\n') return false;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string text = bytes.substr(start, end - start);
    if (text.empty() || text.back() == ' ') return false;
    // Always finds a character, since the line is neither empty nor ends in a space.
    const std::size_t indent = text.find_first_not_of(' ');
    if (indent % 2 != 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace fuzz
