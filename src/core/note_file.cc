#include "core/note_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/byte_order_mark.h"
#include "core/format_kinds.h"

namespace core {

namespace {

/// The parser's value types; the reader keeps no values of its own kind.
using Json = nlohmann::json;

/// Bytes allowed after a lead byte: the sequence length and the range of the first continuation.
struct Utf8Lead {
  unsigned char lead_low;
  unsigned char lead_high;
  std::size_t length;
  unsigned char second_low;  // narrowed for E0, ED, F0 and F4: no overlongs, surrogates or > U+10FFFF
  unsigned char second_high;
};

/// Every well-formed multi-byte lead, with what may follow it.
constexpr Utf8Lead UTF8_LEADS[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
};

/// Returns the length of the well-formed sequence starting at `at`, or 0 if it is malformed.
std::size_t utf8_sequence_length(const std::string& bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  for (const Utf8Lead& rule : UTF8_LEADS) {
    if (lead < rule.lead_low || lead > rule.lead_high) continue;
    if (bytes.size() - at < rule.length) return 0;
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (second < rule.second_low || second > rule.second_high) return 0;
    for (std::size_t k = 2; k < rule.length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[at + k]);
      if (next < 0x80 || next > 0xBF) return 0;
    }
    return rule.length;
  }
  return 0;
}

/// Returns "byte 0xff at offset 12" for the byte of `bytes` at `at`.
std::string describe_byte(const std::string& bytes, std::size_t at) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(bytes[at])));
  return std::string("byte ") + hex + " at offset " + std::to_string(at);
}

/// Throws std::invalid_argument naming `what` if `text` is not well-formed UTF-8.
/// Appends `text` (valid UTF-8) as a JSON string in pure ASCII: the short escapes
/// where JSON has them, every other character outside space to tilde as a
/// lower-case \\u escape, beyond the Basic Multilingual Plane as a surrogate pair.
void append_json_string(std::string& out, const std::string& text) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto append_u = [&out](unsigned unit) {
    char escape[6] = {'\\', 'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF], HEX[unit & 0xF]};
    out.append(escape, 6);
  };
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain = at;
    while (plain < text.size()) {
      const auto c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++plain;
    }
    out.append(text, at, plain - at);
    at = plain;
    if (at == text.size()) break;
    const auto c = static_cast<unsigned char>(text[at]);
    switch (c) {
      case '"': out += "\\\""; ++at; continue;
      case '\\': out += "\\\\"; ++at; continue;
      case '\b': out += "\\b"; ++at; continue;
      case '\f': out += "\\f"; ++at; continue;
      case '\n': out += "\\n"; ++at; continue;
      case '\r': out += "\\r"; ++at; continue;
      case '\t': out += "\\t"; ++at; continue;
      default: break;
    }
    if (c < 0x80) {
      append_u(c);
      ++at;
      continue;
    }
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    unsigned code = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    at += length;
    if (code > 0xFFFF) {
      code -= 0x10000;
      append_u(0xD800 + (code >> 10));
      append_u(0xDC00 + (code & 0x3FF));
    } else {
      append_u(code);
    }
  }
  out += '"';
}

void require_utf8(const std::string& text, const char* what) {
  const std::size_t bad = first_invalid_utf8(text);
  if (bad == std::string::npos) return;
  throw std::invalid_argument(std::string(what) + " is not valid UTF-8: " + describe_byte(text, bad));
}

/// Returns a plan that stopped with `status` and `error`, keeping what `plan` had gathered.
NotePlan stopped(NotePlan plan, NoteReadStatus status, std::string error) {
  plan.status = status;
  plan.error = std::move(error);
  return plan;
}

/// Returns " (entry N)" or " (entry N, range M)", counting from 1, for error texts.
std::string where(std::size_t entry, std::size_t range = 0) {
  std::string text = " (entry " + std::to_string(entry + 1);
  if (range > 0) text += ", range " + std::to_string(range);
  return text + ")";
}

/// What kind of value the parser reports next.
enum class ValueKind { scalar, string, object, array };

