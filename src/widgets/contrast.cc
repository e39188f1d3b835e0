#include "widgets/contrast.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tk/call.h"
#include "widgets/style.h"

namespace widgets {

namespace {

// Bind tag that marks widgets whose text colour follows their background.
constexpr const char* READABLE_TAG = "PwReadableText";

// How far a scroll bar's slider is first taken from the trough towards the text colour, then further.
constexpr std::array<double, 5> SLIDER_WEIGHTS = {0.6, 0.7, 0.8, 0.9, 1.0};

/// One colour name and its value as Tk 8.6 gives it.
struct NamedColor {
  std::string_view name;
  Rgb rgb;
};

const NamedColor NAMED_COLORS[] = {
    {"white", {255, 255, 255}},
    {"black", {0, 0, 0}},
    {"gray", {128, 128, 128}},
    {"grey", {128, 128, 128}},
};

// PURE_WHITE and PURE_BLACK (style.h) as values.
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/// Reads one to four hex digits as one channel of 0..255 as Tk does: one digit is repeated ("f" is
/// "ff"), and of more digits the first two count.
bool read_channel(std::string_view digits, int* channel) {
  int value = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int digit = hex_digit(digits[i]);
    if (digit < 0) return false;
    if (i < 2) value = value * 16 + digit;
  }
  *channel = digits.size() == 1 ? value * 17 : value;
  return true;
}

/// Returns the channel's share of the luminance before weighting (the sRGB curve undone).
double linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

bool has_tag(Tcl_Interp* interp, const std::string& path, const char* tag) {
  std::vector<std::string> tags = tk::call_list(interp, {"bindtags", path});
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

/// Sets a marked widget's text colours from its backgrounds.
void recolor_one(Tcl_Interp* interp, const std::string& path) {
  std::string background = tk::call(interp, {path, "cget", "-background"});
  std::string text = readable_text_on(resolve_color(interp, path, background));
  std::string hovered_text = text;
  if (tk::call(interp, {"winfo", "class", path}) == "Button") {
    std::string hover = tk::call(interp, {path, "cget", "-activebackground"});
    hovered_text = readable_text_on(resolve_color(interp, path, hover));
  }
  tk::call(interp, {path, "configure", "-foreground", text, "-activeforeground", hovered_text});
}

}  // namespace

bool parse_color(std::string_view text, Rgb* rgb) {
  if (text.starts_with('#')) {
    std::string_view digits = text.substr(1);
    if (digits.empty() || digits.size() % 3 != 0 || digits.size() > 12) return false;
    size_t width = digits.size() / 3;
    Rgb out;
    if (!read_channel(digits.substr(0, width), &out.r) || !read_channel(digits.substr(width, width), &out.g) ||
        !read_channel(digits.substr(2 * width, width), &out.b))
      return false;
    *rgb = out;
    return true;
  }
  for (const NamedColor& named : NAMED_COLORS) {
    if (named.name.size() != text.size()) continue;
    bool same = std::equal(text.begin(), text.end(), named.name.begin(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (same) {
      *rgb = named.rgb;
      return true;
    }
  }
  return false;
}

std::string hex_color(const Rgb& rgb) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", rgb.r & 0xff, rgb.g & 0xff, rgb.b & 0xff);
  return out;
}

double relative_luminance(const Rgb& rgb) {
  return 0.2126 * linear(rgb.r) + 0.7152 * linear(rgb.g) + 0.0722 * linear(rgb.b);
}

double contrast_ratio(const Rgb& a, const Rgb& b) {
  double la = relative_luminance(a);
  double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb mix(const Rgb& from, const Rgb& to, double weight) {
  auto channel = [weight](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * weight)); };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

std::string readable_text_on(const Rgb& background) {
  Rgb light;
  Rgb dark;
  parse_color(DEFAULT_TEXT_COLOR, &light);
  parse_color(DARK_TEXT_COLOR, &dark);
  double on_light = contrast_ratio(light, background);
  double on_dark = contrast_ratio(dark, background);
  if (std::max(on_light, on_dark) >= MIN_TEXT_CONTRAST)
    return std::string(on_light >= on_dark ? DEFAULT_TEXT_COLOR : DARK_TEXT_COLOR);
  // Between the two defaults' reach (a mid-grey background) only pure white or black is enough.
  bool white = contrast_ratio(WHITE, background) >= contrast_ratio(BLACK, background);
  return std::string(white ? PURE_WHITE : PURE_BLACK);
}

std::string slider_color(const Rgb& trough, const Rgb& text) {
  for (double weight : SLIDER_WEIGHTS) {
    Rgb slider = mix(trough, text, weight);
    if (contrast_ratio(slider, trough) >= MIN_CONTROL_CONTRAST) return hex_color(slider);
  }
  // The text itself is too faint on this trough (a theme may choose so): black or white is not.
  return hex_color(contrast_ratio(WHITE, trough) >= contrast_ratio(BLACK, trough) ? WHITE : BLACK);
}

Rgb resolve_color(Tcl_Interp* interp, const std::string& path, std::string_view color) {
  Rgb rgb;
  if (parse_color(color, &rgb)) return rgb;
  std::vector<std::string> channels = tk::call_list(interp, {"winfo", "rgb", path, color});
  if (channels.size() != 3) throw tk::TclError("unexpected colour value for \"" + std::string(color) + "\"");
  // Tk gives 16 bits a channel, each byte the same for colours of 8 bits.
  return {std::stoi(channels[0]) / 257, std::stoi(channels[1]) / 257, std::stoi(channels[2]) / 257};
}

void use_readable_text(Tcl_Interp* interp, const std::string& path) {
  if (!has_tag(interp, path, READABLE_TAG)) {
    std::vector<std::string> tags = tk::call_list(interp, {"bindtags", path});
    tags.push_back(READABLE_TAG);
    tk::call(interp, {"bindtags", path, tk::make_list(tags)});
  }
  recolor_one(interp, path);
}

void recolor_readable_text(Tcl_Interp* interp, const std::string& root) {
  if (has_tag(interp, root, READABLE_TAG)) recolor_one(interp, root);
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", root}))
    recolor_readable_text(interp, child);
}

}  // namespace widgets
