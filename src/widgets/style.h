// The widget layer's default look, used until a theme says otherwise.
#pragma once

#include <string_view>

namespace widgets {

/// Default background of windows and frames.
inline constexpr std::string_view DEFAULT_BACKGROUND = "#171717";
/// Default text colour of labels and buttons, readable on the default background.
inline constexpr std::string_view DEFAULT_TEXT_COLOR = "#DCE4EE";
/// Default hover colour of flat buttons.
inline constexpr std::string_view DEFAULT_HOVER_COLOR = "#48b5ff";
/// Least width of a flat button in pixels.
inline constexpr int MIN_BUTTON_WIDTH = 30;

}  // namespace widgets
