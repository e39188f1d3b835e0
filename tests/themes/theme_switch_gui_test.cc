// Theme buttons recolour every themed widget, read back through Tk.
#include <string>
#include <vector>

#include "core/data_files.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"
#include "themes/theme_switch.h"
#include "themes/theme_table.h"

namespace {

using themes::Theme;
using themes::THEMES;

/// One colour read back from Tk: what it is, the widget, the option, the colour wanted.
struct Role {
  // Used only in failure messages, to say which colour was wrong.
  std::string name;
  std::string widget;
  std::string option;
  // Compared as text with what cget returns, and Tk gives a colour option back as it was set.
  // "white" and "#ffffff" would therefore count as different.
  std::string expected;
};

// Clicks go through Tk: choose finds the button by its text and invokes it, as a user's click
// would. Checks come back the same way: roles lists the expected colours as data and expect_theme
// compares each of them with the live widget's option.
struct ThemeSwitchTest : GuiTest {
  // Nothing here waits on time; on fake time start-up's raise timer stays put until TearDown cancels it.
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  /// Returns the theme button showing `label`.
  std::string button_for(const std::string& label) {
    for (const std::string& button : state.window.theme_button_widgets)
      if (tcl({button, "cget", "-text"}) == label) return button;
    // ADD_FAILURE records the failure without leaving the function, so a value still has to be
    // returned.
    ADD_FAILURE() << "no theme button " << label;
    return "";
  }

  /// Clicks the theme button showing `label`.
  void choose(const std::string& label) { tcl({button_for(label), "invoke"}); }

  /// Returns every role the theme colours, with the colour its row gives it (the link's hover as given).
  std::vector<Role> roles(const Theme& theme, const std::string& info_hover, bool with_mini) {
    const themes::Palette& p = theme.palette;
    // The palette holds string views, and a string view does not convert to std::string
    // implicitly, so the braced Role entries below need this explicit copy.
    const auto c = [](std::string_view colour) { return std::string(colour); };
    std::vector<Role> out = {
        {"toolbar background", state.window.toolbar, "-background", c(p.toolbar_bg)},
        {"main window background", state.window.top, "-background", c(p.window_bg)},
        {"editor background", state.window.textbox, "-background", c(p.editor_bg)},
        {"editor text", state.window.textbox, "-foreground", c(p.editor_fg)},
        {"editor cursor", state.window.textbox, "-insertbackground", c(p.editor_fg)},
        {"Themes label text", state.window.theme_label, "-foreground", c(p.theme_label_fg)},
        {"Themes Information text", state.window.website_button, "-foreground", c(p.info_fg)},
        {"Themes Information hover", state.window.website_button, "-activebackground", info_hover},
        {"settings view background", state.window.settings_frame, "-background", c(p.settings_bg)},
        {"notes list view background", state.window.notes_list_main_frame.outer, "-background", c(p.notes_list_bg)},
        // Transparent widgets show the background behind them.
        {"Themes label background", state.window.theme_label, "-background", c(p.settings_bg)},
        {"Themes Information background", state.window.website_button, "-background", c(p.settings_bg)},
    };
    for (const std::string* button : app::toolbar_buttons_in_theme_order(state.window)) {
      // Each toolbar button adds four roles. Normal and hovered text share one colour, so only the
      // background may change under the pointer.
      out.push_back({*button + " text", *button, "-foreground", c(p.button_fg)});
      out.push_back({*button + " text while hovered", *button, "-activeforeground", c(p.button_fg)});
      out.push_back({*button + " hover", *button, "-activebackground", c(p.button_hover)});
      out.push_back({*button + " background", *button, "-background", c(p.toolbar_bg)});
    }
    // The theme buttons keep their own text and hover; their background is the settings view's.
    for (const std::string& button : state.window.theme_button_widgets) {
      out.push_back({button + " text", button, "-foreground", "white"});
      out.push_back({button + " hover", button, "-activebackground", "#48b5ff"});
      out.push_back({button + " background", button, "-background", c(p.settings_bg)});
    }
    // Both mini paths are optionals and are dereferenced here, so pass true only while state.mini
    // holds a window and a text box.
    if (with_mini) {
      out.push_back({"mini window background", *state.mini.window, "-background", c(p.mini_bg)});
      out.push_back({"mini editor text", *state.mini.textbox, "-foreground", c(p.mini_fg)});
      out.push_back({"mini editor background", *state.mini.textbox, "-background", c(p.mini_editor_bg)});
    }
    return out;
  }

