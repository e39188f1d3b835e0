// The main window's identity as the window manager sees it: WM_CLASS and the
// icon pictures in _NET_WM_ICON. The X properties are read with Xlib, which
// is already loaded with Tk; its functions are looked up at run time so the
// tests need no link flags of their own.
#include <dlfcn.h>

#include <string>
#include <utility>
#include <vector>

#include "app/icon_data.h"
#include "app/window_identity.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"

// Xlib's macros (None, Success, ...) clash with GoogleTest's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <tk.h>

namespace {

/// Returns Xlib's function `name` from the running process, typed like `Declared`.
template <typename Declared>
Declared* xlib(const char* name) {
  return reinterpret_cast<Declared*>(dlsym(RTLD_DEFAULT, name));
}

/// The X connection of the test's interpreter.
Display* display_of(Tcl_Interp* interp) { return Tk_Display(Tk_MainWindow(interp)); }

/// Returns the window that carries a toplevel's window-manager properties: the
/// parent (Tk's wrapper) of the toplevel's own X window.
Window wm_window_of(Tcl_Interp* interp, const std::string& toplevel) {
  Window own = std::stoul(tk::call(interp, {"winfo", "id", toplevel}), nullptr, 16);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  xlib<decltype(XQueryTree)>("XQueryTree")(display_of(interp), own, &root, &parent, &children, &count);
  if (children != nullptr) xlib<decltype(XFree)>("XFree")(children);
  return parent;
}

/// Returns WM_CLASS as (instance, class); both empty when the property is missing.
std::pair<std::string, std::string> wm_class_of(Tcl_Interp* interp, Window window) {
  XClassHint hint{};
  if (xlib<decltype(XGetClassHint)>("XGetClassHint")(display_of(interp), window, &hint) == 0) return {};
  std::pair<std::string, std::string> out{hint.res_name, hint.res_class};
  xlib<decltype(XFree)>("XFree")(hint.res_name);
  xlib<decltype(XFree)>("XFree")(hint.res_class);
  return out;
}

/// Returns the _NET_WM_ICON cardinals (width, height, pixels, width, ...); empty when missing.
std::vector<unsigned long> net_wm_icon_of(Tcl_Interp* interp, Window window) {
  Display* display = display_of(interp);
  Atom icon = xlib<decltype(XInternAtom)>("XInternAtom")(display, "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (xlib<decltype(XGetWindowProperty)>("XGetWindowProperty")(display, window, icon, 0, 1L << 20, False,
                                                               XA_CARDINAL, &type, &format, &count, &remaining,
                                                               &data) == Success &&
      data != nullptr) {
    // Xlib hands 32-bit properties over as longs.
    const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data != nullptr) xlib<decltype(XFree)>("XFree")(data);
  return out;
}

/// Splits _NET_WM_ICON into the (width, height) of each picture; {0, 0} marks a malformed list.
std::vector<std::pair<unsigned long, unsigned long>> icon_sizes(const std::vector<unsigned long>& cardinals) {
  std::vector<std::pair<unsigned long, unsigned long>> sizes;
  for (size_t at = 0; at < cardinals.size();) {
    if (at + 2 > cardinals.size()) return {{0, 0}};
    unsigned long width = cardinals[at], height = cardinals[at + 1];
    at += 2 + width * height;
    if (at > cardinals.size()) return {{0, 0}};
    sizes.emplace_back(width, height);
  }
  return sizes;
}

/// The sizes handed over on an ordinary screen (scale 1), in their order.
std::vector<std::pair<unsigned long, unsigned long>> expected_sizes() {
  std::vector<std::pair<unsigned long, unsigned long>> sizes;
  for (const app::IconPicture& picture : app::window_icon_pictures(1.0)) sizes.emplace_back(picture.size, picture.size);
  return sizes;
}

TEST_F(GuiTest, TheMainWindowIsOfClassPennywrenWhateverTheExecutableIsCalled) {
  ASSERT_NE(xlib<decltype(XGetClassHint)>("XGetClassHint"), nullptr);
  start();
  wait_mapped(".");  // the window manager's hints are set when the window is mapped
  EXPECT_EQ(tcl({"winfo", "class", "."}), "Pennywren");
  // The test binary is not called pennywren, yet the window manager sees the program's names.
  std::pair<std::string, std::string> wm_class = wm_class_of(interp, wm_window_of(interp, "."));
  EXPECT_EQ(wm_class.second, "Pennywren");
  EXPECT_EQ(wm_class.first.substr(0, 9), "pennywren");
}

TEST_F(GuiTest, TheIconPicturesAreReadAndHandedToTheWindowManager) {
  start();
  wait_mapped(".");  // the window manager's hints are set when the window is mapped
  for (const app::IconPicture& picture : app::window_icon_pictures(1.0)) {
    std::string image = app::icon_image_name(picture.size);
    EXPECT_EQ(tcl({"image", "type", image}), "photo");
    EXPECT_EQ(tcl({"image", "width", image}), std::to_string(picture.size));
    EXPECT_EQ(tcl({"image", "height", image}), std::to_string(picture.size));
    // The picture is drawn, not blank: its centre (on the note page) is opaque.
    int middle = picture.size / 2;
    EXPECT_EQ(tcl({image, "transparency", "get", middle, middle}), "0") << image;
  }
  std::vector<unsigned long> icon = net_wm_icon_of(interp, wm_window_of(interp, "."));
  EXPECT_EQ(icon_sizes(icon), expected_sizes());
  // Pixels are ARGB: the first picture's centre pixel is fully opaque.
  ASSERT_FALSE(icon.empty());
  unsigned long width = icon[0];
  unsigned long centre = icon[2 + (width / 2) * width + width / 2];
  EXPECT_EQ((centre >> 24) & 0xff, 0xffu);
}

// The build writes the pictures from the installed PNGs: each holds its PNG's pixels exactly, RGBA, as
// Tk's own PNG reader decodes them.
TEST_F(GuiTest, TheIconPicturesHoldThePixelsOfTheInstalledPngs) {
  ASSERT_FALSE(app::ICON_PICTURES.empty());
  for (const app::IconPicture& picture : app::ICON_PICTURES) {
    std::string size = std::to_string(picture.size);
    SCOPED_TRACE(size);
    std::string png = std::string(PW_ICON_DIR) + "/" + size + "x" + size + "/pennywren.png";
    tcl({"image", "create", "photo", "from_png", "-file", png});
    Tk_PhotoImageBlock block{};
    Tk_PhotoGetImage(Tk_FindPhoto(interp, "from_png"), &block);
    ASSERT_EQ(block.width, picture.size);
    ASSERT_EQ(block.height, picture.size);
    ASSERT_EQ(picture.rgba.size(), static_cast<size_t>(picture.size) * picture.size * 4);
    int wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < block.height; ++y) {
      for (int x = 0; x < block.width; ++x) {
        const unsigned char* read = block.pixelPtr + y * block.pitch + x * block.pixelSize;
        const unsigned char* ours = picture.rgba.data() + (static_cast<size_t>(y) * picture.size + x) * 4;
        for (int channel = 0; channel < 4; ++channel) {
          if (read[block.offset[channel]] == ours[channel]) continue;
          if (wrong++ == 0)
            first_wrong = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(channel);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
    tcl({"image", "delete", "from_png"});
  }
}

TEST_F(GuiTest, AMiniWindowOpenedLaterGetsTheSameIcon) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini.window.has_value());
  wait_mapped(*state.mini.window);
  EXPECT_EQ(icon_sizes(net_wm_icon_of(interp, wm_window_of(interp, *state.mini.window))), expected_sizes());
}

}  // namespace