/// Where the parser stands in the note's fixed nesting.
enum class Level { top, root, formatting, entry, ranges, range, done };

/// What the value after a member name feeds; only these five names matter.
enum class Role { ignored, content, formatting, type, ranges };

/// Builds a plan from the parser's events without keeping a document tree.
/// It must give exactly what a walk over the parsed tree gave: for a repeated
/// member name the last value counts (so a later "formatting" or "ranges"
/// discards what an earlier one gathered), "content" is judged before
/// "formatting" wherever each stands, and a syntax error anywhere wins over
/// everything. So faults are only noted while parsing and judged at the end.
class PlanBuilder {
 public:
  // The parser's events; each returns true to go on. Strings are taken, not
  // copied: the parser clears its buffer before it reads the next token.
  bool null() { return value(ValueKind::scalar, nullptr); }
  bool boolean(bool) { return value(ValueKind::scalar, nullptr); }
  bool number_integer(Json::number_integer_t) { return value(ValueKind::scalar, nullptr); }
  bool number_unsigned(Json::number_unsigned_t) { return value(ValueKind::scalar, nullptr); }
  bool number_float(Json::number_float_t, const std::string&) { return value(ValueKind::scalar, nullptr); }
  bool string(std::string& text) { return value(ValueKind::string, &text); }
  bool binary(Json::binary_t&) { return value(ValueKind::scalar, nullptr); }
  bool start_object(std::size_t) { return value(ValueKind::object, nullptr); }
  bool start_array(std::size_t) { return value(ValueKind::array, nullptr); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    if (ignored_depth_ > 0) return true;
    role_ = Role::ignored;
    if (level_ == Level::root) {
      if (name == "content") role_ = Role::content;
      if (name == "formatting") role_ = Role::formatting;
    } else if (level_ == Level::entry) {
      if (name == "type") role_ = Role::type;
      if (name == "ranges") role_ = Role::ranges;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    syntax_error_ = e.what();
    return false;
  }

  /// Returns the plan once the parser has seen every byte.
  NotePlan finish(bool parsed) {
    NotePlan plan;
    if (!parsed) return stopped(std::move(plan), NoteReadStatus::invalid_json, std::move(syntax_error_));
    if (top_not_object_) {
      return stopped(std::move(plan), NoteReadStatus::not_object, "the note file does not hold a JSON object");
    }
    if (content_not_string_) {
      return stopped(std::move(plan), NoteReadStatus::not_object, "\"content\" is not a string");
    }
    plan.content = std::move(content_);
    if (formatting_not_array_) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape, "\"formatting\" is not an array");
    }
    plan.ranges = std::move(ranges_);
    if (!formatting_fault_.empty()) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape, std::move(formatting_fault_));
    }
    return plan;
  }

 private:
  /// Takes one value (a scalar, or the opening of an object or array) at the current place.
  bool value(ValueKind kind, std::string* text) {
    if (ignored_depth_ > 0) return skip(kind);
    switch (level_) {
      case Level::top:
        if (kind == ValueKind::object) return enter(Level::root);
        top_not_object_ = true;
        level_ = Level::done;
        return skip(kind);
      case Level::root: return root_member(kind, text);
      case Level::formatting: return entry(kind);
      case Level::entry: return entry_member(kind, text);
      case Level::ranges: return range(kind);
      case Level::range: return position(kind, text);
      case Level::done: break;
    }
    return skip(kind);
  }

  bool root_member(ValueKind kind, std::string* text) {
    if (role_ == Role::content) {
      content_not_string_ = kind != ValueKind::string;
      if (text != nullptr) content_ = std::move(*text);
    } else if (role_ == Role::formatting) {
      // A repeated "formatting" replaces the earlier one whole.
      formatting_not_array_ = kind != ValueKind::array;
      formatting_fault_.clear();
      ranges_.clear();
      entry_index_ = 0;
      if (kind == ValueKind::array) return enter(Level::formatting);
    }
    return skip(kind);
  }

  bool entry(ValueKind kind) {
    if (!formatting_fault_.empty()) return skip(kind);  // the walk stops at the first fault
    if (kind != ValueKind::object) {
      formatting_fault_ = "an entry of \"formatting\" is not an object" + where(entry_index_);
      ++entry_index_;
      return skip(kind);
    }
    entry_first_range_ = ranges_.size();
    entry_type_.reset();
    entry_fault_.clear();
    return enter(Level::entry);
  }

  bool entry_member(ValueKind kind, std::string* text) {
    if (role_ == Role::type) {
      // Only the last "type" counts, so a later non-string one leaves the entry without a type.
      if (text != nullptr) {
        entry_type_ = std::move(*text);
      } else {
        entry_type_.reset();
      }
    } else if (role_ == Role::ranges) {
      // A repeated "ranges" replaces the earlier one, fault and all.
      ranges_.erase(ranges_.begin() + static_cast<std::ptrdiff_t>(entry_first_range_), ranges_.end());
      entry_fault_.clear();
      range_index_ = 0;
      if (kind == ValueKind::array) return enter(Level::ranges);
      entry_fault_ = "\"ranges\" is not an array" + where(entry_index_);
    }
    return skip(kind);
  }

  bool range(ValueKind kind) {
    if (!entry_fault_.empty()) return skip(kind);
    ++range_index_;
    if (kind != ValueKind::array) {
      entry_fault_ = "a range is not a pair of positions" + where(entry_index_, range_index_);
      return skip(kind);
    }
    ranges_.emplace_back();
    position_count_ = 0;
    position_not_string_ = false;
    return enter(Level::range);
  }

  bool position(ValueKind kind, std::string* text) {
    if (position_count_ < 2) {
      if (text == nullptr) {
        position_not_string_ = true;
      } else {
        (position_count_ == 0 ? ranges_.back().start : ranges_.back().end) = std::move(*text);
      }
    }
    ++position_count_;
    return skip(kind);
  }

  /// Closes the innermost object or array.
  bool close() {
    if (ignored_depth_ > 0) {
      --ignored_depth_;
      return true;
    }
    switch (level_) {
      case Level::range:
        // The length is judged before the kinds, as the tree walk did.
        if (position_count_ != 2) {
          entry_fault_ = "a range is not a pair of positions" + where(entry_index_, range_index_);
        } else if (position_not_string_) {
          entry_fault_ = "a position is not a string" + where(entry_index_, range_index_);
        }
        if (!entry_fault_.empty()) ranges_.pop_back();
        level_ = Level::ranges;
        break;
      case Level::ranges: level_ = Level::entry; break;
      case Level::entry:
        // The type is known only now: it may follow "ranges", or be repeated.
        for (std::size_t r = entry_first_range_; r < ranges_.size(); ++r) ranges_[r].type = entry_type_;
        if (!entry_fault_.empty()) formatting_fault_ = std::move(entry_fault_);
        ++entry_index_;
        level_ = Level::formatting;
        break;
      case Level::formatting: level_ = Level::root; break;
      case Level::root: level_ = Level::done; break;
      case Level::top:
      case Level::done: break;
    }
    return true;
  }

  bool enter(Level level) {
    level_ = level;
    return true;
  }

  /// Passes over a value the plan does not need; the parser still checks its syntax.
  bool skip(ValueKind kind) {
    if (kind == ValueKind::object || kind == ValueKind::array) ++ignored_depth_;
    return true;
  }

  Level level_ = Level::top;
  Role role_ = Role::ignored;
  std::size_t ignored_depth_ = 0;  // open containers inside a value being passed over
  std::string syntax_error_;

  bool top_not_object_ = false;
  bool content_not_string_ = false;
  std::string content_;
  bool formatting_not_array_ = false;
  std::string formatting_fault_;  // the first fault of the last "formatting", "" if none
  std::vector<PlannedRange> ranges_;

  std::size_t entry_index_ = 0;
  std::size_t entry_first_range_ = 0;  // where the current entry's ranges begin in ranges_
  std::optional<std::string> entry_type_;
  std::string entry_fault_;  // the first fault of the entry's last "ranges", "" if none
  std::size_t range_index_ = 0;  // counting from 1 once a range has begun
  std::size_t position_count_ = 0;
  bool position_not_string_ = false;
};

