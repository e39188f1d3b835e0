// The seven format kinds as one table: name, tag prefix and the styles a tag
// gets when a note is loaded and when the user applies the format. No Tk here.
#pragma once

#include <array>
#include <string_view>

namespace core {

/// What every format tag's name begins with: "format_" + kind + "_" + its first range (note_file.h).
inline constexpr std::string_view FORMAT_TAG_PREFIX = "format_";

/// A font as the program asks Tk for it; size 0 means the toolkit's default size.
struct FontSpec {
  std::string_view family;  // "" when the kind sets no font
  int size;
  std::string_view weight;  // "bold" or "normal"
  std::string_view slant;   // "italic" or "roman"
};

/// One format kind and everything the program does with it.
struct FormatKind {
  std::string_view name;         // "bold", stored as "type" in the note file; its tags begin "format_bold_"
  std::string_view load_font;    // named font a loaded tag shares ("FONT_BOLD"), "" if none
  FontSpec load_spec;            // how that named font is created at start-up
  FontSpec apply_spec;           // the font a toolbar command gives the tag
  std::string_view decoration;   // "-underline" or "-overstrike" set to 1, "" if none
  bool heading;                  // headings exclude one another
};

/// The seven kinds in the order tags are matched against them.
extern const std::array<FormatKind, 7> FORMAT_KINDS;

/// Returns true if the tag name begins with FORMAT_TAG_PREFIX.
bool is_format_tag(std::string_view tag_name);

/// Returns true if the tag name begins with FORMAT_TAG_PREFIX, the kind's name and "_" ("format_bold_").
bool is_tag_of_kind(std::string_view tag_name, const FormatKind& kind);

/// Returns the first kind (table order) the tag is of (is_tag_of_kind), or nullptr.
const FormatKind* kind_of_tag(std::string_view tag_name);

/// Returns the kind with this exact name, or nullptr.
const FormatKind* find_kind(std::string_view name);

}  // namespace core
