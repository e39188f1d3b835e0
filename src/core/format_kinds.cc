#include "core/format_kinds.h"

namespace core {

namespace {
constexpr FontSpec NO_FONT{"", 0, "", ""};
}  // namespace

const std::array<FormatKind, 7> FORMAT_KINDS = {{
    {"bold", "format_bold_", "FONT_BOLD", {"Helvetica", 12, "bold", "roman"},
     {"Helvetica", 0, "bold", "roman"}, "", false},
    {"italic", "format_italic_", "FONT_ITALIC", {"Helvetica", 12, "normal", "italic"},
     {"Helvetica", 0, "normal", "italic"}, "", false},
    {"underline", "format_underline_", "", NO_FONT, NO_FONT, "-underline", false},
    {"overstrike", "format_overstrike_", "", NO_FONT, NO_FONT, "-overstrike", false},
    {"heading", "format_heading_", "FONT_HEADING", {"Helvetica", 25, "bold", "roman"},
     {"Helvetica", 25, "bold", "roman"}, "", true},
    {"heading2", "format_heading2_", "FONT_HEADING2", {"Helvetica", 20, "bold", "roman"},
     {"Helvetica", 20, "bold", "roman"}, "", true},
    {"heading3", "format_heading3_", "FONT_HEADING3", {"Helvetica", 17, "bold", "roman"},
     {"Helvetica", 17, "bold", "roman"}, "", true},
}};

bool is_format_tag(std::string_view tag_name) { return tag_name.starts_with("format_"); }

const FormatKind* kind_of_tag(std::string_view tag_name) {
  for (const FormatKind& kind : FORMAT_KINDS)
    if (tag_name.starts_with(kind.prefix)) return &kind;
  return nullptr;
}

const FormatKind* find_kind(std::string_view name) {
  for (const FormatKind& kind : FORMAT_KINDS)
    if (kind.name == name) return &kind;
  return nullptr;
}

}  // namespace core
