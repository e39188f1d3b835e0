#include "state/display_scale.h"

#include <cmath>

namespace app {

void DisplayScale::set(double factor) { factor_ = factor < 1.0 ? 1.0 : factor; }

int DisplayScale::px(int pixels) const { return static_cast<int>(std::lround(pixels * factor_)); }

}  // namespace app
