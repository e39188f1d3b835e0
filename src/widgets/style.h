// The program's fixed colours and sizes: the widget layer's default look, used
// until a theme says otherwise, and every colour no theme changes. The colours
// a theme sets are in src/themes/theme_table.cc.
#pragma once

#include <string_view>

namespace widgets {

/// Default background of windows and frames.
inline constexpr std::string_view DEFAULT_BACKGROUND = "#171717";
/// Default text colour of labels and buttons, readable on the default background.
inline constexpr std::string_view DEFAULT_TEXT_COLOR = "#DCE4EE";
/// Default text colour on light backgrounds, where the light default cannot be read.
inline constexpr std::string_view DARK_TEXT_COLOR = "#1A1A1A";
/// Default hover colour of flat buttons.
inline constexpr std::string_view DEFAULT_HOVER_COLOR = "#48b5ff";
/// The starkest light and dark colours, for text and controls that no softer colour makes readable.
inline constexpr std::string_view PURE_WHITE = "white";
inline constexpr std::string_view PURE_BLACK = "black";

/// Background of a banner until a theme sets one: amber, readable with its own text colour.
inline constexpr std::string_view BANNER_BACKGROUND = "#FFD54F";
/// Text colour of a banner until a theme sets one.
inline constexpr std::string_view BANNER_TEXT_COLOR = DARK_TEXT_COLOR;
/// Background and text colour of the find bar's matches in the editor, the same in every theme.
inline constexpr std::string_view FIND_MATCH_BACKGROUND = "#f2c94c";
inline constexpr std::string_view FIND_MATCH_TEXT_COLOR = DARK_TEXT_COLOR;
/// Colour of a misspelled word's underline until a theme sets one.
inline constexpr std::string_view MISSPELLED_UNDERLINE_COLOR = "#e5484d";
/// Text colour of the settings view's "Themes" label until a theme sets one.
inline constexpr std::string_view THEME_LABEL_TEXT_COLOR = PURE_WHITE;
/// Text colour of the settings view's theme buttons, which no theme changes.
inline constexpr std::string_view THEME_BUTTON_TEXT_COLOR = PURE_WHITE;
/// Colour of the keyboard focus ring until a theme sets one.
inline constexpr std::string_view FOCUS_RING_COLOR = "#48b5ff";
/// Text colour of the line that stands for an empty notes list.
inline constexpr std::string_view EMPTY_LIST_TEXT_COLOR = "gray";

// Sizes in pixels on an ordinary (96 dpi) screen; the windows scale them by the desktop's scale.
/// Least width of a flat button in pixels.
inline constexpr int MIN_BUTTON_WIDTH = 30;
/// Room left around a flat button's label, on both sides together, in pixels.
inline constexpr int BUTTON_LABEL_MARGIN = 12;
/// Room above and below a flat button's label, in pixels.
inline constexpr int BUTTON_PADY = 2;
/// Width of a text box's scroll bar in pixels: slim, it only shows where the view is.
inline constexpr int SCROLL_BAR_WIDTH = 9;
/// Width of the keyboard focus ring, drawn just inside the widget's edges, in pixels.
inline constexpr int FOCUS_RING_WIDTH = 2;
/// Room between a text box's edges and its text, in pixels.
inline constexpr int TEXT_BOX_PADDING = 6;

}  // namespace widgets
