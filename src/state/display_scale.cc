/*
 * Turns written pixel sizes into screen pixels by one factor, which never drops below 1.
 */
#include "state/display_scale.h"

#include <cmath>

namespace app {

void DisplayScale::set(double factor) { factor_ = factor < 1.0 ? 1.0 : factor; }

// At factor 1.5, 5 pixels make 7.5, which lround takes to 8.
int DisplayScale::px(int pixels) const { return static_cast<int>(std::lround(pixels * factor_)); }

widgets::FlatButtonSpec scaled_button_spec(const DisplayScale& scale) {
  widgets::FlatButtonSpec spec;
  spec.min_width = scale.px(widgets::MIN_BUTTON_WIDTH);
  spec.label_margin = scale.px(widgets::BUTTON_LABEL_MARGIN);
  spec.pady = scale.px(widgets::BUTTON_PADY);
  return spec;
}

}  // namespace app
