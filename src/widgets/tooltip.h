// Tooltips: a small window with a line of text that shows beside a widget once the pointer has rested
// on it for a while (or a key gave it the focus), and goes when the pointer leaves, a button or key is
// pressed, or the focus leaves it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tk/timer.h"

struct Tcl_Interp;

namespace widgets {

/// How long the pointer rests on a widget before its tooltip shows, in milliseconds.
inline constexpr int TOOLTIP_DELAY_MS = 600;

/// The tooltips of one interpreter's widgets, held by the application state. Each widget given a text
/// shows it TOOLTIP_DELAY_MS after the pointer enters it (one tooltip window, made when first shown).
/// The text is also the widget's name for a screen reader's bridge (name_of).
/// Thread: the UI thread only.
class Tooltips {
 public:
  /// `window` is the tooltip window's path (made when first shown); `timers` outlive this object.
  Tooltips(Tcl_Interp* interp, tk::Timers& timers, std::string window);
  /// Cancels a pending tooltip without calling Tk (the interpreter may be gone); the window, if made,
  /// stays until Tk destroys it.
  ~Tooltips();
  Tooltips(const Tooltips&) = delete;
  Tooltips& operator=(const Tooltips&) = delete;

  /// Gives `widget` the tooltip `text` (in place of any before).
  void attach(const std::string& widget, const std::string& text);

  /// Returns the text of `widget`'s tooltip, "" when it has none.
  std::string name_of(const std::string& widget) const;

  /// Draws tooltips from now on in these colours (the one on show too).
  void set_colors(std::string_view background, std::string_view text);

  /// Returns the widget whose tooltip is on show, if one is.
  const std::optional<std::string>& shown_for() const { return shown_for_; }

  /// The pointer entered `widget`: its tooltip shows after the delay.
  void entered(const std::string& widget);
  /// The pointer left, or a button was pressed: the tooltip goes, or never comes.
  void left();
  /// The keyboard focus left `widget`: its tooltip goes, or never comes (another widget's stays).
  void focus_left(const std::string& widget);

 private:
  void show(const std::string& widget);

  Tcl_Interp* interp_;
  tk::Timers& timers_;
  std::string window_;
  std::string label_;
  std::map<std::string, std::string> texts_;  // by widget path
  std::string background_ = "#ffffe0";
  std::string text_color_ = "#000000";
  std::optional<tk::TimerId> pending_;
  std::string pending_for_;  // the widget whose tooltip the pending timer shows
  std::optional<std::string> shown_for_;
  bool made_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // held weakly by the Tcl commands
};

}  // namespace widgets
