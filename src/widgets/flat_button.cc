#include "widgets/flat_button.h"

#include <algorithm>

#include "tk/call.h"
#include "widgets/frame.h"

namespace widgets {

namespace {
// A blank image makes Tk measure the button's width in pixels.
constexpr const char* PIXEL_IMAGE = "pw_pixel";
// What Tk adds to the -width of a button showing an image, in pixels, so that the picture can be
// drawn a pixel off for a raised or sunken look.
constexpr int IMAGE_BUTTON_EXTRA_WIDTH = 2;

void ensure_pixel_image(Tcl_Interp* interp) {
  std::vector<std::string> images = tk::call_list(interp, {"image", "names"});
  if (std::find(images.begin(), images.end(), PIXEL_IMAGE) == images.end())
    tk::call(interp, {"image", "create", "photo", PIXEL_IMAGE, "-width", 1, "-height", 1});
}
/// Returns the -width that makes the button at `path` as wide as `spec` asks for its text.
int width_for(Tcl_Interp* interp, const std::string& path, const FlatButtonSpec& spec) {
  std::string font = tk::call(interp, {path, "cget", "-font"});
  int label_width = std::stoi(tk::call(interp, {"font", "measure", font, "-displayof", path, spec.text}));
  int width = std::max(spec.min_width, label_width + spec.label_margin);
  if (spec.exact_width) width -= IMAGE_BUTTON_EXTRA_WIDTH;
  return width;
}

}  // namespace

void create_flat_button(Tcl_Interp* interp, const std::string& path, const FlatButtonSpec& spec) {
  ensure_pixel_image(interp);
  tk::call(interp, {"button", path, "-text", spec.text, "-relief", "flat", "-overrelief", "flat",
                    "-borderwidth", 0, "-highlightthickness", 0, "-padx", 0, "-pady", spec.pady,
                    "-image", PIXEL_IMAGE, "-compound", "center", "-anchor", spec.anchor,
                    "-foreground", spec.text_color, "-activeforeground", spec.text_color,
                    "-activebackground", spec.hover_color, "-cursor", "hand2"});
  if (!spec.font.empty()) tk::call(interp, {path, "configure", "-font", spec.font});
  if (!spec.command.empty()) tk::call(interp, {path, "configure", "-command", tk::make_list(spec.command)});

  tk::call(interp, {path, "configure", "-width", width_for(interp, path, spec)});

  if (spec.transparent)
    follow_parent_background(interp, path);
  else
    tk::call(interp, {path, "configure", "-background", spec.background});
}

void set_text_color(Tcl_Interp* interp, const std::string& path, std::string_view color) {
  tk::call(interp, {path, "configure", "-foreground", color, "-activeforeground", color});
}

void set_hover_color(Tcl_Interp* interp, const std::string& path, std::string_view color) {
  tk::call(interp, {path, "configure", "-activebackground", color});
}

}  // namespace widgets
