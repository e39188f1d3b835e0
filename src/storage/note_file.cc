#include "storage/note_file.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace storage {

namespace {

/// The reader only looks members up; a sorted map keeps parsing of wide objects n log n.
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

/// The UTF-8 byte-order mark, which a note file may not begin with.
constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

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

/// Parses checked bytes into a plan; may throw only on resource exhaustion.
NotePlan read_plan(const std::string& bytes) {
  NotePlan plan;
  if (bytes.empty()) return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file is empty");
  if (bytes.compare(0, 3, BYTE_ORDER_MARK) == 0) {
    return stopped(std::move(plan), NoteReadStatus::invalid_json, "the note file begins with a byte-order mark");
  }
  if (const std::size_t bad = first_invalid_utf8(bytes); bad != std::string::npos) {
    return stopped(std::move(plan), NoteReadStatus::unreadable, "invalid UTF-8 " + describe_byte(bytes, bad));
  }

  Json root;
  try {
    root = Json::parse(bytes);
  } catch (const Json::exception& e) {
    return stopped(std::move(plan), NoteReadStatus::invalid_json, e.what());
  }

  if (!root.is_object()) {
    return stopped(std::move(plan), NoteReadStatus::not_object, "the note file does not hold a JSON object");
  }
  if (const auto content = root.find("content"); content != root.end()) {
    if (!content->is_string()) {
      return stopped(std::move(plan), NoteReadStatus::not_object, "\"content\" is not a string");
    }
    plan.content = std::move(content->get_ref<std::string&>());
  }

  const auto formatting = root.find("formatting");
  if (formatting == root.end()) return plan;
  if (!formatting->is_array()) {
    return stopped(std::move(plan), NoteReadStatus::bad_shape, "\"formatting\" is not an array");
  }
  for (std::size_t e = 0; e < formatting->size(); ++e) {
    Json& entry = (*formatting)[e];
    if (!entry.is_object()) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape,
                     "an entry of \"formatting\" is not an object" + where(e));
    }
    std::optional<std::string> type;
    if (const auto found = entry.find("type"); found != entry.end() && found->is_string()) {
      type = found->get_ref<const std::string&>();
    }
    const auto ranges = entry.find("ranges");
    if (ranges == entry.end()) continue;
    if (!ranges->is_array()) {
      return stopped(std::move(plan), NoteReadStatus::bad_shape, "\"ranges\" is not an array" + where(e));
    }
    for (std::size_t r = 0; r < ranges->size(); ++r) {
      Json& range = (*ranges)[r];
      if (!range.is_array() || range.size() != 2) {
        return stopped(std::move(plan), NoteReadStatus::bad_shape,
                       "a range is not a pair of positions" + where(e, r + 1));
      }
      if (!range[0].is_string() || !range[1].is_string()) {
        return stopped(std::move(plan), NoteReadStatus::bad_shape, "a position is not a string" + where(e, r + 1));
      }
      plan.ranges.push_back(PlannedRange{type, std::move(range[0].get_ref<std::string&>()),
                                         std::move(range[1].get_ref<std::string&>())});
    }
  }
  return plan;
}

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

NotePlan read_note_json(const std::string& bytes) {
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
  std::string name = "format_" + type + "_" + start + "_" + end;
  for (std::size_t at = 7 + type.size(); at < name.size(); ++at) {
    if (name[at] == '.') name[at] = '_';
  }
  return name;
}

}  // namespace storage
