// The main window's long-lived widgets, by their Tk path names: built once at start-up
// and read by every feature that draws into the window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "widgets/scroll_frame.h"

namespace app {

/// The paths of the main window's widgets.
struct MainWindow {
  std::string top = ".";
  std::string toolbar = ".toolbar";
  std::string editor_view = ".editor_view";  // the editor's view: the editor, its scroll bar and the find bar
  std::string textbox = ".textbox";          // packed inside editor_view
  std::string editor_scrollbar = ".editor_scrollbar";
  std::string find_bar = ".find_bar";
  std::string save_banner = ".save_banner";  // "Not saved: ..." while the latest save has failed

  std::string settings_frame = ".settings_frame";
  std::string theme_label = ".settings_frame.theme_label";
  std::vector<std::string> theme_button_widgets;  // in theme table order
  std::string website_button = ".settings_frame.website_button";
  widgets::ScrollFrame notes_list_main_frame;  // outer frame is the view; content goes into .inner

  std::string menu_button = ".toolbar.menu_button";
  std::string settings_menu_button = ".toolbar.settings_menu_button";
  std::string bold_button = ".toolbar.bold_button";
  std::string italic_button = ".toolbar.italic_button";
  std::string underline_button = ".toolbar.underline_button";
  std::string heading_button = ".toolbar.heading_button";
  std::string heading2_button = ".toolbar.heading2_button";
  std::string heading3_button = ".toolbar.heading3_button";
  std::string strickethrough_button = ".toolbar.strickethrough_button";

  std::string button_underlined_font = "button_underlined_font";  // the named font of the U button
};

/// Returns the nine toolbar buttons in theme order: B, I, U, H, H2, H3, S, Menu, gear.
inline std::array<const std::string*, 9> toolbar_buttons_in_theme_order(const MainWindow& window) {
  return {&window.bold_button,     &window.italic_button,   &window.underline_button,
          &window.heading_button,  &window.heading2_button, &window.heading3_button,
          &window.strickethrough_button, &window.menu_button, &window.settings_menu_button};
}

}  // namespace app
