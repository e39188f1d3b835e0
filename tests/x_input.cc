/*
 * Plays the part of other X clients for tests: one class adds a key to the server's keyboard
 * mapping, the other owns the clipboard and answers requests for it. Each opens a connection of
 * its own, so the server treats it as a separate program. The key needs no further work once it is
 * mapped, and its destructor clears it again. The clipboard must answer for as long as it is
 * owned, so a thread runs the event loop until a byte on a pipe ends it.
 */
#include "x_input.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* open_display() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) throw std::runtime_error("cannot open the X display");
  return display;
}

}  // namespace

struct ExtraKey::Impl {
  Display* display = nullptr;
  // 0 means none found yet; X keycodes start at 8, so it can't be a real one.
  int keycode = 0;
};

ExtraKey::ExtraKey(const std::string& keysym) : impl_(std::make_unique<Impl>()) {
  KeySym sym = XStringToKeysym(keysym.c_str());
  if (sym == NoSymbol) throw std::runtime_error("unknown keysym " + keysym);
  impl_->display = open_display();
  int min = 0, max = 0, per_code = 0;
  XDisplayKeycodes(impl_->display, &min, &max);
  KeySym* map = XGetKeyboardMapping(impl_->display, static_cast<KeyCode>(min), max - min + 1, &per_code);
  // Searches from the highest code down and stops at the first one with no keysym in any column.
  // The map is a flat table of `per_code` entries per code: with min 8 and per_code 7, code 10 has
  // entries 14 to 20.
  for (int code = max; code >= min && impl_->keycode == 0; --code) {
    bool spare = true;
    for (int i = 0; i < per_code; ++i) spare = spare && map[(code - min) * per_code + i] == NoSymbol;
    if (spare) impl_->keycode = code;
  }
  XFree(map);
  if (impl_->keycode == 0) {
    XCloseDisplay(impl_->display);
    throw std::runtime_error("no spare keycode");
  }
  KeySym both[2] = {sym, sym};  // the same without and with Shift
  XChangeKeyboardMapping(impl_->display, impl_->keycode, 2, both, 1);
  // Requests are buffered; the sync makes the server process the mapping before the constructor
  // returns.
  XSync(impl_->display, False);
}

ExtraKey::~ExtraKey() {
  KeySym none[2] = {NoSymbol, NoSymbol};
  XChangeKeyboardMapping(impl_->display, impl_->keycode, 2, none, 1);
  XSync(impl_->display, False);
  XCloseDisplay(impl_->display);
}

struct ForeignClipboard::Impl {
  std::string bytes;
  Display* display = nullptr;
  Window window = 0;
  int stop_pipe[2] = {-1, -1};
  std::thread server;

  // Stores the data in a property on the requestor's window, then tells it so with a
  // SelectionNotify. A reply whose property is still None refuses the request, which is the
  // outcome for a target other than the two handled here.
  void answer(const XSelectionRequestEvent& request) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    // Older clients may send no property; by convention the target's name then serves as one.
    Atom property = request.property == None ? request.target : request.property;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    if (request.target == utf8) {
      XChangeProperty(display, request.requestor, property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
      reply.property = property;
    } else if (request.target == targets) {
      // Format 32 makes Xlib read an array of longs, even where a long has 64 bits, and Atom is
      // such a type.
      Atom offered[2] = {targets, utf8};
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.property = property;
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
  }

  void serve() {
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    for (;;) {
      // Xlib may already have read events into its own queue, where poll can't see them, so the
      // queue is emptied before each wait.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
      if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
    }
  }
};

ForeignClipboard::ForeignClipboard(std::string utf8) : impl_(std::make_unique<Impl>()) {
  impl_->bytes = std::move(utf8);
  impl_->display = open_display();
  Display* display = impl_->display;
  impl_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  // From here the server sends requests for the clipboard to this window; asking for the owner
  // next shows whether the claim took effect.
  XSetSelectionOwner(display, clipboard, impl_->window, CurrentTime);
  if (XGetSelectionOwner(display, clipboard) != impl_->window || pipe(impl_->stop_pipe) != 0) {
    XCloseDisplay(display);
    throw std::runtime_error("cannot own the clipboard");
  }
  XSync(display, False);
  // The connection now belongs to the thread, and the constructor doesn't use it again. The thread
  // holds a plain pointer to the Impl, so it must end before the Impl is freed.
  impl_->server = std::thread([impl = impl_.get()] { impl->serve(); });
}

ForeignClipboard::~ForeignClipboard() {
  char stop = 0;
  if (write(impl_->stop_pipe[1], &stop, 1) != 1) {
  }
  // The pipe, window and display are in use by the thread until it ends, so they are released only
  // after the join.
  impl_->server.join();
  close(impl_->stop_pipe[0]);
  close(impl_->stop_pipe[1]);
  XDestroyWindow(impl_->display, impl_->window);
  XCloseDisplay(impl_->display);
}
