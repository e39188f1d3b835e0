#include "app/geometry.h"

namespace app {

std::string centred_geometry(int screen_width, int screen_height) {
  // Computed in floating point, then truncated toward zero: 301 wide gives -49.
  int x = static_cast<int>(screen_width / 2.0 - WINDOW_WIDTH / 2.0);
  int y = static_cast<int>(screen_height / 2.0 - WINDOW_HEIGHT / 2.0);
  return std::to_string(WINDOW_WIDTH) + "x" + std::to_string(WINDOW_HEIGHT) + "+" + std::to_string(x) +
         "+" + std::to_string(y);
}

}  // namespace app
