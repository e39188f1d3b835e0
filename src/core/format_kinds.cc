/*
 * Holds the format table and the lookups over it. Tag lookups check the shared prefix, then the
 * kind's name and its closing underscore; name lookups need an exact match. Both scan in table
 * order and return pointers into the constant table, so callers own nothing.
 */
#include "core/format_kinds.h"

namespace core {

namespace {
constexpr FontSpec NO_FONT{"", 0, "", ""};
}  // namespace

const std::array<FormatKind, 7> FORMAT_KINDS = {{
    {"bold", "FONT_BOLD", {"Helvetica", 12, "bold", "roman"},
     {"Helvetica", 0, "bold", "roman"}, "", false},
    {"italic", "FONT_ITALIC", {"Helvetica", 12, "normal", "italic"},
     {"Helvetica", 0, "normal", "italic"}, "", false},
    {"underline", "", NO_FONT, NO_FONT, "-underline", false},
    {"overstrike", "", NO_FONT, NO_FONT, "-overstrike", false},
    {"heading", "FONT_HEADING", {"Helvetica", 25, "bold", "roman"},
     {"Helvetica", 25, "bold", "roman"}, "", true},
    {"heading2", "FONT_HEADING2", {"Helvetica", 20, "bold", "roman"},
     {"Helvetica", 20, "bold", "roman"}, "", true},
    {"heading3", "FONT_HEADING3", {"Helvetica", 17, "bold", "roman"},
     {"Helvetica", 17, "bold", "roman"}, "", true},
}};

bool is_format_tag(std::string_view tag_name) { return tag_name.starts_with(FORMAT_TAG_PREFIX); }

bool is_tag_of_kind(std::string_view tag_name, const FormatKind& kind) {
  if (!is_format_tag(tag_name)) return false;
  std::string_view rest = tag_name.substr(FORMAT_TAG_PREFIX.size());
  // The underscore separates kinds whose names begin alike: in "format_heading2_1" the character
  // after "heading" is "2", so only heading2 matches. The size test comes first so that the index
  // stays inside the name.
  return rest.starts_with(kind.name) && rest.size() > kind.name.size() && rest[kind.name.size()] == '_';
}

const FormatKind* kind_of_tag(std::string_view tag_name) {
  for (const FormatKind& kind : FORMAT_KINDS)
    if (is_tag_of_kind(tag_name, kind)) return &kind;
  return nullptr;
}

const FormatKind* find_kind(std::string_view name) {
  for (const FormatKind& kind : FORMAT_KINDS)
    if (kind.name == name) return &kind;
  return nullptr;
}

}  // namespace core
