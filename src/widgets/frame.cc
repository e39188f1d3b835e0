/*
 * Creates frames and carries background colours down the widget tree. A widget that matches its
 * parent is marked with a bind tag, so the mark lives in Tk and no list is kept here. Marking
 * copies the parent's colour at once, and set_background later repaints the marked children level
 * by level.
 */
#include "widgets/frame.h"

#include <algorithm>
#include <vector>

#include "tk/call.h"
#include "widgets/style.h"

namespace widgets {

namespace {
// Bind tag that marks widgets drawn in their parent's background.
constexpr const char* FOLLOW_TAG = "PwFollowBackground";

bool follows_parent(Tcl_Interp* interp, const std::string& path) {
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", path});
  return std::find(tags.begin(), tags.end(), FOLLOW_TAG) != tags.end();
}
}  // namespace

void create_frame(Tcl_Interp* interp, const std::string& path, int height, std::string_view background) {
  tk::call(interp, {"frame", path, "-background", background, "-borderwidth", 0,
                    "-highlightthickness", 0, "-height", height});
}

void follow_parent_background(Tcl_Interp* interp, const std::string& path) {
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", path});
  // A second call adds no second tag but still copies the parent's current colour.
  if (std::find(tags.begin(), tags.end(), FOLLOW_TAG) == tags.end()) {
    tags.push_back(FOLLOW_TAG);
    tk::call(interp, {"bindtags", path, tk::make_list(tags)});
  }
  std::string parent = tk::call(interp, {"winfo", "parent", path});
  tk::call(interp, {path, "configure", "-background", background_of(interp, parent)});
}

void set_background(Tcl_Interp* interp, const std::string& path, std::string_view color) {
  tk::call(interp, {path, "configure", "-background", color});
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", path})) {
    if (tk::call(interp, {"winfo", "toplevel", child}) == child) continue;  // another window
    // The walk ends at an unmarked child, so marked widgets below it keep matching that child's
    // own colour.
    if (follows_parent(interp, child)) set_background(interp, child, color);
  }
}

std::string background_of(Tcl_Interp* interp, const std::string& path) {
  return tk::call(interp, {path, "cget", "-background"});
}

}  // namespace widgets
