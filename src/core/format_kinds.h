// The seven format kinds as one table: name, tag prefix and the styles a tag
// gets when a note is loaded and when the user applies the format. No Tk here.
#pragma once

#include <array>
#include <string_view>

namespace core {

/// A font as the program asks Tk for it; size 0 means the toolkit's default size.
struct FontSpec {
  std::string_view family;  // "" when the kind sets no font
  int size;
  std::string_view weight;  // "bold" or "normal"
  std::string_view slant;   // "italic" or "roman"
};

/// One format kind and everything the program does with it.
struct FormatKind {
  std::string_view name;         // "bold", stored as "type" in the note file
  std::string_view prefix;       // "format_bold_"
  std::string_view load_font;    // named font a loaded tag shares ("FONT_BOLD"), "" if none
  FontSpec load_spec;            // how that named font is created at start-up
  FontSpec apply_spec;           // the font a toolbar command gives the tag
  std::string_view decoration;   // "-underline" or "-overstrike" set to 1, "" if none
  bool heading;                  // headings exclude one another
};

/// The seven kinds in the order their prefixes are tested.
extern const std::array<FormatKind, 7> FORMAT_KINDS;

/// Returns true if the tag name begins with "format_".
bool is_format_tag(std::string_view tag_name);

/// Returns the kind whose prefix the tag name begins with (table order), or nullptr.
const FormatKind* kind_of_tag(std::string_view tag_name);

/// Returns the kind with this exact name, or nullptr.
const FormatKind* find_kind(std::string_view name);

}  // namespace core
