// Theme buttons recolour every themed widget, read back through Tk.
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "mini/mini_window.h"
#include "themes/theme_switch.h"

namespace {

/// One theme as the user sees it: its button, what it stores, and every colour it sets.
struct ExpectedTheme {
  const char* label;
  const char* stored_name;
  const char* switch_name;
  const char* toolbar_bg;
  const char* window_bg;
  const char* editor_bg;
  const char* editor_fg;
  const char* theme_label_fg;
  const char* button_fg;
  const char* button_hover;
  const char* info_fg;
  const char* info_hover;  // "" leaves the hover as it was
  const char* settings_bg;
  const char* notes_list_bg;
  const char* mini_bg;
  const char* mini_fg;
  const char* mini_editor_bg;
};

// Written out by hand from the palette, one row per theme, in button order.
const ExpectedTheme EXPECTED[] = {
    {"Pennywren", "Pennywren", "color_change_Pennywren", "#262626", "#171717", "#171717", "white", "white", "white",
     "#48b5ff", "white", "", "#171717", "#171717", "#171717", "white", "#171717"},
    {"Dark Mode", "dark", "color_change_dark", "black", "black", "black", "white", "white", "white", "#48b5ff",
     "white", "", "black", "black", "black", "white", "black"},
    {"Light Mode", "light", "color_change_light", "#F1F1F1", "#F1F1F1", "white", "black", "white", "black",
     "#48b5ff", "white", "", "#e3e3e3", "#e3e3e3", "#F1F1F1", "black", "#F1F1F1"},
    {"Mutted Earth", "mutedearth", "color_change_earth", "#a0aec0", "#f5f5f5", "#f5f5f5", "#4a5568", "white",
     "#4a5568", "white", "white", "", "#f5f5f5", "#f5f5f5", "#f5f5f5", "#4a5568", "#f5f5f5"},
    {"Terminal Amber", "orange", "color_change_orange", "#282828", "#282828", "#282828", "#FFB000", "#FFB000",
     "#FFB000", "#bd8200", "#FFB000", "", "#282828", "#282828", "#282828", "#FFB000", "#282828"},
    {"Terminal Green", "green", "color_change_green", "#282828", "#282828", "#282828", "#00FF66", "#00FF66",
     "#00FF66", "#00b849", "#00FF66", "", "#282828", "#282828", "#282828", "#00FF66", "#282828"},
    {"Pretty Pink", "pink", "color_change_pink", "#FFC1DA", "#FFC1DA", "#FFC1DA", "black", "white", "black", "white",
     "white", "", "#FFC1DA", "#FFC1DA", "#FFC1DA", "white", "#FFC1DA"},
    {"Earthy Green", "earthy", "color_change_earthy", "#AEC8A4", "#c5e3ba", "#c5e3ba", "#8A784E", "#8A784E",
     "#8A784E", "#c5e3ba", "#8A784E", "#c5e3ba", "#c5e3ba", "#c5e3ba", "#E7EFC7", "#8A784E", "#E7EFC7"},
    {"Red Velvet", "velvet", "color_change_velvet", "#4A102A", "#85193C", "#85193C", "white", "white", "white",
     "#85193C", "white", "#85193C", "#85193C", "#85193C", "#85193C", "white", "#85193C"},
    {"Watermelon Vibes", "menlon", "color_change_menlon", "#4edb1f", "#FFAAAA", "#FFAAAA", "black", "#399918",
     "#399918", "#ECFFE6", "#399918", "#ECFFE6", "#FFAAAA", "#FFAAAA", "#FFAAAA", "black", "#FFAAAA"},
};

/// One colour read back from Tk: what it is, the widget, the option, the colour wanted.
struct Role {
  std::string name;
  std::string widget;
  std::string option;
  std::string expected;
};

struct ThemeSwitchTest : GuiTest {
  // Start-up leaves a raise timer that holds this test's state: let it run before the state goes.
  void TearDown() override {
    pump(150);
    GuiTest::TearDown();
  }

  /// Returns the theme button showing `label`.
  std::string button_for(const std::string& label) {
    for (const std::string& button : state.theme_button_widgets)
      if (tcl({button, "cget", "-text"}) == label) return button;
    ADD_FAILURE() << "no theme button " << label;
    return "";
  }

  /// Clicks the theme button showing `label`.
  void choose(const std::string& label) { tcl({button_for(label), "invoke"}); }

