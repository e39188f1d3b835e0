// The zoom of the editors' text: one percentage for the main editor and the mini windows. Their
// text and their format tags show in named fonts that this object makes and resizes, so one zoom
// step is a few `font configure` calls and Tk lays the text out again once. Display only: the
// note, its tags and their ranges stay as they are. The choice is kept in preferences.json, written
// a short pause after the last step (a wheel turned through many steps writes the file once) and at
// the latest when the main window closes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tk/timer.h"

struct Tcl_Interp;

namespace app {

class PreferencesKeeper;

/// The zoom's bounds and step, in percent; ACTUAL_SIZE_PERCENT is the text as the fonts are made.
inline constexpr int MIN_ZOOM_PERCENT = 50;
inline constexpr int MAX_ZOOM_PERCENT = 300;
inline constexpr int ZOOM_STEP_PERCENT = 10;
inline constexpr int ACTUAL_SIZE_PERCENT = 100;
/// How long after a step the zoom is written to preferences.json, in milliseconds, unless another step
/// comes first.
inline constexpr int ZOOM_STORE_DELAY_MS = 500;

/// The named font of the editors' text (the main editor, the mini windows): at 100 % a copy of Tk's
/// own text font, which the text boxes show otherwise.
inline constexpr const char* EDITOR_TEXT_FONT = "PwEditorText";

/// Returns `percent` brought into MIN_ZOOM_PERCENT..MAX_ZOOM_PERCENT and to the nearest step.
int clamp_zoom(int percent);

/// Returns the size a font of `size` at 100 % takes at `percent`: points stay points, pixels (negative
/// sizes) stay pixels, and the result is at least 1 point or pixel. `size` must not be 0.
int zoomed_size(int size, int percent);

/// The zoom and the fonts it sizes. Held by the application state (`state.zoom`); UI thread only. The
/// interpreter, the preferences and the timers must outlive it.
class Zoom {
 public:
  /// Starts at the stored zoom (`zoom_percent` of `preferences`, clamped; 100 % when none) and makes
  /// EDITOR_TEXT_FONT at it; its stores wait on `timers`. Throws tk::TclError when the font cannot be made.
  Zoom(Tcl_Interp* interp, PreferencesKeeper& preferences, tk::Timers& timers);
  /// Cancels a store still waiting (writes nothing: store_now() is the close's).
  ~Zoom();
  Zoom(const Zoom&) = delete;
  Zoom& operator=(const Zoom&) = delete;

  /// Makes the named font `name` from Tk font options as at 100 % ("-family" "Helvetica" "-size" "12"
  /// ...; no -size leaves the size to Tk), sized at the current zoom from then on. Throws tk::TclError.
  void create_font(const std::string& name, const std::vector<std::string>& options);

  /// Returns the named font of Tk font options (as create_font's), made the first time they are asked
  /// for; a tag made while zoomed so shows zoomed. Throws tk::TclError.
  const std::string& font_for(const std::vector<std::string>& options);

  /// The zoom on show, in percent.
  int percent() const { return percent_; }

  /// Shows the text at `percent` (clamped) and stores it ZOOM_STORE_DELAY_MS later; nothing when it is on
  /// show already. A store that fails is reported by the preferences and the zoom stays on show.
  void set(int percent);
  /// Writes a store still waiting now (the main window's close).
  void store_now();
  /// One step larger or smaller (`steps` +1 or -1), within the bounds.
  void step(int steps) { set(percent_ + steps * ZOOM_STEP_PERCENT); }

  /// Calls `changed` after each change of the zoom, once the fonts have their new sizes.
  void listen(std::function<void()> changed) { listeners_.push_back(std::move(changed)); }

 private:
  /// A font this object sizes.
  struct Font {
    std::string name;
    int size_as_made;  // its -size at 100 % as given (0: Tk's choice)
    int base_size;     // the size 100 % shows (size_as_made, or Tk's choice when that is 0)
  };

  /// Gives `font` its size at the current zoom.
  void resize(const Font& font);

  /// Writes the zoom on show to the preferences.
  void store();

  Tcl_Interp* interp_;
  PreferencesKeeper& preferences_;
  tk::Timers& timers_;
  std::optional<tk::TimerId> store_timer_;  // the store waiting, if any
  int percent_;
  std::vector<Font> fonts_;
  // The fonts font_for made, by their options.
  std::vector<std::pair<std::vector<std::string>, std::string>> made_for_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace app