/// Parses checked bytes into a plan; may throw only on resource exhaustion.
NotePlan read_plan(const std::string& bytes) {
  NotePlan plan;
  if (bytes.empty()) return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file is empty");
  if (std::string_view(bytes).starts_with(BYTE_ORDER_MARK)) {
    return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file begins with a byte-order mark");
  }
  if (const std::size_t bad = first_invalid_utf8(bytes); bad != std::string::npos) {
    return stopped(std::move(plan), NoteReadStatus::unreadable, "invalid UTF-8 " + describe_byte(bytes, bad));
  }
  PlanBuilder builder;
  const bool parsed = Json::sax_parse(bytes, &builder);
  return builder.finish(parsed);
}

/// Reads the layout write_note_json produces, with any JSON spacing and either
/// member order, in one pass and without the JSON library, which spends most
/// of a load's reading time on the same bytes. It accepts only notes that are
/// complete and fault-free, in pure ASCII, with each known member at most once
/// and no other members; on anything else (a fault, a repeated or unknown
/// name, a number or literal, an unusual escape, a byte outside ASCII) it
/// gives up, so the general reader decides. What it accepts it must read
/// exactly as the general reader would.
class FastReader {
  /// Returns true if the eight bytes at `p` are printable ASCII (0x20 to 0x7F) and none is a backslash.
  static bool plain8(const char* p) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ull;
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    const std::uint64_t backslashes = v ^ (ONES * '\\');
    const std::uint64_t has_backslash = (backslashes - ONES) & ~backslashes & HIGHS;
    const std::uint64_t has_control = (v - ONES * 0x20) & ~v & HIGHS;
    return ((v & HIGHS) | has_backslash | has_control) == 0;
  }

 public:
  explicit FastReader(const std::string& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  /// Fills `plan` (fresh) and returns true, or returns false with `plan` in any state.
  bool read(NotePlan& plan) {
    skip_space();
    if (!take('{')) return false;
    bool content_seen = false;
    bool formatting_seen = false;
    if (!open_members()) {
      do {
        const std::string_view name = member_name();
        if (name == "content" && !content_seen) {
          content_seen = true;
          if (!string(plan.content)) return false;
        } else if (name == "formatting" && !formatting_seen) {
          formatting_seen = true;
          if (!formatting(plan.ranges)) return false;
        } else {
          return false;
        }
      } while (next_member());
      if (!take('}')) return false;
    }
    skip_space();
    return at_ == end_;
  }

 private:
  /// Reads a JSON array, each element through `element` (called at the element's first character).
  template <typename Element>
  bool array_of(Element element) {
    if (!take('[')) return false;
    skip_space();
    if (take(']')) return true;
    do {
      skip_space();
      if (!element()) return false;
      skip_space();
    } while (take(','));
    return take(']');
  }

  bool formatting(std::vector<PlannedRange>& ranges) {
    return array_of([&] { return entry(ranges); });
  }

  bool entry(std::vector<PlannedRange>& ranges) {
    if (!take('{')) return false;
    if (open_members()) return true;
    const std::size_t first = ranges.size();
    std::optional<std::string> type;
    bool ranges_seen = false;
    do {
      const std::string_view name = member_name();
      if (name == "type" && !type) {
        if (!string(type.emplace())) return false;
      } else if (name == "ranges" && !ranges_seen) {
        ranges_seen = true;
        if (!range_list(ranges)) return false;
      } else {
        return false;
      }
    } while (next_member());
    if (!take('}')) return false;
    // "type" may follow "ranges", so the entry's ranges get it only now.
    if (type) {
      for (std::size_t r = first; r < ranges.size(); ++r) ranges[r].type = *type;
    }
    return true;
  }

  bool range_list(std::vector<PlannedRange>& ranges) {
    return array_of([&] {
      if (!take('[')) return false;
      PlannedRange& range = ranges.emplace_back();
      skip_space();
      if (!string(range.start)) return false;
      skip_space();
      if (!take(',')) return false;
      skip_space();
      if (!string(range.end)) return false;
      skip_space();
      return take(']');
    });
  }

  /// After an object's '{': returns true if it closes at once, else stands at its first member name.
  bool open_members() {
    skip_space();
    return take('}');
  }

  /// Reads `"name" :` and the space after it. A name with an escape or a control
  /// character never equals one the reader knows, so it is returned raw.
  std::string_view member_name() {
    skip_space();
    if (!take('"')) return {};
    const char* start = at_;
    const char* quote = find_closing_quote();
    if (quote == nullptr) return {};
    at_ = quote + 1;
    skip_space();
    if (!take(':')) return {};
    skip_space();
    return {start, static_cast<std::size_t>(quote - start)};
  }

  /// After a member's value: returns true if a comma announces another member.
  bool next_member() {
    skip_space();
    return take(',');
  }

  /// Returns the first quote at or after `at_` that no backslash escapes, or nullptr.
  const char* find_closing_quote() const {
    const char* from = at_;
    while (true) {
      const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<std::size_t>(end_ - from)));
      if (quote == nullptr) return nullptr;
      // Escaped only after an odd run of backslashes; the run stops at the opening quote.
      const char* run = quote;
      while (run > at_ && run[-1] == '\\') --run;
      if ((quote - run) % 2 == 0) return quote;
      from = quote + 1;
    }
  }

  /// Decodes one string value into `out`; false on anything but printable ASCII and the usual escapes.
  bool string(std::string& out) {
    if (!take('"')) return false;
    const char* close = find_closing_quote();
    if (close == nullptr) return false;
    // Escapes only shrink, so the raw length is room enough: no copy of long content.
    out.resize(static_cast<std::size_t>(close - at_));
    char* write = out.data();
    const char* read = at_;
    while (read < close) {
#if defined(__SSE2__)
      // Sixteen bytes at a time up to the first that is no plain ASCII (a control byte, one above 0x7F,
      // which is negative as a signed byte, or a backslash). The store may run past that byte, but not
      // past the room: `write` never runs ahead of `read`, and the room is as long as the raw string.
      while (close - read >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(write), v);
        const unsigned plain = mask == 0 ? 16u : static_cast<unsigned>(__builtin_ctz(mask));
        write += plain;
        read += plain;
        if (mask != 0) break;
      }
#endif
      // Eight plain bytes at a time, while there are.
      while (close - read >= 8 && plain8(read)) {
        std::memcpy(write, read, 8);
        write += 8;
        read += 8;
      }
      if (read == close) break;
      const auto c = static_cast<unsigned char>(*read);
      if (c != '\\') {
        if (c < 0x20 || c > 0x7F) return false;
        *write++ = static_cast<char>(c);
        ++read;
        continue;
      }
      // The closing quote is unescaped, so a backslash before it always has its next byte.
      const char escaped = read[1];
      read += 2;
      switch (escaped) {
        case '"': *write++ = '"'; continue;
        case '\\': *write++ = '\\'; continue;
        case '/': *write++ = '/'; continue;
        case 'b': *write++ = '\b'; continue;
        case 'f': *write++ = '\f'; continue;
        case 'n': *write++ = '\n'; continue;
        case 'r': *write++ = '\r'; continue;
        case 't': *write++ = '\t'; continue;
        case 'u': break;
        default: return false;
      }
      unsigned code = 0;
      if (!hex_unit(read, close, &code)) return false;
      if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
      if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (close - read < 2 || read[0] != '\\' || read[1] != 'u') return false;
        read += 2;
        if (!hex_unit(read, close, &low) || low < 0xDC00 || low > 0xDFFF) return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      write = put_utf8(write, code);
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    at_ = close + 1;
    return true;
  }

  /// Reads four hexadecimal digits at `read` (before `close`) into `code` and moves past them.
  static bool hex_unit(const char*& read, const char* close, unsigned* code) {
    if (close - read < 4) return false;
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = read[k];
      unsigned digit = 0;
      if (h >= '0' && h <= '9') {
        digit = static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        digit = static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        digit = static_cast<unsigned>(h - 'A' + 10);
      } else {
        return false;
      }
      value = (value << 4) | digit;
    }
    read += 4;
    *code = value;
    return true;
  }

  /// Writes `code` (a scalar value) as UTF-8 at `out` and returns the end.
  static char* put_utf8(char* out, unsigned code) {
    if (code < 0x80) {
      *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
      *out++ = static_cast<char>(0xC0 | (code >> 6));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (code >> 12));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (code >> 18));
      *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
  }

  void skip_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::size_t first_invalid_utf8(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) return at;
    at += length;
  }
  return std::string::npos;
}

