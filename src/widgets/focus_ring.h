// The keyboard focus ring: a frame drawn around the widget that the keyboard moved the focus to, and
// only while the keyboard put it there.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "tk/input_watch.h"
#include "widgets/style.h"

struct Tcl_Interp;

namespace widgets {

/// The focus ring of one interpreter's windows, held by the application state. Its four sides are thin
/// frames placed over the edges of the widget it goes around, inside a holder window that the caller
/// names (a window of the widget's ancestors; the sides are its children and it clips them). So the ring
/// takes no room: no widget is asked to change its size or place, and nothing is laid out anew when the
/// ring comes or goes.
///
/// It shows only while the keyboard put the focus where it is: a mouse button pressed anywhere takes it
/// away. Whether the last input was a key or the pointer is seen before any binding runs (tk::InputWatch).
/// Thread: the UI thread only.
class FocusRing {
 public:
  /// `width` is the ring's width in pixels.
  FocusRing(Tcl_Interp* interp, int width);
  ~FocusRing();
  FocusRing(const FocusRing&) = delete;
  FocusRing& operator=(const FocusRing&) = delete;

  /// Draws the ring in `color` from now on (the ring on show too).
  void set_color(std::string_view color);
  /// Returns the ring's colour.
  const std::string& color() const { return color_; }

  /// A key moved the focus to `widget` (F6, an arrow, Tab): the ring goes around it, its sides made in `holder`.
  void keyboard_moved_focus(const std::string& widget, const std::string& holder);

  /// The program gave `widget` the focus (a view was shown): the ring goes around it when the last input
  /// was a key, and goes away when it was the pointer.
  void focus_given(const std::string& widget, const std::string& holder);

  /// Takes the ring away.
  void hide();

  /// Returns the widget the ring is around, "" while it is hidden.
  const std::string& around() const { return around_; }

  /// Returns the paths of the ring's four sides (top, bottom, left, right), "" before it was first shown.
  std::array<std::string, 4> sides() const;

 private:
  /// Makes the sides in `holder` unless they are there already (the holder's content may have been rebuilt).
  void make_sides(const std::string& holder);
  void input(tk::InputKind kind);

  Tcl_Interp* interp_;
  int width_;
  std::string color_ = std::string(FOCUS_RING_COLOR);
  std::string holder_;        // where the sides were made, "" before the first ring
  std::string around_;        // the widget the ring is around, "" while hidden
  bool keyboard_ = false;     // the last input was a key
  std::unique_ptr<tk::InputWatch> watch_;
};

}  // namespace widgets
