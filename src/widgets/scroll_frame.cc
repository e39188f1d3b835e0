/*
 * Builds a vertically scrolling area: an outer frame holds a canvas and a scroll bar, and the
 * content goes in an inner frame shown as a canvas item. Resize events tie them together, the
 * inner frame's size setting the scroll region and the canvas's width setting the inner frame's.
 * Wheel events arrive through a bind tag, so widgets added to the content need scroll_with_wheel
 * to take part.
 */
#include "widgets/scroll_frame.h"

#include <algorithm>
#include <vector>

#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/contrast.h"
#include "widgets/frame.h"
#include "widgets/style.h"

namespace widgets {

namespace {

// Name of the Tcl command behind a frame's bindings, made from its path.
std::string command_name(const std::string& path, const char* what) { return "pw_scroll_" + std::string(what) + path; }

void scroll_units(Tcl_Interp* interp, const std::string& canvas, int units) {
  // Nothing to scroll while the content fits.
  std::vector<std::string> view = tk::call_list(interp, {canvas, "yview"});
  // Tk gives the view as two fractions of the scroll region, so 0.0 and 1.0 mean that all of it
  // shows.
  if (view.size() == 2 && view[0] == "0.0" && view[1] == "1.0") return;
  tk::call(interp, {canvas, "yview", "scroll", units, "units"});
}

}  // namespace

ScrollFrame create_scroll_frame(Tcl_Interp* interp, const std::string& path) {
  // The wheel tag contains the path, which keeps the bindings of different scroll frames apart.
  ScrollFrame frame{path, path + ".canvas", path + ".scrollbar", path + ".canvas.inner",
                    "PwWheel" + path};
  create_frame(interp, frame.outer);
  tk::call(interp, {"canvas", frame.canvas, "-background", DEFAULT_BACKGROUND, "-borderwidth", 0,
                    "-highlightthickness", 0, "-yscrollincrement", 20});
  follow_parent_background(interp, frame.canvas);
  // Tk appends its own arguments to this prefix, such as "moveto 0.5"; the -yscrollcommand below
  // sends the view's two fractions back to the bar.
  tk::call(interp, {"scrollbar", frame.scrollbar, "-orient", "vertical", "-command",
                    tk::make_list({frame.canvas, "yview"})});
  paint_scroll_bar(interp, frame.scrollbar, DEFAULT_BACKGROUND, DEFAULT_TEXT_COLOR);
  tk::call(interp, {frame.canvas, "configure", "-yscrollcommand", tk::make_list({frame.scrollbar, "set"})});
  create_frame(interp, frame.inner);
  follow_parent_background(interp, frame.inner);
  tk::call(interp, {frame.canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", frame.inner,
                    "-tags", "inner"});
  // Packed before the canvas, so the bar gets its room first when space is short.
  tk::call(interp, {"pack", frame.scrollbar, "-side", "right", "-fill", "y"});
  tk::call(interp, {"pack", frame.canvas, "-side", "left", "-fill", "both", "-expand", 1});

  // The scroll region follows the content; the content is as wide as the canvas.
  std::string canvas = frame.canvas;
  // The lambdas copy the canvas's path because they run after this function has returned.
  std::string region = tk::create_command(interp, command_name(path, "region"), [interp, canvas](const auto&) {
    tk::Obj box = tk::call_obj(interp, {canvas, "bbox", "all"});
    tk::call(interp, {canvas, "configure", "-scrollregion", box});
  });
  tk::call(interp, {"bind", frame.inner, "<Configure>", region});
  // Only the width is imposed; the item's height stays what the content asks for.
  std::string widen = tk::create_command(interp, command_name(path, "widen"), [interp, canvas](const auto& args) {
    if (!args.empty()) tk::call(interp, {canvas, "itemconfigure", "inner", "-width", args[0]});
  });
  tk::call(interp, {"bind", frame.canvas, "<Configure>", widen + " %w"});

  std::string wheel = tk::create_command(interp, command_name(path, "wheel"), [interp, canvas](const auto& args) {
    if (args.empty()) return;
    int delta = std::stoi(args[0]);
    // Only the sign counts: 120 and 240 both go up one unit, which is the 20 pixels of
    // -yscrollincrement.
    if (delta != 0) scroll_units(interp, canvas, delta > 0 ? -1 : 1);
  });
  tk::call(interp, {"bind", frame.wheel_tag, "<MouseWheel>", wheel + " %D"});
  // X11 can report the wheel as buttons 4 and 5, turned here into the same signed deltas.
  tk::call(interp, {"bind", frame.wheel_tag, "<Button-4>", wheel + " 120"});
  tk::call(interp, {"bind", frame.wheel_tag, "<Button-5>", wheel + " -120"});
  for (const std::string& child : {frame.outer, frame.canvas, frame.inner, frame.scrollbar})
    scroll_with_wheel(interp, frame, child);
  return frame;
}

void scroll_with_wheel(Tcl_Interp* interp, const ScrollFrame& frame, const std::string& child) {
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", child});
  // The tag is added once, however often this is called for a widget.
  if (std::find(tags.begin(), tags.end(), frame.wheel_tag) != tags.end()) return;
  // Placed first, so the wheel binding runs ahead of the widget's own and its class's bindings.
  tags.insert(tags.begin(), frame.wheel_tag);
  tk::call(interp, {"bindtags", child, tk::make_list(tags)});
}

void set_scroll_frame_background(Tcl_Interp* interp, const ScrollFrame& frame, std::string_view color) {
  // Reaches the canvas and the inner frame through their marks; the scroll bar has none and is
  // painted separately.
  set_background(interp, frame.outer, color);
  // The content's text is chosen from the background (contrast.h); the slider goes with that text.
  paint_scroll_bar(interp, frame.scrollbar, color, readable_text_on(resolve_color(interp, frame.outer, color)));
}

void paint_scroll_bar(Tcl_Interp* interp, const std::string& bar, std::string_view trough, std::string_view text) {
  // Both colours are resolved before the slider's is worked out from them. The slider keeps that
  // colour when active, so it looks the same under the pointer.
  std::string slider = slider_color(resolve_color(interp, bar, trough), resolve_color(interp, bar, text));
  tk::call(interp, {bar, "configure", "-troughcolor", trough, "-background", slider, "-activebackground", slider,
                    "-highlightbackground", trough, "-highlightcolor", trough, "-relief", "flat", "-activerelief",
                    "flat", "-elementborderwidth", 0, "-borderwidth", 0, "-highlightthickness", 0});
}

}  // namespace widgets