std::string readable_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(bytes, at, length);
      at += length;
    }
  }
  return out;
}

bool is_valid_utf8(const std::string& bytes) { return first_invalid_utf8(bytes) == std::string::npos; }

std::string write_note_json(const NoteData& note) {
  require_utf8(note.content, "\"content\"");
  for (const FormatEntry& entry : note.formatting) {
    require_utf8(entry.type, "a \"type\"");
    for (const auto& [start, end] : entry.ranges) {
      require_utf8(start, "a position");
      require_utf8(end, "a position");
    }
  }
  // The layout is fixed, so it is written directly: two-space indent, one
  // member or element a line, no trailing blanks, no final newline.
  std::string out;
  out.reserve(note.content.size() + note.content.size() / 8 + 64 + note.formatting.size() * 96);
  out += "{\n  \"content\": ";
  append_json_string(out, note.content);
  out += ",\n  \"formatting\": ";
  if (note.formatting.empty()) {
    out += "[]\n}";
    return out;
  }
  out += "[\n";
  for (std::size_t i = 0; i < note.formatting.size(); ++i) {
    const FormatEntry& entry = note.formatting[i];
    out += "    {\n      \"type\": ";
    append_json_string(out, entry.type);
    out += ",\n      \"ranges\": ";
    if (entry.ranges.empty()) {
      out += "[]";
    } else {
      out += "[\n";
      for (std::size_t k = 0; k < entry.ranges.size(); ++k) {
        out += "        [\n          ";
        append_json_string(out, entry.ranges[k].first);
        out += ",\n          ";
        append_json_string(out, entry.ranges[k].second);
        out += k + 1 < entry.ranges.size() ? "\n        ],\n" : "\n        ]\n";
      }
      out += "      ]";
    }
    out += i + 1 < note.formatting.size() ? "\n    },\n" : "\n    }\n";
  }
  out += "  ]\n}";
  return out;
}