  /// Checks every role of `theme` through Tk.
  void expect_theme(const Theme& theme, const std::string& info_hover, bool with_mini) {
    // EXPECT rather than ASSERT, so a single run reports all the wrong colours of a theme instead
    // of stopping at the first.
    for (const Role& role : roles(theme, info_hover, with_mini))
      EXPECT_EQ(tcl({role.widget, "cget", role.option}), role.expected) << theme.label << ": " << role.name;
  }
};

// Builds the expected order of the settings view step by step (label, theme buttons in table
// order, link) and compares it at the end with the order in which Tk packed the widgets.
TEST_F(ThemeSwitchTest, SettingsViewHoldsTheLabelTheTenButtonsAndTheLink) {
  start();
  std::vector<std::string> expected_slaves = {state.window.theme_label};
  // Must stop the test on a mismatch, since the loop indexes the widget list by positions in
  // THEMES.
  ASSERT_EQ(state.window.theme_button_widgets.size(), THEMES.size());
  for (size_t i = 0; i < THEMES.size(); ++i) {
    const std::string& button = state.window.theme_button_widgets[i];
    expected_slaves.push_back(button);
    EXPECT_EQ(tcl({button, "cget", "-text"}), THEMES[i].label);
    EXPECT_EQ(tcl({button, "cget", "-command"}), THEMES[i].switch_name);
    // "info commands" answers with an empty string for an unknown name, so a non-empty answer
    // shows that the button's command is really registered in the interpreter.
    EXPECT_NE(tcl({"info", "commands", THEMES[i].switch_name}), "");
    EXPECT_GE(std::stoi(tcl({button, "cget", "-width"})), 30);
    // "pack info" returns all packing options as one string, so this single comparison fixes the
    // parent, the padding and the side together.
    EXPECT_EQ(tcl({"pack", "info", button}), "-in " + state.window.settings_frame +
                                                 " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0"
                                                 " -padx 0 -pady 0 -side top");
  }
  expected_slaves.push_back(state.window.website_button);
  // "pack slaves" lists children in packing order, so a missing, extra or misplaced widget fails
  // here.
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", state.window.settings_frame}), expected_slaves);
  // After start-up the settings view is built and filled but not on screen.
  EXPECT_EQ(tcl({"winfo", "ismapped", state.window.settings_frame}), "0");

  EXPECT_EQ(tcl({state.window.theme_label, "cget", "-text"}), "Themes");
  EXPECT_EQ(tcl({"pack", "info", state.window.theme_label}),
            "-in " + state.window.settings_frame +
                " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top");

  EXPECT_EQ(tcl({state.window.website_button, "cget", "-text"}), "Themes Information");
  EXPECT_EQ(tcl({state.window.website_button, "cget", "-font"}), state.window.button_underlined_font);
  // Only the command's name is read; the link is not invoked.
  EXPECT_EQ(tcl({state.window.website_button, "cget", "-command"}), "open_site");
  EXPECT_GE(std::stoi(tcl({state.window.website_button, "cget", "-width"})), 30);
  // Differs from the label and the theme buttons only in its horizontal padding, 5 instead of 0.
  EXPECT_EQ(tcl({"pack", "info", state.window.website_button}),
            "-in " + state.window.settings_frame +
                " -anchor center -expand 0 -fill none -ipadx 0 -ipady 0 -padx 5 -pady 0 -side top");
}

TEST_F(ThemeSwitchTest, EveryThemeButtonAppliesItsWholePaletteAndStoresItsName) {
  start();
  mini::open_mini(state);
  // roles dereferences both optionals when asked for the mini window, so the test cannot go on
  // without them.
  ASSERT_TRUE(state.mini.window && state.mini.textbox);
  // Drops what start-up and opening the mini window printed, so the checks in the loop see only
  // lines caused by a switch.
  take_lines();

  // Forward, each button twice (the same colours and the same name again), then backwards, so
  // that the "unchanged" hover of the link is seen after both the start-up colour and a set one.
  std::vector<const Theme*> order;
  // The pointers refer to rows of THEMES itself, which is why the loop variable must be a
  // reference. For three themes A, B, C the finished order is A A B B C C C B A.
  for (const Theme& theme : THEMES) order.insert(order.end(), {&theme, &theme});
  for (auto it = THEMES.rbegin(); it != THEMES.rend(); ++it) order.push_back(&*it);

  // The link's hover starts as the buttons' default and changes only where a row sets it.
  std::string info_hover = "#48b5ff";
  for (const Theme* theme : order) {
    choose(std::string(theme->label));
    // An empty info_hover means the row leaves the link's hover as it was, so the expected value
    // depends on the themes shown before. After Red Velvet it is "#85193C", and a following Dark
    // Mode keeps it. It has to be updated before the check below.
    if (!theme->palette.info_hover.empty()) info_hover = theme->palette.info_hover;
    expect_theme(*theme, info_hover, true);
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), R"({"theme": ")" + std::string(theme->stored_name) + "\"}");
    // A failed save would print a line, so silence is part of the result. Taking the lines also
    // empties the list for the next round.
    EXPECT_EQ(take_lines(), std::vector<std::string>{}) << theme->label;
  }
}

