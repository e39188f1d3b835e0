/*
 * Draws a ring as four thin frames that Tk's placer lays over the inner edges of a widget. The
 * input watch reports the kind of the last input: a key is remembered, anything else also hides
 * the ring. Callers then report a focus change as a key's doing, which shows the ring, or as the
 * program's, which shows it if a key came last and hides it otherwise. The holder is remembered
 * while the ring is hidden, so its frames can be placed again rather than made anew.
 */
#include "widgets/focus_ring.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "tk/call.h"

namespace widgets {

namespace {

// The sides' names, in the order sides() gives them.
constexpr std::array<const char*, 4> SIDE_NAMES = {"top", "bottom", "left", "right"};

/// Returns the path of one of the ring's sides inside `holder`.
std::string side_path(const std::string& holder, std::size_t side) {
  // The root window's path is a lone dot, dropped here so that its child becomes
  // ".pw_focus_ring_top" and not "..pw_focus_ring_top".
  return (holder == "." ? std::string() : holder) + ".pw_focus_ring_" + SIDE_NAMES[side];
}

/// Returns the `place` command that lays one side over its edge of `widget`, just inside it: the placer
/// moves it with the widget.
std::vector<tk::Arg> place_side(const std::string& path, std::size_t side, const std::string& widget, int width) {
  std::vector<tk::Arg> words;
  for (const char* word : {"place", path.c_str(), "-in", widget.c_str(), "-bordermode", "outside"})
    words.emplace_back(word);
  auto add = [&words](const char* option, tk::Arg value) {
    words.emplace_back(option);
    words.push_back(std::move(value));
  };
  bool across = side < 2;  // top and bottom lie across the widget, left and right along it
  // Offsets count from the relative point below: with a width of 2 on a widget 100 pixels wide,
  // the right side starts at 1 * 100 - 2 = 98 and ends at the edge.
  add("-x", side == 3 ? -width : 0);
  add("-y", side == 1 ? -width : 0);
  add("-relx", side == 3 ? 1 : 0);
  add("-rely", side == 1 ? 1 : 0);
  // The placer adds absolute and relative sizes, so each direction sets one and leaves the other
  // 0.
  add("-width", across ? 0 : width);
  add("-height", across ? width : 0);
  add("-relwidth", across ? 1 : 0);
  add("-relheight", across ? 0 : 1);
  return words;
}

bool exists(Tcl_Interp* interp, const std::string& path) { return tk::call(interp, {"winfo", "exists", path}) == "1"; }

}  // namespace

// The watch is the last field: it is made after the state its callback changes and destroyed
// before it.
FocusRing::FocusRing(Tcl_Interp* interp, int width)
    : interp_(interp),
      width_(std::max(1, width)),
      watch_(std::make_unique<tk::InputWatch>(interp, [this](tk::InputKind kind) { input(kind); })) {}

FocusRing::~FocusRing() = default;

void FocusRing::set_color(std::string_view color) {
  color_ = std::string(color);
  // With no sides made yet, the stored colour waits for make_sides.
  if (holder_.empty()) return;
  for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) {
    std::string path = side_path(holder_, side);
    if (exists(interp_, path)) tk::call(interp_, {path, "configure", "-background", color_});
  }
}

void FocusRing::keyboard_moved_focus(const std::string& widget, const std::string& holder) {
  keyboard_ = true;
  // This comes before the loop because it sets the holder that side_path uses.
  make_sides(holder);
  for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) {
    std::string path = side_path(holder_, side);
    tk::call_words(interp_, place_side(path, side, widget, width_));
    // Raised above its siblings in the holder, which could otherwise cover it.
    tk::call(interp_, {"raise", path});
  }
  // Set last, since make_sides may call hide, which clears it.
  around_ = widget;
}

void FocusRing::focus_given(const std::string& widget, const std::string& holder) {
  if (keyboard_)
    keyboard_moved_focus(widget, holder);
  else
    hide();
}

void FocusRing::hide() {
  if (around_.empty()) return;
  around_.clear();
  for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) {
    std::string path = side_path(holder_, side);
    if (exists(interp_, path)) tk::call(interp_, {"place", "forget", path});
  }
}

std::array<std::string, 4> FocusRing::sides() const {
  std::array<std::string, 4> paths;
  if (holder_.empty()) return paths;
  for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) paths[side] = side_path(holder_, side);
  return paths;
}

void FocusRing::make_sides(const std::string& holder) {
  if (!holder_.empty() && holder != holder_) {
    // Must run while holder_ still names the old holder, whose sides are then destroyed.
    hide();
    for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) {
      std::string path = side_path(holder_, side);
      if (exists(interp_, path)) tk::call(interp_, {"destroy", path});
    }
  }
  holder_ = holder;
  for (std::size_t side = 0; side < SIDE_NAMES.size(); ++side) {
    std::string path = side_path(holder_, side);
    if (exists(interp_, path)) continue;
    tk::call(interp_, {"frame", path, "-background", color_, "-borderwidth", 0, "-highlightthickness", 0,
                       "-width", width_, "-height", width_});
  }
}

void FocusRing::input(tk::InputKind kind) {
  keyboard_ = kind == tk::InputKind::key;
  if (!keyboard_) hide();
}

}  // namespace widgets
