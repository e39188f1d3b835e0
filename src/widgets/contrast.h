// Readable colours: the contrast of two colours by the WCAG 2 formula, and
// text colours chosen from the background they sit on.
#pragma once

#include <string>
#include <string_view>

struct Tcl_Interp;

namespace widgets {

/// Least contrast of text against its background (WCAG 2, normal text).
inline constexpr double MIN_TEXT_CONTRAST = 4.5;
/// Least contrast of a control that holds no text, such as a scroll bar's slider (WCAG 2, non-text).
inline constexpr double MIN_CONTROL_CONTRAST = 3.0;

/// An sRGB colour, each channel 0 to 255.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

/// Reads "#rgb", "#rrggbb", "#rrrgggbbb", "#rrrrggggbbbb" or one of the names white, black, gray and grey
/// (in any case), as Tk reads them; false for anything else.
bool parse_color(std::string_view text, Rgb* rgb);

/// Returns the colour as "#rrggbb".
std::string hex_color(const Rgb& rgb);

/// Returns the relative luminance (0 for black, 1 for white) by the WCAG 2 formula.
double relative_luminance(const Rgb& rgb);

/// Returns the contrast ratio of two colours, from 1 (same luminance) to 21 (black on white).
double contrast_ratio(const Rgb& a, const Rgb& b);

/// Returns the colour `weight` of the way from `from` to `to` (0 gives `from`, 1 gives `to`).
Rgb mix(const Rgb& from, const Rgb& to, double weight);

/// Returns the text colour to use on `background`: the default light text colour or the default dark
/// one, whichever stands out more, or plain white or black when neither reaches MIN_TEXT_CONTRAST.
std::string readable_text_on(const Rgb& background);

/// Returns a scroll bar slider colour for a trough of `trough` beside text of `text`: a softened text
/// colour, the text colour itself, or black or white, the first that reaches MIN_CONTROL_CONTRAST.
std::string slider_color(const Rgb& trough, const Rgb& text);

/// Resolves any colour Tk knows (names included) as seen by the window `path`. Throws tk::TclError.
Rgb resolve_color(Tcl_Interp* interp, const std::string& path, std::string_view color);

/// Marks a label or button as carrying no text colour of its own: its text (and, for a button, its
/// hovered text) takes a readable colour chosen from its background, now and at each recolour.
void use_readable_text(Tcl_Interp* interp, const std::string& path);

/// Gives every marked widget at or below `root` its readable colours again, from its current background.
void recolor_readable_text(Tcl_Interp* interp, const std::string& root);

}  // namespace widgets
