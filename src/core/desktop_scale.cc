/*
 * Turns the text of GDK_SCALE and of an X resource database into one clamped scale factor, and
 * such a factor into Tk's scaling. desktop_scale asks gdk_scale first and parses the resources
 * only when that gives nothing. Unusable text yields an empty optional rather than an error, so
 * control falls through to the next source and finally to scale 1.
 */
#include "core/desktop_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace core {

namespace {

constexpr std::string_view XFT_DPI_NAME = "Xft.dpi";
// The carriage return lets a line ending in "\r\n" still parse, since lines are split at '\n'
// alone.
constexpr std::string_view BLANKS = " \t\r";

std::string_view trim(std::string_view text) {
  size_t start = text.find_first_not_of(BLANKS);
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(BLANKS);
  return text.substr(start, end - start + 1);
}

/// Reads all of `text` as a positive, finite number.
std::optional<double> positive_number(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "96dpi" is caught by the end check;
  // it also accepts "inf" and "nan", hence isfinite.
  if (ec != std::errc() || at != end || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> xft_dpi(std::string_view resources) {
  std::optional<double> found;
  while (!resources.empty()) {
    size_t newline = resources.find('\n');
    std::string_view line = resources.substr(0, newline);
    resources = newline == std::string_view::npos ? std::string_view() : resources.substr(newline + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || trim(line.substr(0, colon)) != XFT_DPI_NAME) continue;
    // A later line overrides an earlier one, as in the database itself; one without a number sets nothing.
    if (std::optional<double> value = positive_number(trim(line.substr(colon + 1)))) found = value;
  }
  return found;
}

std::optional<int> gdk_scale(const char* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  int scale = 0;
  auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
  // "1.5" stops at the point and is refused, which lets desktop_scale go on to Xft.dpi.
  if (text.empty() || ec != std::errc() || at != text.data() + text.size() || scale < 1) return std::nullopt;
  return scale;
}

double desktop_scale(const char* gdk_scale_value, std::string_view resources) {
  double scale = MIN_DESKTOP_SCALE;
  if (std::optional<int> whole = gdk_scale(gdk_scale_value)) {
    scale = *whole;
  } else if (std::optional<double> dpi = xft_dpi(resources)) {
    scale = *dpi / BASE_DPI;
  }
  // 144 dpi gives 1.5; 72 dpi gives 0.75 and is raised to 1; a GDK_SCALE of 8 is cut to 4.
  return std::clamp(scale, MIN_DESKTOP_SCALE, MAX_DESKTOP_SCALE);
}

std::optional<double> tk_scaling_for(double scale) {
  constexpr double POINTS_PER_INCH = 72.0;
  // Exact comparison works because clamp returns the bound itself; a scale of 1.5 goes on to give
  // 2 pixels per point.
  if (scale == MIN_DESKTOP_SCALE) return std::nullopt;
  return scale * BASE_DPI / POINTS_PER_INCH;
}

}  // namespace core