// Calls the Tcl commands directly, without the buttons, so a command tied to the wrong row shows
// up here by its own name.
TEST_F(ThemeSwitchTest, EachSwitchAppliesItsOwnTheme) {
  start();
  for (const Theme& theme : THEMES) {
    tcl({"color_change_Pennywren"});  // a known start, whatever the switch does
    tcl({theme.switch_name});
    EXPECT_EQ(tcl({state.window.toolbar, "cget", "-background"}), theme.palette.toolbar_bg) << theme.switch_name;
    EXPECT_EQ(tcl({state.window.textbox, "cget", "-foreground"}), theme.palette.editor_fg) << theme.switch_name;
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), R"({"theme": ")" + std::string(theme.stored_name) + "\"}");
  }
  // Tcl command names are case-sensitive, and no switch is registered under this spelling.
  EXPECT_EQ(tcl({"info", "commands", "color_change_Dark"}), "");
}

// Colours as the product defines them, typed here rather than taken from the
// table, so a wrong value in a row shows although the checks above read the rows.
TEST_F(ThemeSwitchTest, DefiningColoursShowWhereTheyBelong) {
  start();
  mini::open_mini(state);
  // The table below dereferences both optionals while it is being built.
  ASSERT_TRUE(state.mini.window && state.mini.textbox);
  struct Anchor {
    const char* theme;
    const char* role;
    // A std::string, unlike its neighbours, because widget paths are known only at run time. The
    // table can therefore be filled only after start and open_mini.
    std::string widget;
    const char* option;
    const char* colour;
  } anchors[] = {
      {"Red Velvet", "toolbar button hover", state.window.bold_button, "-activebackground", "#85193C"},
      {"Terminal Amber", "editor text", state.window.textbox, "-foreground", "#FFB000"},
      {"Terminal Amber", "editor background", state.window.textbox, "-background", "#282828"},
      {"Light Mode", "settings view background", state.window.settings_frame, "-background", "#e3e3e3"},
      {"Pretty Pink", "mini editor text", *state.mini.textbox, "-foreground", "white"},
      {"Pretty Pink", "editor text", state.window.textbox, "-foreground", "black"},
      {"Earthy Green", "mini window background", *state.mini.window, "-background", "#E7EFC7"},
      {"Watermelon Vibes", "toolbar background", state.window.toolbar, "-background", "#4edb1f"},
  };
  for (const Anchor& anchor : anchors) {
    // Each row clicks its own theme again, so rows do not depend on their order. The two Pretty
    // Pink rows show that the mini editor's text colour is separate from the main editor's: white
    // against black.
    choose(anchor.theme);
    EXPECT_EQ(tcl({anchor.widget, "cget", anchor.option}), anchor.colour) << anchor.theme << ": " << anchor.role;
  }
}

