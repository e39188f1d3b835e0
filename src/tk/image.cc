/*
 * Copies pixels held in memory into a named Tk photo: the size is checked first, the image command
 * then makes the photo, and its handle receives the pixels as one block.
 */
#include "tk/image.h"

#include <stdexcept>

#include <tk.h>

#include "tk/call.h"
#include "tk/error.h"

namespace tk {

void create_photo(Tcl_Interp* interp, const std::string& name, int width, int height,
                  std::span<const unsigned char> rgba) {
  // The cast makes the product a size_t, so a large picture does not overflow int. A 2 by 3
  // picture needs 2 * 3 * 4 = 24 bytes; spare bytes are ignored.
  if (width < 0 || height < 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
    throw std::invalid_argument("create_photo: fewer pixels than the picture's size");
  call(interp, {"image", "create", "photo", name, "-width", width, "-height", height});
  Tk_PhotoHandle photo = Tk_FindPhoto(interp, name.c_str());
  if (photo == nullptr) throw TclError("image \"" + name + "\" is not a photo");
  // Handing Tk the pixels as they are skips the decoding a PNG would need.
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(rgba.data());  // Tk only reads the block
  block.width = width;
  block.height = height;
  block.pitch = width * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  if (Tk_PhotoPutBlock(interp, photo, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
    throw TclError(Tcl_GetStringResult(interp));
}

}  // namespace tk
