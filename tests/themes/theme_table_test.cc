/*
 * Checks the theme table row by row and through lookup by stored name. The table tests pin the
 * order, labels and names of the buttons, require well-formed colours and reject duplicates, which
 * a lookup by name could not tell apart. The lookup tests then demand exact matches, and the last
 * test sends each stored name through the settings JSON and back. The tests share no mutable
 * state, so they can run in any order.
 */
#include "themes/theme_table.h"

#include <array>
#include <optional>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/settings_file.h"

namespace {

using themes::find_theme;
using themes::Palette;
using themes::Theme;
using themes::THEMES;

/// A palette as its fourteen cells, in the order of the rows of the colour table.
std::array<std::string_view, 14> cells(const Palette& p) {
  // The order here must match ROLE_NAMES, and info_hover must stay at index 8, which the colour
  // test exempts by number. The views point into the palette's text rather than copying it.
  return {p.toolbar_bg,   p.window_bg,    p.editor_bg, p.editor_fg,  p.theme_label_fg,
          p.button_fg,    p.button_hover, p.info_fg,   p.info_hover, p.settings_bg,
          p.notes_list_bg, p.mini_bg,     p.mini_fg,   p.mini_editor_bg};
}

constexpr std::array<std::string_view, 14> ROLE_NAMES = {
    "toolbar background",       "main window background",     "editor background",
    "editor text",              "Themes label text",          "toolbar button text",
    "toolbar button hover",     "Themes Information text",    "Themes Information hover",
    "settings view background", "notes list view background", "mini window background",
    "mini editor text",         "mini editor background"};

TEST(ThemeTable, ButtonsInOrderWithLabelSwitchAndStoredName) {
  struct Row {
    std::string_view label, switch_name, stored_name;
  };
  // Stored names can't be derived from labels or switches: "Mutted Earth" pairs color_change_earth
  // with mutedearth.
  const std::array<Row, 10> expected = {{
      {"Pennywren", "color_change_Pennywren", "Pennywren"},
      {"Dark Mode", "color_change_dark", "dark"},
      {"Light Mode", "color_change_light", "light"},
      {"Mutted Earth", "color_change_earth", "mutedearth"},
      {"Terminal Amber", "color_change_orange", "orange"},
      {"Terminal Green", "color_change_green", "green"},
      {"Pretty Pink", "color_change_pink", "pink"},
      {"Earthy Green", "color_change_earthy", "earthy"},
      {"Red Velvet", "color_change_velvet", "velvet"},
      {"Watermelon Vibes", "color_change_menlon", "menlon"},
  }};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(THEMES[i].label, expected[i].label);
    EXPECT_EQ(THEMES[i].switch_name, expected[i].switch_name);
    EXPECT_EQ(THEMES[i].stored_name, expected[i].stored_name);
  }
  EXPECT_EQ(THEMES[0].stored_name, themes::DEFAULT_THEME);
}

TEST(ThemeTable, OnlyEarthyVelvetAndMenlonSetTheInformationHover) {
  const std::set<std::string_view> setters = {"earthy", "velvet", "menlon"};
  // Comparing the two booleans checks both directions: a listed theme without a hover colour
  // fails, and so does an unlisted theme that has one.
  for (const Theme& theme : THEMES)
    EXPECT_EQ(theme.palette.info_hover.empty(), !setters.contains(theme.stored_name))
        << theme.stored_name;
}

TEST(ThemeTable, EveryCellIsAToolkitColourWithoutStrayBlanks) {
  const auto is_colour = [](std::string_view value) {
    if (value == "white" || value == "black") return true;
    // Seven characters means '#' plus six hex digits, so "#fff" fails on length, as does "
    // #ffffff" with its eight.
    if (value.size() != 7 || value[0] != '#') return false;
    for (char c : value.substr(1))
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  for (const Theme& theme : THEMES) {
    const auto actual = cells(theme.palette);
    for (size_t role = 0; role < actual.size(); ++role) {
      // An empty cell in any other role goes on to is_colour and fails there, its size being 0.
      if (actual[role].empty() && role == 8) continue;  // hover left unchanged
      EXPECT_TRUE(is_colour(actual[role])) << theme.stored_name << ": " << ROLE_NAMES[role]
                                           << " = \"" << actual[role] << "\"";
    }
  }
}

TEST(ThemeTable, LabelsSwitchesAndStoredNamesAreUnique) {
  std::set<std::string_view> labels, switches, names;
  for (const Theme& theme : THEMES) {
    // insert().second is false when the value is already in the set, so the second holder of a
    // duplicate is the one reported.
    EXPECT_TRUE(labels.insert(theme.label).second) << theme.label;
    EXPECT_TRUE(switches.insert(theme.switch_name).second) << theme.switch_name;
    EXPECT_TRUE(names.insert(theme.stored_name).second) << theme.stored_name;
  }
}

TEST(FindTheme, FindsEveryStoredNameAsItself) {
  // Comparing addresses proves the result is the table's own entry, not an equal copy; this needs
  // the loop to bind by reference.
  for (const Theme& theme : THEMES) EXPECT_EQ(find_theme(theme.stored_name), &theme);
  // A name built at run time, not the table's own literal.
  const std::string built = std::string("ve") + "lvet";
  // ASSERT ends the test on null, before the next line dereferences the result.
  ASSERT_NE(find_theme(built), nullptr);
  EXPECT_EQ(find_theme(built)->label, "Red Velvet");
}

TEST(FindTheme, ComparesCaseAndBlanksExactly) {
  // The explicit length 5 keeps the trailing NUL in the view; built from the literal alone, it
  // would stop at "dark" and match.
  const std::string_view misses[] = {
      "Dark", "DARK", " dark", "dark ", "dark\n", "pennywren", "Dark Mode", "color_change_dark",
      "muted earth", "mutedEarth", "earth", "", std::string_view("dark\0", 5)};
  for (std::string_view name : misses)
    EXPECT_EQ(find_theme(name), nullptr) << "\"" << name << "\"";
}

}  // namespace

namespace {

TEST(ThemeTable, EveryStoredNameSurvivesTheSettingsFile) {
  for (const themes::Theme& theme : themes::THEMES) {
    core::SettingsRead read;
    core::Error err;
    EXPECT_TRUE(core::read_settings_json(core::write_settings_json(std::string(theme.stored_name)), &read, &err))
        << err.text;
    // Comparing against an optional makes a missing theme fail as well as a changed one.
    EXPECT_EQ(read.theme, std::optional<std::string>(theme.stored_name));
  }
}

}  // namespace
