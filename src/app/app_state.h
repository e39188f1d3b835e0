// The one application state: every long-lived widget, the view on show, the
// pending save and the paths, created once at start-up and shared by every
// user action.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <tcl.h>

#include "storage/disk.h"
#include "tk/timer.h"
#include "widgets/scroll_frame.h"

namespace app {

/// Everything the program keeps while it runs.
struct AppState {
  Tcl_Interp* interp = nullptr;
  storage::Disk* disk = nullptr;

  // Long-lived widgets (Tk path names).
  std::string window = ".";
  std::string toolbar = ".toolbar";
  std::string textbox = ".textbox";
  std::string settings_frame = ".settings_frame";
  std::string theme_label = ".settings_frame.theme_label";
  std::vector<std::string> theme_button_widgets;  // in theme table order
  std::string website_button = ".settings_frame.website_button";
  widgets::ScrollFrame notes_list_main_frame;     // outer frame is the view; content goes into .inner

  std::string menu_button = ".toolbar.menu_button";
  std::string settings_menu_button = ".toolbar.settings_menu_button";
  std::string bold_button = ".toolbar.bold_button";
  std::string italic_button = ".toolbar.italic_button";
  std::string underline_button = ".toolbar.underline_button";
  std::string heading_button = ".toolbar.heading_button";
  std::string heading2_button = ".toolbar.heading2_button";
  std::string heading3_button = ".toolbar.heading3_button";
  std::string strickethrough_button = ".toolbar.strickethrough_button";

  // The current mini window and its editor; absent until one is opened.
  std::optional<std::string> mini_window;
  std::optional<std::string> mini_textbox;
  int mini_windows_opened = 0;  // names each new mini window

  std::string current_view = "textbox";

  // Auto-save.
  std::optional<tk::TimerId> save_timer;
  std::optional<tk::TimerId> raise_timer;  // brings the new window to the front once
  int debounce_delay = 300;
  bool unsaved_format_change = false;  // formatting changed since the last save
  bool note_file_unreadable = false;   // the note file failed to load: keep a copy before overwriting it

  // Paths.
  std::string data_dir;
  std::string filepath;
  std::string settings_path;

  // Fonts.
  std::string button_underlined_font = "button_underlined_font";
};

/// Returns the nine toolbar buttons in theme order: B, I, U, H, H2, H3, S, Menu, gear.
std::array<const std::string*, 9> toolbar_buttons_in_theme_order(const AppState& state);

}  // namespace app
