// The colours every theme gives the editor's display-only tags, against the
// editor's background: links read as text, the misspelled words' underline
// stands out as a control does.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "themes/theme_table.h"
#include "widgets/contrast.h"

namespace {

TEST(TagColorsTest, EveryThemesLinkAndMisspellingColoursStandOutOnItsEditor) {
  struct Role {
    const char* name;
    std::string_view themes::Palette::*color;
    double least;
  };
  const Role roles[] = {
      {"link_fg", &themes::Palette::link_fg, widgets::MIN_TEXT_CONTRAST},
      {"misspelled_fg", &themes::Palette::misspelled_fg, widgets::MIN_CONTROL_CONTRAST},
  };
  for (const themes::Theme& theme : themes::THEMES) {
    widgets::Rgb background;
    ASSERT_TRUE(widgets::parse_color(theme.palette.editor_bg, &background)) << theme.label;
    for (const Role& role : roles) {
      SCOPED_TRACE(std::string(theme.label) + " " + role.name);
      widgets::Rgb color;
      ASSERT_TRUE(widgets::parse_color(theme.palette.*role.color, &color)) << theme.palette.*role.color;
      EXPECT_GE(widgets::contrast_ratio(color, background), role.least);
    }
  }
}

TEST(TagColorsTest, MisspellingsAreUnderlinedInARed) {
  // Red leads by a clear margin over green and blue in every theme.
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(theme.label);
    widgets::Rgb color;
    ASSERT_TRUE(widgets::parse_color(theme.palette.misspelled_fg, &color));
    EXPECT_GE(color.r - std::max(color.g, color.b), 0x60);
  }
}

}  // namespace
