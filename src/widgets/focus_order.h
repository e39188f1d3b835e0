// Moving the keyboard focus along a row of widgets.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace widgets {

/// Returns the widget `step` places (1 or -1) from `current` in `order`. With `wrap` a step past either end
/// goes round to the other; without, it stays at the end. A `current` not in `order` steps in from outside:
/// forward to the first, back to the last. "" when `order` is empty.
inline std::string step_focus(const std::vector<std::string>& order, const std::string& current, int step, bool wrap) {
  if (order.empty()) return "";
  const long count = static_cast<long>(order.size());
  auto found = std::find(order.begin(), order.end(), current);
  if (found == order.end()) return step > 0 ? order.front() : order.back();
  long next = (found - order.begin()) + step;
  if (wrap)
    next = ((next % count) + count) % count;
  else
    next = std::clamp(next, 0L, count - 1);
  return order[static_cast<std::size_t>(next)];
}

}  // namespace widgets
