/*
 * Drives one Tk label per banner and keeps no state here: each call asks Tk whether the label
 * exists or is packed. Hiding only unpacks the label, so its colours and text outlast it. Showing
 * and colouring may come in either order, as both create a missing label.
 */
#include "widgets/banner.h"

#include <string>

#include "tk/call.h"
#include "widgets/style.h"

namespace widgets {

namespace {
bool exists(Tcl_Interp* interp, const std::string& path) { return tk::call(interp, {"winfo", "exists", path}) == "1"; }

/// Makes the banner's label, not shown, in the colours given.
void create_banner(Tcl_Interp* interp, const std::string& path, std::string_view background, std::string_view text) {
  tk::call(interp, {"label", path, "-background", background, "-foreground", text, "-anchor", "w", "-padx", 6,
                    "-pady", 2, "-borderwidth", 0, "-highlightthickness", 0});
  // States a banner never shows, in its own colours rather than Tk's greys.
  tk::call(interp, {path, "configure", "-highlightbackground", background, "-activebackground", background,
                    "-activeforeground", text, "-disabledforeground", text});
}
}  // namespace

void show_banner(Tcl_Interp* interp, const std::string& path, const std::string& after, const std::string& text) {
  if (!exists(interp, path)) create_banner(interp, path, BANNER_BACKGROUND, BANNER_TEXT_COLOR);
  tk::call(interp, {path, "configure", "-text", text});
  // Wrapped to the window's width, so a long reason stays readable.
  int width = std::stoi(tk::call(interp, {"winfo", "width", after}));
  // The 12 is the label's 6 pixels of padding on both sides: a width of 400 wraps at 388. At 100
  // or less, such as the 1 Tk reports before layout, the earlier wrap length stays.
  if (width > 100) tk::call(interp, {path, "configure", "-wraplength", width - 12});
  // Packing a label again only moves it, so repeated calls are fine; `after` must itself be
  // packed, or Tk raises an error.
  tk::call(interp, {"pack", path, "-side", "bottom", "-fill", "x", "-after", after});
}

void color_banner(Tcl_Interp* interp, const std::string& path, std::string_view background, std::string_view text) {
  if (!exists(interp, path)) {
    create_banner(interp, path, background, text);
    return;
  }
  tk::call(interp, {path, "configure", "-background", background, "-foreground", text, "-highlightbackground",
                    background, "-activebackground", background, "-activeforeground", text, "-disabledforeground",
                    text});
}

void hide_banner(Tcl_Interp* interp, const std::string& path) {
  if (exists(interp, path)) tk::call(interp, {"pack", "forget", path});
}

std::string banner_text(Tcl_Interp* interp, const std::string& path) {
  // A hidden label still holds its last text, so an empty manager name is what tells it from a
  // shown one.
  if (!exists(interp, path) || tk::call(interp, {"winfo", "manager", path}).empty()) return "";
  return tk::call(interp, {path, "cget", "-text"});
}

}  // namespace widgets
