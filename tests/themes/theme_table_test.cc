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

// Every column, cell by cell, including the themes whose colours break the
// pattern (pink's white mini text, light's #F1F1F1 mini and #e3e3e3 views,
// earthy's #E7EFC7 mini window) and the ones that set the information hover.
TEST(ThemeTable, ColumnsMatchCellByCell) {
  struct Column {
    std::string_view stored_name;
    std::array<std::string_view, 14> cells;
  };
  const Column columns[] = {
      {"Pennywren",
       {"#262626", "#171717", "#171717", "white", "white", "white", "#48b5ff", "white", "",
        "#171717", "#171717", "#171717", "white", "#171717"}},
      {"dark",
       {"black", "black", "black", "white", "white", "white", "#48b5ff", "white", "", "black",
        "black", "black", "white", "black"}},
      {"light",
       {"#F1F1F1", "#F1F1F1", "white", "black", "white", "black", "#48b5ff", "white", "",
        "#e3e3e3", "#e3e3e3", "#F1F1F1", "black", "#F1F1F1"}},
      {"mutedearth",
       {"#a0aec0", "#f5f5f5", "#f5f5f5", "#4a5568", "white", "#4a5568", "white", "white", "",
        "#f5f5f5", "#f5f5f5", "#f5f5f5", "#4a5568", "#f5f5f5"}},
      {"orange",
       {"#282828", "#282828", "#282828", "#FFB000", "#FFB000", "#FFB000", "#bd8200", "#FFB000",
        "", "#282828", "#282828", "#282828", "#FFB000", "#282828"}},
      {"green",
       {"#282828", "#282828", "#282828", "#00FF66", "#00FF66", "#00FF66", "#00b849", "#00FF66",
        "", "#282828", "#282828", "#282828", "#00FF66", "#282828"}},
      {"pink",
       {"#FFC1DA", "#FFC1DA", "#FFC1DA", "black", "white", "black", "white", "white", "",
        "#FFC1DA", "#FFC1DA", "#FFC1DA", "white", "#FFC1DA"}},
      {"earthy",
       {"#AEC8A4", "#c5e3ba", "#c5e3ba", "#8A784E", "#8A784E", "#8A784E", "#c5e3ba", "#8A784E",
        "#c5e3ba", "#c5e3ba", "#c5e3ba", "#E7EFC7", "#8A784E", "#E7EFC7"}},
      {"velvet",
       {"#4A102A", "#85193C", "#85193C", "white", "white", "white", "#85193C", "white",
        "#85193C", "#85193C", "#85193C", "#85193C", "white", "#85193C"}},
      {"menlon",
       {"#4edb1f", "#FFAAAA", "#FFAAAA", "black", "#399918", "#399918", "#ECFFE6", "#399918",
        "#ECFFE6", "#FFAAAA", "#FFAAAA", "#FFAAAA", "black", "#FFAAAA"}},
  };
  for (const Column& column : columns) {
    const Theme* theme = find_theme(column.stored_name);
    ASSERT_NE(theme, nullptr) << column.stored_name;
    const auto actual = cells(theme->palette);
    for (size_t role = 0; role < actual.size(); ++role)
      EXPECT_EQ(actual[role], column.cells[role]) << column.stored_name << ": " << ROLE_NAMES[role];
  }
}

TEST(ThemeTable, OnlyEarthyVelvetAndMenlonSetTheInformationHover) {
  const std::set<std::string_view> setters = {"earthy", "velvet", "menlon"};
  for (const Theme& theme : THEMES)
    EXPECT_EQ(theme.palette.info_hover.empty(), !setters.contains(theme.stored_name))
        << theme.stored_name;
}

TEST(ThemeTable, EveryCellIsAToolkitColourWithoutStrayBlanks) {
  const auto is_colour = [](std::string_view value) {
    if (value == "white" || value == "black") return true;
    if (value.size() != 7 || value[0] != '#') return false;
    for (char c : value.substr(1))
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
  };
  for (const Theme& theme : THEMES) {
    const auto actual = cells(theme.palette);
    for (size_t role = 0; role < actual.size(); ++role) {
      if (actual[role].empty() && role == 8) continue;  // hover left unchanged
      EXPECT_TRUE(is_colour(actual[role])) << theme.stored_name << ": " << ROLE_NAMES[role]
                                           << " = \"" << actual[role] << "\"";
    }
  }
}

TEST(ThemeTable, LabelsSwitchesAndStoredNamesAreUnique) {
  std::set<std::string_view> labels, switches, names;
  for (const Theme& theme : THEMES) {
    EXPECT_TRUE(labels.insert(theme.label).second) << theme.label;
    EXPECT_TRUE(switches.insert(theme.switch_name).second) << theme.switch_name;
    EXPECT_TRUE(names.insert(theme.stored_name).second) << theme.stored_name;
  }
}

TEST(FindTheme, FindsEveryStoredNameAsItself) {
  for (const Theme& theme : THEMES) EXPECT_EQ(find_theme(theme.stored_name), &theme);
  // A name built at run time, not the table's own literal.
  const std::string built = std::string("ve") + "lvet";
  ASSERT_NE(find_theme(built), nullptr);
  EXPECT_EQ(find_theme(built)->label, "Red Velvet");
}

TEST(FindTheme, ComparesCaseAndBlanksExactly) {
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
    const core::SettingsRead read = core::read_settings_json(core::write_settings_json(std::string(theme.stored_name)));
    EXPECT_FALSE(read.failed) << read.error;
    EXPECT_EQ(read.theme, std::optional<std::string>(theme.stored_name));
  }
}

}  // namespace
