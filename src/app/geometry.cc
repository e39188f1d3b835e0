#include "app/geometry.h"

namespace app {

std::string centred_geometry(int screen_width, int screen_height, int width, int height) {
  // Computed in floating point, then truncated toward zero: 301 wide gives -49.
  int x = static_cast<int>(screen_width / 2.0 - width / 2.0);
  int y = static_cast<int>(screen_height / 2.0 - height / 2.0);
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

}  // namespace app
