#include "app/window_identity.h"

#include <algorithm>
#include <vector>

#include "app/icon_data.h"
#include "tk/call.h"
#include "tk/image.h"
#include "tk/interp.h"

namespace app {

namespace {

// The class of "." can only be given at creation (-class) or through the C
// API; Tk_SetClass also updates WM_CLASS once the window is mapped.
void set_main_window_class(AppState& state) { tk::set_main_window_class(state.interp, WINDOW_CLASS); }

// The application's name is the instance part of WM_CLASS. The program starts Tk under this name
// already; renaming costs round trips to the display, so only another name is changed.
void set_app_name(AppState& state) {
  std::string name = tk::call(state.interp, {"tk", "appname"});
  if (name == APP_NAME || name.starts_with(std::string(APP_NAME) + " #")) return;
  tk::call(state.interp, {"tk", "appname", APP_NAME});
}

// One photo image per icon size that suits the screen, handed to the window manager as the default
// icon of the main window and of every window created after it.
void set_default_icon(AppState& state) {
  std::vector<tk::Arg> words;
  for (const char* word : {"wm", "iconphoto", ".", "-default"}) words.emplace_back(word);
  for (const IconPicture& picture : window_icon_pictures(state.scale.factor())) {
    std::string name = icon_image_name(picture.size);
    tk::create_photo(state.interp, name, picture.size, picture.size, picture.rgba);
    words.emplace_back(name);
  }
  tk::call_words(state.interp, words);
}

// Each step on its own: one that Tk refuses leaves the others in place.
constexpr void (*IDENTITY_STEPS[])(AppState&) = {set_main_window_class, set_app_name, set_default_icon};

}  // namespace

std::vector<IconPicture> window_icon_pictures(double scale) {
  std::vector<IconPicture> pictures(ICON_PICTURES.begin(), ICON_PICTURES.end());
  std::sort(pictures.begin(), pictures.end(), [](const IconPicture& a, const IconPicture& b) { return a.size > b.size; });
  // Pictures are made smaller more cleanly than larger: the largest handed over is at least the size wanted.
  const double wanted = BASE_ICON_SIZE * scale;
  auto largest = std::find_if(pictures.rbegin(), pictures.rend(),
                              [wanted](const IconPicture& picture) { return picture.size >= wanted; });
  if (largest != pictures.rend()) pictures.erase(pictures.begin(), largest.base() - 1);
  return pictures;
}

std::string icon_image_name(int size) { return "pennywren_icon_" + std::to_string(size); }

void set_window_identity(AppState& state) {
  for (auto step : IDENTITY_STEPS) {
    try {
      step(state);
    } catch (const tk::TclError&) {
      // Cosmetic only: the window manager's defaults stay for this part.
    }
  }
}

}  // namespace app
