// Photo images made from pixels the program already holds.
#pragma once

#include <span>
#include <string>

struct Tcl_Interp;

namespace tk {

/// Creates (or replaces) the photo image `name`, `width` by `height` pixels, from `rgba`: four bytes
/// per pixel (red, green, blue, alpha, not premultiplied), top row first. Throws TclError if Tk refuses
/// it, std::invalid_argument if `rgba` holds fewer bytes than the picture needs.
void create_photo(Tcl_Interp* interp, const std::string& name, int width, int height,
                  std::span<const unsigned char> rgba);

}  // namespace tk
