// The ten colour themes as data: button label, stored name, switch name and
// the palette of every role a theme colours. No Tk here.
#pragma once

#include <array>
#include <string_view>

namespace themes {

/// Name of the theme used when nothing (or nothing known) is stored.
inline constexpr std::string_view DEFAULT_THEME = "Pennywren";

/// Every colour a theme sets; an empty `info_hover` leaves that colour unchanged.
struct Palette {
  std::string_view toolbar_bg;
  std::string_view window_bg;
  std::string_view editor_bg;
  std::string_view editor_fg;
  std::string_view theme_label_fg;
  std::string_view button_fg;     // all nine toolbar buttons
  std::string_view button_hover;  // all nine toolbar buttons
  std::string_view info_fg;       // "Themes Information" text
  std::string_view info_hover;    // "Themes Information" hover, "" = unchanged
  std::string_view settings_bg;
  std::string_view notes_list_bg;
  std::string_view mini_bg;
  std::string_view mini_fg;
  std::string_view mini_editor_bg;
  std::string_view link_fg;        // links in the main editor: 4.5:1 or more on editor_bg
  std::string_view misspelled_fg;  // the underline of misspelled words, a red: 3:1 or more on editor_bg
  std::string_view tooltip_bg;     // a tooltip's background
  std::string_view tooltip_fg;     // a tooltip's text: 4.5:1 or more on tooltip_bg
  // The keyboard focus ring: 3:1 or more on toolbar_bg, editor_bg, notes_list_bg and settings_bg.
  std::string_view focus_ring;
  std::string_view banner_bg;      // the banner across the window ("Not saved: ...")
  std::string_view banner_fg;      // the banner's text: 4.5:1 or more on banner_bg
};

/// One theme: what its button says, what is stored, its switch's name, its colours.
struct Theme {
  std::string_view label;        // "Dark Mode"
  std::string_view stored_name;  // "dark"
  std::string_view switch_name;  // "color_change_dark"
  Palette palette;
};

/// The ten themes in the order of their buttons.
extern const std::array<Theme, 10> THEMES;

/// Returns the theme whose stored name equals `name` exactly, or nullptr.
const Theme* find_theme(std::string_view name);

}  // namespace themes
