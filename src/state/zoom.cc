/*
 * Holds named Tk fonts at one zoom percentage, so widgets that name such a font follow a change by
 * themselves. A change resizes the fonts, calls the listeners, then arms a timer that stores the
 * percentage; store_now stores a waiting one early, while destruction drops it.
 */
#include "state/zoom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "state/preferences.h"
#include "tk/call.h"

namespace app {

namespace {

/// Tk's own font of text widgets, which EDITOR_TEXT_FONT copies.
constexpr const char* TK_TEXT_FONT = "TkTextFont";
/// What the names of the fonts font_for makes begin with.
constexpr const char* MADE_FONT_PREFIX = "PwZoomFont";

}  // namespace

// Clamping first keeps a huge value from overflowing the sum; the added half step makes the
// integer division round to the nearest step.
int clamp_zoom(int percent) {
  percent = std::clamp(percent, MIN_ZOOM_PERCENT, MAX_ZOOM_PERCENT);
  return (percent + ZOOM_STEP_PERCENT / 2) / ZOOM_STEP_PERCENT * ZOOM_STEP_PERCENT;
}

// Tk reads a negative size as pixels and a positive one as points, so the sign is kept: -13 at 150
// % gives 19.5, then -20. The floor of 1 avoids 0, Tk's default size.
int zoomed_size(int size, int percent) {
  const int zoomed = std::max(1, static_cast<int>(std::lround(std::abs(size) * percent / 100.0)));
  return size < 0 ? -zoomed : zoomed;
}

Zoom::Zoom(Tcl_Interp* interp, PreferencesKeeper& preferences, tk::Timers& timers)
    : interp_(interp),
      preferences_(preferences),
      timers_(timers),
      percent_(clamp_zoom(preferences.get().zoom_percent.value_or(ACTUAL_SIZE_PERCENT))) {
  create_font(EDITOR_TEXT_FONT, tk::call_list(interp_, {"font", "configure", TK_TEXT_FONT}));
}

Zoom::~Zoom() {
  if (store_timer_) timers_.cancel(*store_timer_);
}

void Zoom::create_font(const std::string& name, const std::vector<std::string>& options) {
  std::vector<tk::Arg> words;
  words.emplace_back("font");
  words.emplace_back("create");
  words.emplace_back(name);
  for (const std::string& option : options) words.emplace_back(option);
  tk::call_words(interp_, words);
  const int size_as_made = std::stoi(tk::call(interp_, {"font", "configure", name, "-size"}));
  // Left to Tk, the size 100 % shows is the one Tk picked.
  int base_size = size_as_made != 0 ? size_as_made : std::stoi(tk::call(interp_, {"font", "actual", name, "-size"}));
  if (base_size == 0) base_size = 1;
  Font font{.name = name, .size_as_made = size_as_made, .base_size = base_size};
  // A font made while zoomed must catch up here, since set resizes only the fonts already listed.
  if (percent_ != ACTUAL_SIZE_PERCENT) resize(font);
  fonts_.push_back(std::move(font));
}

// Equal options in the same order share one font.
const std::string& Zoom::font_for(const std::vector<std::string>& options) {
  for (const auto& [made_options, name] : made_for_)
    if (made_options == options) return name;
  std::string name = MADE_FONT_PREFIX + std::to_string(made_for_.size() + 1);
  create_font(name, options);
  made_for_.emplace_back(options, std::move(name));
  return made_for_.back().second;
}

void Zoom::set(int percent) {
  percent = clamp_zoom(percent);
  if (percent == percent_) return;
  percent_ = percent;
  for (const Font& font : fonts_) resize(font);
  for (const std::function<void()>& changed : listeners_) changed();
  // Restarting the delay lets a quick run of steps end in one write.
  if (store_timer_) timers_.cancel(*store_timer_);
  store_timer_ = timers_.start(ZOOM_STORE_DELAY_MS, [this] {
    // Forgets the fired timer, so that store_now and the destructor see nothing waiting.
    store_timer_.reset();
    store();
  });
}

void Zoom::store_now() {
  if (!store_timer_) return;
  timers_.cancel(*store_timer_);
  store_timer_.reset();
  store();
}

void Zoom::store() {
  const int percent = percent_;
  preferences_.change([percent](core::Preferences& prefs) { prefs.zoom_percent = percent; });
}

// Sizes come from the base, not the current size, so rounding never adds up over repeated steps.
void Zoom::resize(const Font& font) {
  const int size = percent_ == ACTUAL_SIZE_PERCENT ? font.size_as_made : zoomed_size(font.base_size, percent_);
  tk::call(interp_, {"font", "configure", font.name, "-size", size});
}

}  // namespace app
