// Flat buttons: no border, a hover colour while the pointer is over them,
// an optional transparent background and a least width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;

#include "widgets/style.h"

namespace widgets {

/// How a flat button looks and what it runs.
struct FlatButtonSpec {
  std::string text;
  std::vector<std::string> command;  // command name and its arguments; empty for none
  std::string text_color = std::string(DEFAULT_TEXT_COLOR);
  std::string hover_color = std::string(DEFAULT_HOVER_COLOR);
  bool transparent = true;     // shows its parent's background
  std::string background;      // used when not transparent
  std::string font;            // a font name or description; "" for the default
  int min_width = MIN_BUTTON_WIDTH;            // in pixels
  int label_margin = BUTTON_LABEL_MARGIN;      // room beside the label, in pixels
  int pady = BUTTON_PADY;                      // room above and below the label, in pixels
  // The button is exactly as wide as asked (`min_width`, or the label and its margin): Tk draws a
  // button with an image 2 px wider than its -width, which is then asked that much smaller.
  bool exact_width = false;
  std::string anchor = "center";
};

/// Creates a flat button at `path`; it is as wide as its label and margin need, at least `min_width`
/// pixels (2 px more unless `exact_width`).
void create_flat_button(Tcl_Interp* interp, const std::string& path, const FlatButtonSpec& spec);

/// Sets a flat button's text colour (also while hovered).
void set_text_color(Tcl_Interp* interp, const std::string& path, std::string_view color);

/// Sets a flat button's hover colour.
void set_hover_color(Tcl_Interp* interp, const std::string& path, std::string_view color);

}  // namespace widgets
