// The program's icon as raw pictures, for the windows' own icon: pixels that
// need no decoding at start-up. icon_data.cc is written at build time by
// scripts/icon-data from the PNGs of data/icons/hicolor/, in the window sizes
// that data/icons/sizes names.
#pragma once

#include <span>

namespace app {

/// One size of the icon: its edge in pixels and its pixels, RGBA (not premultiplied), top row first.
struct IconPicture {
  int size;
  std::span<const unsigned char> rgba;
};

/// The icon in the sizes handed to the window manager, largest first.
extern const std::span<const IconPicture> ICON_PICTURES;

}  // namespace app
