// Reading the desktop's scale from the X resource database's text and GDK_SCALE.
#include "core/desktop_scale.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(XftDpiTest, ReadsTheLineThatNamesIt) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
      {"Xft.dpi: 120", 120},                       // no closing newline
      {"  Xft.dpi  :   96  \n", 96},                // blanks around the name and the value
      {"Xft.dpi:\t\t168.5\t\n", 168.5},            // tabs, and a fraction
      {"Xft.dpi:\t192\r\n", 192},                  // a line ending of another system
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},      // the last line wins
      {"Xft.dpi:\t192\nXft.dpi:\tlarge\n", 192},   // a later line without a number sets nothing
      {"", std::nullopt},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"Xft.dpi:\n", std::nullopt},                // a missing value
      {"Xft.dpi:   \t\n", std::nullopt},
      {"Xft.dpi\t192\n", std::nullopt},            // no colon
      {"Xft.dpi:\tlarge\n", std::nullopt},         // not a number
      {"Xft.dpi:\t192dpi\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t-192\n", std::nullopt},
      {"Xft.dpi:\tnan\n", std::nullopt},
      {"Xft.dpi:\tinf\n", std::nullopt},
      {"*dpi:\t192\n", std::nullopt},              // wildcards do not count
      {"Xft*dpi:\t192\n", std::nullopt},
      {"!Xft.dpi:\t192\n", std::nullopt},          // a comment
      {"xft.dpi:\t192\n", std::nullopt},           // names are case-sensitive
      {"Xft.dpiX:\t192\n", std::nullopt},
      {"Emacs.Xft.dpi:\t192\n", std::nullopt},
      {"Xterm*faceName:\tXft.dpi: 192\n", std::nullopt},  // the name in another resource's value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    EXPECT_EQ(core::xft_dpi(c.resources), c.dpi);
  }
}

TEST(DesktopScaleTest, GdkScaleWinsThenXftDpiThenOne) {
  struct Case {
    const char* gdk_scale;  // nullptr: not set
    const char* resources;
    double scale;
  } cases[] = {
      {nullptr, "", 1.0},
      {nullptr, "Xft.dpi:\t96\n", 1.0},
      {nullptr, "Xft.dpi:\t192\n", 2.0},
      {nullptr, "Xft.dpi:\t144\n", 1.5},
      {nullptr, "Xft.dpi:\t120\n", 1.25},
      {nullptr, "Xft.dpi:\t72\n", 1.0},     // a sparse screen stays as an ordinary one
      {nullptr, "Xft.dpi:\t960\n", 4.0},    // clamped
      {nullptr, "Xft.dpi:\tjunk\n", 1.0},
      {"2", "", 2.0},
      {"2", "Xft.dpi:\t144\n", 2.0},        // both: GDK_SCALE wins
      {"1", "Xft.dpi:\t192\n", 1.0},
      {"3", "Xft.dpi:\t96\n", 3.0},
      {"9", "", 4.0},                       // clamped
      {"", "Xft.dpi:\t192\n", 2.0},         // junk GDK_SCALE: the database decides
      {"0", "Xft.dpi:\t192\n", 2.0},
      {"-2", "Xft.dpi:\t192\n", 2.0},
      {"1.5", "Xft.dpi:\t192\n", 2.0},
      {"2x", "", 1.0},
      {" 2", "", 1.0},
      {"99999999999999999999", "", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gdk_scale ? c.gdk_scale : "(unset)") + " / " + c.resources);
    EXPECT_DOUBLE_EQ(core::desktop_scale(c.gdk_scale, c.resources), c.scale);
  }
}

TEST(DesktopScaleTest, TkScalingIsLeftAloneAtScaleOne) {
  EXPECT_EQ(core::tk_scaling_for(1.0), std::nullopt);
  EXPECT_DOUBLE_EQ(core::tk_scaling_for(2.0).value_or(0), 192.0 / 72.0);
  EXPECT_DOUBLE_EQ(core::tk_scaling_for(1.25).value_or(0), 120.0 / 72.0);
}

}  // namespace