std::optional<NotePlan> read_note_json_fast(const std::string& bytes) {
  try {
    NotePlan plan;
    if (FastReader(bytes).read(plan)) return plan;
  } catch (const std::exception&) {
    // Out of memory: the general reader reports it.
  }
  return std::nullopt;
}

NotePlan read_note_json(const std::string& bytes) {
  if (std::optional<NotePlan> plan = read_note_json_fast(bytes)) return std::move(*plan);
  return read_note_json_general(bytes);
}

NotePlan read_note_json_general(const std::string& bytes) {
  try {
    return read_plan(bytes);
  } catch (const std::exception& e) {
    NotePlan plan;
    plan.status = NoteReadStatus::unreadable;
    plan.error = e.what();
    return plan;
  } catch (...) {
    NotePlan plan;
    plan.status = NoteReadStatus::unreadable;
    plan.error = "the note file could not be read";
    return plan;
  }
}

std::string format_tag_name(const std::string& type, const std::string& start, const std::string& end) {
  std::string name = std::string(FORMAT_TAG_PREFIX) + type + "_" + start + "_" + end;
  for (std::size_t at = FORMAT_TAG_PREFIX.size() + type.size(); at < name.size(); ++at) {
    if (name[at] == '.') name[at] = '_';
  }
  return name;
}

}  // namespace core