TEST_F(ThemeSwitchTest, TerminalAmberShowsAmberOnGreyInTheEditorAndEveryToolbarButton) {
  start();
  choose("Terminal Amber");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-foreground"}), "#FFB000");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-background"}), "#282828");
  // The buttons share the editor's two colours in this theme, so the same pair is expected on each
  // one.
  for (const std::string* button : app::toolbar_buttons_in_theme_order(state.window)) {
    EXPECT_EQ(tcl({*button, "cget", "-foreground"}), "#FFB000") << *button;
    EXPECT_EQ(tcl({*button, "cget", "-background"}), "#282828") << *button;
  }
}

TEST_F(ThemeSwitchTest, OnlyTheCurrentMiniWindowIsRecoloured) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini.window);
  // Copied before the second open_mini, which makes state.mini name the new window. Without the
  // copies the first window could no longer be addressed.
  std::string first = *state.mini.window;
  std::string first_textbox = *state.mini.textbox;
  mini::open_mini(state);
  // If both calls gave the same window, the checks below would contradict each other.
  ASSERT_NE(*state.mini.window, first);

  choose("Red Velvet");
  EXPECT_EQ(tcl({*state.mini.window, "cget", "-background"}), "#85193C");
  EXPECT_EQ(tcl({*state.mini.textbox, "cget", "-background"}), "#85193C");
  // The first window is still open and keeps the background it had before the switch.
  EXPECT_EQ(tcl({first, "cget", "-background"}), "#171717");
  EXPECT_EQ(tcl({first_textbox, "cget", "-background"}), "#171717");
  EXPECT_NE(tcl({first_textbox, "cget", "-foreground"}), "white");
}

TEST_F(ThemeSwitchTest, AfterTheMiniWindowClosedASwitchStillRecoloursAndStores) {
  start();
  mini::open_mini(state);
  ASSERT_TRUE(state.mini.window);
  // Closes the window through Tk itself, behind the back of the theme code. The switch that
  // follows must still colour the main window, store the name and print nothing.
  tcl({"destroy", *state.mini.window});
  take_lines();
  choose("Light Mode");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-background"}), "white");
  EXPECT_EQ(tcl({state.window.settings_frame, "cget", "-background"}), "#e3e3e3");
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), R"({"theme": "light"})");
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

TEST_F(ThemeSwitchTest, ASwitchLeavesTheEditorsTextTagsSelectionAndCursorAlone) {
  start();
  tcl({state.window.textbox, "insert", "1.0", "first line\nsecond line\n"});
  tcl({state.window.textbox, "tag", "add", "format_bold_1.0_1.5", "1.0", "1.5"});
  tcl({state.window.textbox, "tag", "add", "sel", "2.0", "2.6"});
  tcl({state.window.textbox, "mark", "set", "insert", "2.3"});
  // The snapshots are taken after the set-up and before the switch, so a later difference can only
  // come from the switch.
  std::string text = editor_text();
  std::string tags = tcl({state.window.textbox, "tag", "names"});
  std::string bold = tcl({state.window.textbox, "tag", "ranges", "format_bold_1.0_1.5"});
  std::string sel = tcl({state.window.textbox, "tag", "ranges", "sel"});

  choose("Watermelon Vibes");
  EXPECT_EQ(editor_text(), text);
  // Tk lists tag names from lowest to highest priority, so this also catches a switch that only
  // reorders the tags.
  EXPECT_EQ(tcl({state.window.textbox, "tag", "names"}), tags);
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1.0_1.5"}), bold);
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), sel);
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "2.3");
}

}  // namespace
