#include "mini/mini_window.h"

#include <exception>
#include <string>

#include "core/console.h"
#include "state/zoom.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/style.h"
#include "widgets/surfaces.h"
#include "widgets/text_box.h"

namespace mini {

namespace {

constexpr const char* MINI_TITLE = "Mini Wren";
constexpr int MINI_SIZE = 200;  // the window's width and height, in pixels at scale 1
// Tcl command told about every window destroyed inside a mini window; %W is that window's path.
constexpr const char* DESTROYED_COMMAND = "pw_mini_destroyed";
constexpr const char* DESTROYED_SCRIPT = "pw_mini_destroyed %W";

/// Registers the command that forgets the current mini window once it is destroyed (once per interpreter).
void ensure_destroyed_command(app::AppState& state) {
  tk::ensure_command(state.interp, DESTROYED_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1 && state.mini.window && args[0] == *state.mini.window) {
      state.mini.window.reset();
      state.mini.textbox.reset();
    }
  });
}

}  // namespace

void open_mini(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  // A child of the main window, so it closes with it; its keys do not reach the main window's bindings.
  std::string window = ".mini" + std::to_string(++state.mini.opened);
  std::string textbox = window + ".textbox";
  try {
    ensure_destroyed_command(state);
    tk::call(interp, {"toplevel", window, "-class", app::WINDOW_CLASS, "-background", widgets::DEFAULT_BACKGROUND});
    tk::call(interp, {"bind", window, "<Destroy>", DESTROYED_SCRIPT});
    state.mini.window = window;
    state.mini.textbox.reset();
    tk::call(interp, {"wm", "title", window, MINI_TITLE});
    widgets::create_text_box(interp, textbox, widgets::DEFAULT_BACKGROUND, widgets::DEFAULT_TEXT_COLOR,
                             state.scale.px(widgets::TEXT_BOX_PADDING));
    // The main editor's text font: the mini window follows the zoom with it.
    if (state.zoom) tk::call(interp, {textbox, "configure", "-font", app::EDITOR_TEXT_FONT});
    state.mini.textbox = textbox;
    tk::call(interp, {"pack", textbox, "-fill", "both", "-expand", 1});
    // Like the main editor's, the bar shows only while the text is longer than the window.
    widgets::attach_scroll_bar(interp, textbox, window + ".scrollbar", state.scale.px(widgets::SCROLL_BAR_WIDTH));
    const int size = state.scale.px(MINI_SIZE);
    tk::call(interp, {"wm", "geometry", window, std::to_string(size) + "x" + std::to_string(size)});
    // Selected text, focused or not, shows inverted, as in the main window.
    widgets::derive_state_colors(interp, window);
    tk::call(interp, {"wm", "resizable", window, 0, 0});
    tk::call(interp, {"wm", "attributes", window, "-topmost", 1});
  } catch (const std::exception& error) {
    // A half-made window is not kept; destroying it also forgets it as the current one.
    try {
      if (tk::call(interp, {"winfo", "exists", window}) == "1") tk::call(interp, {"destroy", window});
    } catch (const std::exception&) {
    }
    core::print(core::MINI_OPEN_FAILED, error.what());
  }
}

}  // namespace mini