  /// Returns every role the theme colours, with the colour it should show now.
  std::vector<Role> roles(const ExpectedTheme& theme, const std::string& info_hover, bool with_mini) {
    std::vector<Role> out = {
        {"toolbar background", state.toolbar, "-background", theme.toolbar_bg},
        {"main window background", state.window, "-background", theme.window_bg},
        {"editor background", state.textbox, "-background", theme.editor_bg},
        {"editor text", state.textbox, "-foreground", theme.editor_fg},
        {"editor cursor", state.textbox, "-insertbackground", theme.editor_fg},
        {"Themes label text", state.theme_label, "-foreground", theme.theme_label_fg},
        {"Themes Information text", state.website_button, "-foreground", theme.info_fg},
        {"Themes Information hover", state.website_button, "-activebackground", info_hover},
        {"settings view background", state.settings_frame, "-background", theme.settings_bg},
        {"notes list view background", state.notes_list_main_frame.outer, "-background", theme.notes_list_bg},
        // Transparent widgets show the background behind them.
        {"Themes label background", state.theme_label, "-background", theme.settings_bg},
        {"Themes Information background", state.website_button, "-background", theme.settings_bg},
    };
    for (const std::string* button : app::toolbar_buttons_in_theme_order(state)) {
      out.push_back({*button + " text", *button, "-foreground", theme.button_fg});
      out.push_back({*button + " text while hovered", *button, "-activeforeground", theme.button_fg});
      out.push_back({*button + " hover", *button, "-activebackground", theme.button_hover});
      out.push_back({*button + " background", *button, "-background", theme.toolbar_bg});
    }
    // The theme buttons keep their own text and hover; their background is the settings view's.
    for (const std::string& button : state.theme_button_widgets) {
      out.push_back({button + " text", button, "-foreground", "white"});
      out.push_back({button + " hover", button, "-activebackground", "#48b5ff"});
      out.push_back({button + " background", button, "-background", theme.settings_bg});
    }
    if (with_mini) {
      out.push_back({"mini window background", *state.mini_window, "-background", theme.mini_bg});
      out.push_back({"mini editor text", *state.mini_textbox, "-foreground", theme.mini_fg});
      out.push_back({"mini editor background", *state.mini_textbox, "-background", theme.mini_editor_bg});
    }
    return out;
  }

  /// Checks every role of `theme` through Tk.
  void expect_theme(const ExpectedTheme& theme, const std::string& info_hover, bool with_mini) {
    for (const Role& role : roles(theme, info_hover, with_mini))
      EXPECT_EQ(tcl({role.widget, "cget", role.option}), role.expected) << theme.label << ": " << role.name;
  }
};

TEST_F(ThemeSwitchTest, SettingsViewHoldsTheLabelTheTenButtonsAndTheLink) {
  start();
  std::vector<std::string> expected_slaves = {state.theme_label};
  ASSERT_EQ(state.theme_button_widgets.size(), std::size(EXPECTED));
  for (size_t i = 0; i < std::size(EXPECTED); ++i) {
    const std::string& button = state.theme_button_widgets[i];
    expected_slaves.push_back(button);
    EXPECT_EQ(tcl({button, "cget", "-text"}), EXPECTED[i].label);
    EXPECT_EQ(tcl({button, "cget", "-command"}), EXPECTED[i].switch_name);
    EXPECT_NE(tcl({"info", "commands", EXPECTED[i].switch_name}), "");
    EXPECT_GE(std::stoi(tcl({button, "cget", "-width"})), 30);
    EXPECT_EQ(tcl({"pack", "info", button}), "-in " + state.settings_frame +
                                                 " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0"
                                                 " -padx 0 -pady 0 -side top");
  }
  expected_slaves.push_back(state.website_button);
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", state.settings_frame}), expected_slaves);
  EXPECT_EQ(tcl({"winfo", "ismapped", state.settings_frame}), "0");

  EXPECT_EQ(tcl({state.theme_label, "cget", "-text"}), "Themes");
  EXPECT_EQ(tcl({"pack", "info", state.theme_label}),
            "-in " + state.settings_frame +
                " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top");

  EXPECT_EQ(tcl({state.website_button, "cget", "-text"}), "Themes Information");
  EXPECT_EQ(tcl({state.website_button, "cget", "-font"}), state.button_underlined_font);
  EXPECT_EQ(tcl({state.website_button, "cget", "-command"}), "open_site");
  EXPECT_GE(std::stoi(tcl({state.website_button, "cget", "-width"})), 30);
  EXPECT_EQ(tcl({"pack", "info", state.website_button}),
            "-in " + state.settings_frame +
                " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 5 -pady 0 -side top");
}

TEST_F(ThemeSwitchTest, EveryThemeButtonAppliesItsWholePaletteAndStoresItsName) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini_window && state.mini_textbox);
  take_lines();

  // Forward, each button twice (the same colours and the same name again), then backwards, so
  // that the "unchanged" hover of the link is seen after both the start-up colour and a set one.
  std::vector<const ExpectedTheme*> order;
  for (const ExpectedTheme& theme : EXPECTED) order.insert(order.end(), {&theme, &theme});
  for (auto it = std::rbegin(EXPECTED); it != std::rend(EXPECTED); ++it) order.push_back(&*it);

  std::string info_hover = "#48b5ff";
  for (const ExpectedTheme* theme : order) {
    choose(theme->label);
    if (*theme->info_hover != '\0') info_hover = theme->info_hover;
    expect_theme(*theme, info_hover, true);
    EXPECT_EQ(read_file("settings.json"), std::string(R"({"theme": ")") + theme->stored_name + "\"}");
    EXPECT_EQ(take_lines(), std::vector<std::string>{}) << theme->label;
  }
}

