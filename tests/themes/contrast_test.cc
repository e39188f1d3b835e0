// Contrast by the WCAG 2 formula, the colours chosen from it, and every
// theme's colours run through them.
#include "widgets/contrast.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "themes/theme_table.h"
#include "widgets/style.h"
#include "widgets/surfaces.h"

namespace {

using widgets::contrast_ratio;
using widgets::parse_color;
using widgets::Rgb;

/// Parses a colour the test itself names; fails the test if it cannot.
Rgb rgb_of(std::string_view text) {
  Rgb rgb;
  EXPECT_TRUE(parse_color(text, &rgb)) << text;
  return rgb;
}

/// Returns the contrast of two colours given as text.
double ratio(std::string_view a, std::string_view b) { return contrast_ratio(rgb_of(a), rgb_of(b)); }

TEST(ParseColorTest, ReadsTheFormsTkReads) {
  struct Case {
    const char* text;
    Rgb expected;
  };
  // The short and long hex forms scale as `winfo rgb` scales them (#fff is white, not #f0f0f0).
  const Case cases[] = {
      {"#fff", {255, 255, 255}},   {"#abc", {0xaa, 0xbb, 0xcc}},    {"#DCE4EE", {0xdc, 0xe4, 0xee}},
      {"#000", {0, 0, 0}},         {"#123456789", {18, 69, 120}},   {"#0000ffff8080", {0, 255, 128}},
      {"white", {255, 255, 255}},  {"Black", {0, 0, 0}},            {"gray", {128, 128, 128}},
      {"GREY", {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Rgb got{-1, -1, -1};
    ASSERT_TRUE(parse_color(c.text, &got));
    EXPECT_EQ(got.r, c.expected.r);
    EXPECT_EQ(got.g, c.expected.g);
    EXPECT_EQ(got.b, c.expected.b);
  }
}

TEST(ParseColorTest, RefusesWhatItCannotRead) {
  for (const char* text : {"", "#", "#12", "#1234", "#12345678901234", "#ggg", "#12 456", "whitesmoke", "whit",
                           "chartreuse", "#-12345"}) {
    SCOPED_TRACE(text);
    Rgb untouched{1, 2, 3};
    EXPECT_FALSE(parse_color(text, &untouched));
    EXPECT_EQ(untouched.r, 1);
  }
}

TEST(ContrastRatioTest, MatchesTheKnownValues) {
  EXPECT_DOUBLE_EQ(ratio("white", "black"), 21.0);
  EXPECT_DOUBLE_EQ(ratio("black", "white"), 21.0);  // the order does not matter
  EXPECT_DOUBLE_EQ(ratio("#85193C", "#85193C"), 1.0);
  // #767676 is the lightest grey that passes 4.5:1 on white; #777777 is the darkest that fails.
  EXPECT_NEAR(ratio("#767676", "white"), 4.54, 0.01);
  EXPECT_LT(ratio("#777777", "white"), 4.5);
  // The light default text on Light Mode's notes list: as light as the list itself.
  EXPECT_LT(ratio(widgets::DEFAULT_TEXT_COLOR, "#e3e3e3"), 1.1);
}

TEST(MixTest, GoesFromOneColourToTheOther) {
  Rgb from{0, 100, 200};
  Rgb to{255, 0, 100};
  EXPECT_EQ(widgets::hex_color(widgets::mix(from, to, 0.0)), "#0064c8");
  EXPECT_EQ(widgets::hex_color(widgets::mix(from, to, 1.0)), "#ff0064");
  EXPECT_EQ(widgets::hex_color(widgets::mix(from, to, 0.5)), "#803296");
}

TEST(ReadableTextTest, DarkTextOnLightAndLightTextOnDark) {
  EXPECT_EQ(widgets::readable_text_on(rgb_of("#171717")), widgets::DEFAULT_TEXT_COLOR);
  EXPECT_EQ(widgets::readable_text_on(rgb_of("#e3e3e3")), widgets::DARK_TEXT_COLOR);
  // On a mid grey neither default reaches 4.5:1; plain black does.
  EXPECT_LT(ratio(widgets::DEFAULT_TEXT_COLOR, "#787878"), 4.5);
  EXPECT_LT(ratio(widgets::DARK_TEXT_COLOR, "#787878"), 4.5);
  EXPECT_EQ(widgets::readable_text_on(rgb_of("#787878")), "black");
}

// Whatever the background, the chosen text reaches 4.5:1 and the chosen slider 3:1.
TEST(ReadableTextTest, ReachesTheLeastContrastOnEveryBackground) {
  for (int level = 0; level < 256; level += 3) {
    for (const Rgb& background : {Rgb{level, level, level}, Rgb{level, 0, 0}, Rgb{0, level, 0}, Rgb{0, 0, level},
                                  Rgb{255, level, 255 - level}}) {
      SCOPED_TRACE(widgets::hex_color(background));
      std::string text = widgets::readable_text_on(background);
      EXPECT_GE(contrast_ratio(rgb_of(text), background), widgets::MIN_TEXT_CONTRAST) << text;
      for (const Rgb& text_color : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, background, Rgb{255, 176, 0}}) {
        std::string slider = widgets::slider_color(background, text_color);
        EXPECT_GE(contrast_ratio(rgb_of(slider), background), widgets::MIN_CONTROL_CONTRAST) << slider;
      }
    }
  }
}

TEST(SliderColorTest, SoftensTheTextWhenItCanAndFallsBackWhenItCannot) {
  // White text on black: six tenths of the way is already far enough.
  EXPECT_EQ(widgets::slider_color(rgb_of("black"), rgb_of("white")), "#999999");
  // Text as faint as the trough itself: black or white, whichever stands out.
  EXPECT_EQ(widgets::slider_color(rgb_of("#FFC1DA"), rgb_of("white")), "#000000");
  EXPECT_EQ(widgets::slider_color(rgb_of("#202020"), rgb_of("#202020")), "#ffffff");
}

/// One colour pair a theme puts on screen through the colours chosen here.
struct Role {
  const char* name;
  std::string_view background;
  std::string foreground;
  double least;
};

// Every theme, every role whose colour is chosen here rather than given by the theme: the notes
// list's heading and entries (text), their text while hovered (the hover colour is the list's own),
// and the two editors' scroll bar sliders against their troughs (non-text, hence 3:1).
TEST(ThemeContrastTest, EveryThemeReadsWell) {
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    const themes::Palette& p = theme.palette;
    const Role roles[] = {
        {"notes list heading and entries", p.notes_list_bg, widgets::readable_text_on(rgb_of(p.notes_list_bg)),
         widgets::MIN_TEXT_CONTRAST},
        {"hovered notes list entry", widgets::DEFAULT_HOVER_COLOR,
         widgets::readable_text_on(rgb_of(widgets::DEFAULT_HOVER_COLOR)), widgets::MIN_TEXT_CONTRAST},
        {"editor scroll bar", p.editor_bg, widgets::slider_color(rgb_of(p.editor_bg), rgb_of(p.editor_fg)),
         widgets::MIN_CONTROL_CONTRAST},
        {"mini window scroll bar", p.mini_editor_bg,
         widgets::slider_color(rgb_of(p.mini_editor_bg), rgb_of(p.mini_fg)), widgets::MIN_CONTROL_CONTRAST},
    };
    for (const Role& role : roles) {
      SCOPED_TRACE(role.name);
      EXPECT_GE(ratio(role.foreground, role.background), role.least)
          << role.foreground << " on " << role.background;
    }
  }
}

// The roles a theme gives for its tooltips, its banner and the keyboard focus ring: text reads on its
// background, and the ring stands out from every background it can be drawn on.
TEST(ThemeContrastTest, TooltipBannerAndFocusRingStandOut) {
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(std::string(theme.label));
    const themes::Palette& p = theme.palette;
    const Role roles[] = {
        {"tooltip text", p.tooltip_bg, std::string(p.tooltip_fg), widgets::MIN_TEXT_CONTRAST},
        {"banner text", p.banner_bg, std::string(p.banner_fg), widgets::MIN_TEXT_CONTRAST},
        {"focus ring on the toolbar", p.toolbar_bg, std::string(p.focus_ring), widgets::MIN_CONTROL_CONTRAST},
        {"focus ring on the editor", p.editor_bg, std::string(p.focus_ring), widgets::MIN_CONTROL_CONTRAST},
        {"focus ring on the notes list", p.notes_list_bg, std::string(p.focus_ring), widgets::MIN_CONTROL_CONTRAST},
        {"focus ring on the settings", p.settings_bg, std::string(p.focus_ring), widgets::MIN_CONTROL_CONTRAST},
    };
    for (const Role& role : roles) {
      SCOPED_TRACE(role.name);
      EXPECT_GE(ratio(role.foreground, role.background), role.least)
          << role.foreground << " on " << role.background;
    }
  }
}

TEST(DisabledTextTest, FadesTowardsTheBackgroundYetStaysLegible) {
  struct Case {
    const char* background;
    const char* text;
  };
  // Far apart, readable, barely legible (no room to fade), and fainter than legible (left as it is).
  const Case cases[] = {{"black", "white"}, {"#f5f5f5", "#4a5568"}, {"#c5e3ba", "#8A784E"}, {"#FFC1DA", "white"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on " + c.background);
    Rgb back = rgb_of(c.background);
    Rgb text = rgb_of(c.text);
    std::string faded = widgets::hex_color(widgets::disabled_text_color(back, text));
    if (contrast_ratio(text, back) < widgets::MIN_CONTROL_CONTRAST) {
      EXPECT_EQ(faded, widgets::hex_color(text));
      continue;
    }
    EXPECT_GE(ratio(faded, c.background), widgets::MIN_CONTROL_CONTRAST);
    EXPECT_LE(ratio(faded, c.background), contrast_ratio(text, back));
    if (contrast_ratio(text, back) >= widgets::MIN_TEXT_CONTRAST)
      EXPECT_NE(faded, widgets::hex_color(text)) << "readable text is not told apart from its disabled form";
  }
}

}  // namespace
