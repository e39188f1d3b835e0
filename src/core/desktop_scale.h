// The desktop's scale for high-resolution screens, as GTK and Qt programs read it: GDK_SCALE from the
// environment, else the Xft.dpi resource of the X server's resource database. Pure functions over
// text the caller has read (tk/x_resources.h reads the database); no I/O here.
#pragma once

#include <optional>
#include <string_view>

namespace core {

/// The dots per inch of an ordinary screen: scale 1.
inline constexpr double BASE_DPI = 96.0;
/// The range a scale is kept in: below 96 dpi the program stays exactly as on an ordinary screen, and
/// no screen is more than four times as dense.
inline constexpr double MIN_DESKTOP_SCALE = 1.0;
inline constexpr double MAX_DESKTOP_SCALE = 4.0;

/// Returns the value of the "Xft.dpi:" line of an X resource database's text (the RESOURCE_MANAGER
/// property, as `xrdb -query` prints it): a positive number, the last such line's when there are
/// several. Blanks around the name and the value are allowed; wildcard names ("*dpi", "Xft*dpi") and
/// comment lines ("!") do not count. Nothing when no line names it or its value is not a positive number.
std::optional<double> xft_dpi(std::string_view resources);

/// Returns GDK_SCALE's value (`value` may be null: not set) when it is a whole number of at least 1.
std::optional<int> gdk_scale(const char* value);

/// Returns the desktop's scale factor, in [MIN_DESKTOP_SCALE, MAX_DESKTOP_SCALE]: GDK_SCALE when it is
/// set to a whole number (as in GTK, the one the user sets for this session wins over the display's
/// database, which is shared by every session on it), else Xft.dpi / 96, else 1.
double desktop_scale(const char* gdk_scale_value, std::string_view resources);

/// Returns Tk's scaling (pixels per point) for `scale`, 96 dpi times the scale over 72 points an inch;
/// nothing at scale 1, where Tk's own value is kept.
std::optional<double> tk_scaling_for(double scale);

}  // namespace core