TEST_F(ThemeSwitchTest, EachSwitchAppliesItsOwnTheme) {
  start();
  for (const ExpectedTheme& theme : EXPECTED) {
    tcl({"color_change_Pennywren"});  // a known start, whatever the switch does
    tcl({theme.switch_name});
    EXPECT_EQ(tcl({state.toolbar, "cget", "-background"}), theme.toolbar_bg) << theme.switch_name;
    EXPECT_EQ(tcl({state.textbox, "cget", "-foreground"}), theme.editor_fg) << theme.switch_name;
    EXPECT_EQ(read_file("settings.json"), std::string(R"({"theme": ")") + theme.stored_name + "\"}");
  }
  EXPECT_EQ(tcl({"info", "commands", "color_change_Dark"}), "");
}

TEST_F(ThemeSwitchTest, TerminalAmberShowsAmberOnGreyInTheEditorAndEveryToolbarButton) {
  start();
  choose("Terminal Amber");
  EXPECT_EQ(tcl({state.textbox, "cget", "-foreground"}), "#FFB000");
  EXPECT_EQ(tcl({state.textbox, "cget", "-background"}), "#282828");
  for (const std::string* button : app::toolbar_buttons_in_theme_order(state)) {
    EXPECT_EQ(tcl({*button, "cget", "-foreground"}), "#FFB000") << *button;
    EXPECT_EQ(tcl({*button, "cget", "-background"}), "#282828") << *button;
  }
}

TEST_F(ThemeSwitchTest, OnlyTheCurrentMiniWindowIsRecoloured) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini_window);
  std::string first = *state.mini_window;
  std::string first_textbox = *state.mini_textbox;
  mini::open_mini(state);
  ASSERT_NE(*state.mini_window, first);

  choose("Red Velvet");
  EXPECT_EQ(tcl({*state.mini_window, "cget", "-background"}), "#85193C");
  EXPECT_EQ(tcl({*state.mini_textbox, "cget", "-background"}), "#85193C");
  EXPECT_EQ(tcl({first, "cget", "-background"}), "#171717");
  EXPECT_EQ(tcl({first_textbox, "cget", "-background"}), "#171717");
  EXPECT_NE(tcl({first_textbox, "cget", "-foreground"}), "white");
}

TEST_F(ThemeSwitchTest, AfterTheMiniWindowClosedASwitchStillRecoloursAndStores) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini_window);
  tcl({"destroy", *state.mini_window});
  take_lines();
  choose("Light Mode");
  EXPECT_EQ(tcl({state.textbox, "cget", "-background"}), "white");
  EXPECT_EQ(tcl({state.settings_frame, "cget", "-background"}), "#e3e3e3");
  EXPECT_EQ(read_file("settings.json"), R"({"theme": "light"})");
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

TEST_F(ThemeSwitchTest, ASwitchLeavesTheEditorsTextTagsSelectionAndCursorAlone) {
  start();
  tcl({state.textbox, "insert", "1.0", "first line\nsecond line\n"});
  tcl({state.textbox, "tag", "add", "format_bold_1.0_1.5", "1.0", "1.5"});
  tcl({state.textbox, "tag", "add", "sel", "2.0", "2.6"});
  tcl({state.textbox, "mark", "set", "insert", "2.3"});
  std::string text = editor_text();
  std::string tags = tcl({state.textbox, "tag", "names"});
  std::string bold = tcl({state.textbox, "tag", "ranges", "format_bold_1.0_1.5"});
  std::string sel = tcl({state.textbox, "tag", "ranges", "sel"});

  choose("Watermelon Vibes");
  EXPECT_EQ(editor_text(), text);
  EXPECT_EQ(tcl({state.textbox, "tag", "names"}), tags);
  EXPECT_EQ(tcl({state.textbox, "tag", "ranges", "format_bold_1.0_1.5"}), bold);
  EXPECT_EQ(tcl({state.textbox, "tag", "ranges", "sel"}), sel);
  EXPECT_EQ(tcl({state.textbox, "index", "insert"}), "2.3");
}

}  // namespace
