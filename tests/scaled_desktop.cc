#include "scaled_desktop.h"

// Xlib's macros (None, Success, ...) clash with GoogleTest's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// Returns the root window's RESOURCE_MANAGER text on the display of $DISPLAY; nothing when unset.
std::optional<std::string> resource_manager(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> text;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1L << 20, False, XA_STRING,
                         &type, &format, &count, &remaining, &data) == Success &&
      type == XA_STRING && format == 8) {
    text.emplace(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

/// Sets the root window's RESOURCE_MANAGER to `text`, or deletes it for nothing.
void set_resource_manager(Display* display, const std::optional<std::string>& text) {
  if (text) {
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
  } else {
    XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
  }
  XSync(display, False);
}

}  // namespace

void ScaledDesktopTest::SetUp() {
  display_ = XOpenDisplay(nullptr);
  if (display_ != nullptr) {
    saved_ = resource_manager(display_);
    set_resource_manager(display_, std::string(RESOURCES));
  }
  GuiTest::SetUp();
  ASSERT_NE(display_, nullptr) << "no display";
}

void ScaledDesktopTest::TearDown() {
  GuiTest::TearDown();
  if (display_ == nullptr) return;
  set_resource_manager(display_, saved_);
  XCloseDisplay(display_);
}
