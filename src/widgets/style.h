// The widget layer's default look, used until a theme says otherwise.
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
/// Least width of a flat button in pixels.
inline constexpr int MIN_BUTTON_WIDTH = 30;
/// Width of a text box's scroll bar in pixels: slim, it only shows where the view is.
inline constexpr int SCROLL_BAR_WIDTH = 9;

}  // namespace widgets
