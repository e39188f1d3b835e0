// The program's icon as PNG pictures in base64, for the windows' own icon.
// icon_data.cc is written by scripts/make-icons.
#pragma once

#include <array>
#include <string_view>

namespace app {

/// One size of the icon: its edge in pixels and its PNG file in base64.
struct IconPicture {
  int size;
  std::string_view png_base64;
};

/// The icon in the sizes handed to the window manager, largest first.
extern const std::array<IconPicture, 2> ICON_PICTURES;

}  // namespace app
