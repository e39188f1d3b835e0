// Every control by keyboard: F6 into the toolbar and along it, the settings view's buttons, and the focus
// ring, which shows where the keyboard put the focus and only then.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/key_bindings.h"
#include "app/toolbar.h"
#include "app/toolbar_widths.h"
#include "app/views.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "state/commands.h"
#include "themes/settings_keys.h"
#include "themes/theme_table.h"
#include "widgets/tooltip.h"

namespace {

// Modifier bits of a key event's state, as X11 sets them.
constexpr int SHIFT = 1;
constexpr int CONTROL = 4;

struct KeyboardFocusTest : GuiTest {
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Starts with the editor on show, mapped and holding the focus.
  void start_in_editor() {
    start();
    wait_mapped(state.window.textbox);
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    take_lines();
  }


  /// Presses and releases mouse button 1 on `widget`, as a click does (a button is then invoked by the caller).
  void click(const std::string& widget) {
    tcl({"event", "generate", widget, "<ButtonPress-1>", "-x", 2, "-y", 2});
    tcl({"event", "generate", widget, "<ButtonRelease-1>", "-x", 2, "-y", 2});
    drain();
  }

  /// Returns the widget the ring is drawn around as Tk shows it: "" when its sides are not all placed over
  /// one widget and mapped.
  std::string ring_drawn_around() {
    tcl({"update"});
    std::string around;
    for (const std::string& side : state.focus_ring->sides()) {
      if (side.empty() || tcl({"winfo", "exists", side}) != "1") return "";
      std::vector<std::string> info = tk::call_list(interp, {"place", "info", side});
      auto in = std::find(info.begin(), info.end(), "-in");
      if (in == info.end() || in + 1 == info.end()) return "";
      if (!around.empty() && around != *(in + 1)) return "";
      around = *(in + 1);
      if (tcl({"winfo", "ismapped", side}) != "1") return "";
    }
    EXPECT_EQ(state.focus_ring->around(), around);
    return around;
  }

  /// Returns the ranges of the editor's text formatted as `kind`, joined.
  std::string formatted_as(const std::string& kind) {
    std::string ranges;
    for (const std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names"}))
      if (tag.rfind("format_" + kind + "_", 0) == 0) ranges += tcl({state.window.textbox, "tag", "ranges", tag});
    return ranges;
  }

  /// Returns the widgets' places and sizes as laid out.
  std::vector<std::string> geometry_of(const std::vector<std::string>& widgets) {
    tcl({"update"});
    std::vector<std::string> found;
    for (const std::string& widget : widgets) found.push_back(widget + " " + tcl({"winfo", "geometry", widget}));
    return found;
  }
};

TEST_F(KeyboardFocusTest, EveryKeyOfTheTableIsBoundWhereItsRowSays) {
  start();
  for (const app::Action& action : app::actions()) {
    for (const app::Key& key : app::keys_of(action)) {
      std::string tag = app::bind_tag_of(state, key.place);
      for (const std::string& pattern : app::key_patterns(key)) {
        SCOPED_TRACE(std::string(action.name) + " " + pattern + " on " + tag);
        EXPECT_EQ(tcl({"bind", tag, pattern}), app::key_script(action, key));
      }
    }
  }
  // Each tag is on the widgets its keys are for.
  auto has_tag = [this](const std::string& widget, const char* tag) {
    std::vector<std::string> tags = tk::call_list(interp, {"bindtags", widget});
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  };
  for (const std::string& button : app::toolbar_buttons_on_screen(state))
    EXPECT_TRUE(has_tag(button, app::TOOLBAR_KEYS_TAG)) << button;
  for (const std::string& button : themes::settings_buttons(state))
    EXPECT_TRUE(has_tag(button, app::VIEW_KEYS_TAG)) << button;
}

// F6 goes to Menu; Right and Tab go along the buttons in their places on screen, left to right, and round
// to the first; Left and Shift+Tab go back; Escape and F6 return to the editor. The ring follows.
TEST_F(KeyboardFocusTest, TheToolbarByKeyboardInItsOrderOnScreen) {
  start_in_editor();
  std::vector<std::string> on_screen = tk::call_list(interp, {"winfo", "children", state.window.toolbar});
  std::sort(on_screen.begin(), on_screen.end(), [this](const std::string& a, const std::string& b) {
    return std::stoi(tcl({"winfo", "rootx", a})) < std::stoi(tcl({"winfo", "rootx", b}));
  });
  ASSERT_EQ(on_screen.size(), 9u);
  EXPECT_EQ(on_screen.front(), state.window.menu_button);
  EXPECT_EQ(on_screen.back(), state.window.strickethrough_button);
  EXPECT_EQ(app::toolbar_buttons_on_screen(state), on_screen);

  struct Step {
    const char* key;
    const char* keysym;
    int modifiers;
    int at;  // index in `on_screen` of the button with the focus after the key, -1 for the editor
  };
  const Step steps[] = {
      {"F6", "F6", 0, 0},           {"Right", "Right", 0, 1},        {"Tab", "Tab", 0, 2},
      {"Right", "Right", 0, 3},     {"Left", "Left", 0, 2},          {"Shift+Tab", "ISO_Left_Tab", SHIFT, 1},
      {"Shift+Tab (as Tab)", "Tab", SHIFT, 0}, {"Left round", "Left", 0, 8}, {"Right round", "Right", 0, 0},
      {"Escape", "Escape", 0, -1},  {"F6 again", "F6", 0, 0},        {"F6 back", "F6", 0, -1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    press_key(step.keysym, step.modifiers);
    if (step.at < 0) {
      EXPECT_EQ(focus(), state.window.textbox);
      EXPECT_EQ(ring_drawn_around(), "");
    } else {
      EXPECT_EQ(focus(), on_screen[static_cast<std::size_t>(step.at)]);
      EXPECT_EQ(ring_drawn_around(), on_screen[static_cast<std::size_t>(step.at)]);
    }
  }
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_TRUE(take_lines().empty());
}

// A button reached by a key shows its tooltip after the same delay as under the pointer; the tooltip goes
// with the next key, and with the focus back in the editor.
TEST_F(KeyboardFocusTest, AButtonReachedByKeyShowsItsTooltip) {
  use_fake_time();
  start_in_editor();
  std::vector<std::string> buttons = app::toolbar_buttons_on_screen(state);
  struct Step {
    const char* keysym;
    int at;  // the button whose tooltip shows after the delay, -1 for none
  };
  const Step steps[] = {{"F6", 0}, {"Right", 1}, {"Tab", 2}, {"Left", 1}, {"Escape", -1}, {"F6", 0}, {"F6", -1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keysym);
    press_key(step.keysym);
    EXPECT_FALSE(state.tooltips->shown_for().has_value()) << "before the delay";
    fake_timers.advance(widgets::TOOLTIP_DELAY_MS);
    drain();
    if (step.at < 0) {
      EXPECT_FALSE(state.tooltips->shown_for().has_value());
    } else {
      EXPECT_EQ(state.tooltips->shown_for().value_or(""), buttons[static_cast<std::size_t>(step.at)]);
      EXPECT_EQ(tcl({"wm", "state", ".pw_tooltip"}), "normal");
    }
  }
  // The focus taken elsewhere without a key (a click in another window, another program) takes it too.
  press_key("F6");
  fake_timers.advance(widgets::TOOLTIP_DELAY_MS);
  drain();
  ASSERT_EQ(state.tooltips->shown_for().value_or(""), buttons.front());
  tcl({"focus", "-force", state.window.textbox});
  drain();
  fake_timers.advance(widgets::TOOLTIP_DELAY_MS);
  drain();
  EXPECT_FALSE(state.tooltips->shown_for().has_value());
  EXPECT_EQ(tcl({"wm", "state", ".pw_tooltip"}), "withdrawn");
}

// A format button pressed from the keyboard acts on the editor's selection, which leaving the editor kept;
// Escape gives the editor back its focus with the selection and the cursor as they were.
TEST_F(KeyboardFocusTest, AFormatButtonPressedByKeyActsOnTheKeptSelection) {
  start_in_editor();
  tcl({state.window.textbox, "insert", "1.0", "Hello world"});
  tcl({state.window.textbox, "tag", "add", "sel", "1.6", "1.11"});
  tcl({state.window.textbox, "mark", "set", "insert", "1.11"});
  press_key("F6");
  press_key("Right");
  press_key("Right");
  ASSERT_EQ(focus(), state.window.bold_button);
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), "1.6 1.11");
  press_key("Return");
  EXPECT_EQ(formatted_as("bold"), "1.6 1.11");
  press_key("Right");
  ASSERT_EQ(focus(), state.window.italic_button);
  press_key("space");
  EXPECT_EQ(formatted_as("italic"), "1.6 1.11");
  EXPECT_EQ(focus(), state.window.italic_button);
  EXPECT_EQ(ring_drawn_around(), state.window.italic_button);
  press_key("Escape");
  EXPECT_EQ(focus(), state.window.textbox);
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), "1.6 1.11");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "1.11");
  // The format was saved as a change.
  EXPECT_TRUE(state.session->save_armed());
}

// Menu and the gear pressed from the toolbar show their views, the focus in them.
TEST_F(KeyboardFocusTest, TheViewButtonsPressedByKey) {
  start_in_editor();
  press_key("F6");
  press_key("Return");
  EXPECT_EQ(state.views.current, "notes_list");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Current view set to: notes_list"}));
  press_key("Escape");
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_EQ(focus(), state.window.textbox);
  press_key("F6");
  press_key("Right");
  press_key("space");
  EXPECT_EQ(state.views.current, "settings");
  const std::string& current = state.window.theme_button_widgets.at(0);  // the default theme's
  EXPECT_EQ(focus(), current);
  EXPECT_EQ(ring_drawn_around(), current);
  take_lines();
}

// In the settings view the focus starts on the theme on show; the arrows and Tab go through the ten theme
// buttons and "Themes Information", round at either end; Return or space applies a theme and stores it.
TEST_F(KeyboardFocusTest, TheSettingsViewByKeyboard) {
  start_in_editor();
  tcl({"color_change_dark"});
  const std::vector<std::string>& themes_shown = state.window.theme_button_widgets;
  ASSERT_EQ(themes_shown.size(), themes::THEMES.size());
  std::size_t dark = 0;
  while (themes::THEMES[dark].stored_name != "dark") ++dark;
  press_key("comma", CONTROL);
  ASSERT_EQ(state.views.current, "settings");
  EXPECT_EQ(focus(), themes_shown[dark]);
  EXPECT_EQ(ring_drawn_around(), themes_shown[dark]);

  std::vector<std::string> order = themes::settings_buttons(state);
  ASSERT_EQ(order.size(), 11u);
  EXPECT_EQ(order.back(), state.window.website_button);
  struct Step {
    const char* keysym;
    int modifiers;
    int move;  // places along `order`
  };
  const Step steps[] = {{"Down", 0, 1},  {"Right", 0, 1}, {"Tab", 0, 1},           {"Up", 0, -1},
                        {"Left", 0, -1}, {"ISO_Left_Tab", SHIFT, -1}, {"Tab", SHIFT, -1}};
  long at = static_cast<long>(dark);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keysym);
    press_key(step.keysym, step.modifiers);
    at = (at + step.move + 11) % 11;
    EXPECT_EQ(focus(), order[static_cast<std::size_t>(at)]);
    EXPECT_EQ(ring_drawn_around(), order[static_cast<std::size_t>(at)]);
  }
  // Round at either end.
  tcl({"focus", order.back()});
  press_key("Down");
  EXPECT_EQ(focus(), order.front());
  press_key("Up");
  EXPECT_EQ(focus(), order.back());

  // Return and space apply the theme with the focus, which is then stored.
  struct Apply {
    const char* keysym;
    std::size_t theme;
  };
  for (const Apply& apply : {Apply{"Return", 2}, Apply{"space", 4}}) {
    SCOPED_TRACE(apply.keysym);
    tcl({"focus", themes_shown[apply.theme]});
    press_key(apply.keysym);
    EXPECT_EQ(state.theme_name, themes::THEMES[apply.theme].stored_name);
    EXPECT_NE(read_file(core::SETTINGS_FILE_NAME).find("\"" + std::string(themes::THEMES[apply.theme].stored_name) + "\""),
              std::string::npos);
    EXPECT_EQ(state.views.current, "settings");
    EXPECT_EQ(focus(), themes_shown[apply.theme]);
  }
  // Escape and Control+comma still return to the editor.
  press_key("Escape");
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_EQ(focus(), state.window.textbox);
  press_key("comma", CONTROL);
  EXPECT_EQ(focus(), themes_shown[4]);
  press_key("comma", CONTROL);
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_EQ(ring_drawn_around(), "");
  take_lines();
}

// A click gives no ring: the gear clicked shows the settings view with the focus on the theme on show and
// no ring around it; a key then draws it, and a mouse button pressed anywhere takes it away.
TEST_F(KeyboardFocusTest, TheRingShowsAfterAKeyAndNotAfterAClick) {
  start_in_editor();
  press_key("F6");
  ASSERT_EQ(ring_drawn_around(), state.window.menu_button);
  click(state.window.textbox);
  EXPECT_EQ(ring_drawn_around(), "");
  EXPECT_EQ(state.focus_ring->around(), "");

  tcl({"focus", "-force", state.window.textbox});
  click(state.window.settings_menu_button);
  tcl({state.window.settings_menu_button, "invoke"});
  tcl({"update"});
  ASSERT_EQ(state.views.current, "settings");
  EXPECT_EQ(focus(), state.window.theme_button_widgets.at(0));
  EXPECT_EQ(ring_drawn_around(), "");
  press_key("Down");
  EXPECT_EQ(ring_drawn_around(), state.window.theme_button_widgets.at(1));
  // A press of the wheel's button, over any widget, is the pointer too.
  tcl({"event", "generate", state.window.settings_frame, "<ButtonPress-4>"});
  EXPECT_EQ(ring_drawn_around(), "");
  EXPECT_EQ(focus(), state.window.theme_button_widgets.at(1));

  // Opened by a key, the view shows where the focus is; opened by a click, it does not.
  press_key("Escape");
  press_key("comma", CONTROL);
  EXPECT_EQ(ring_drawn_around(), state.window.theme_button_widgets.at(0));
  press_key("Escape");
  click(state.window.menu_button);
  tcl({state.window.menu_button, "invoke"});
  tcl({"update"});
  ASSERT_EQ(state.views.current, "notes_list");
  EXPECT_EQ(ring_drawn_around(), "");
  take_lines();
}

// The ring takes no room: no widget of the window moves or changes its size while it is drawn around each
// toolbar button, and the buttons keep the widths asked for.
TEST_F(KeyboardFocusTest, TheRingMovesNoWidget) {
  start_in_editor();
  std::vector<std::string> widgets = tk::call_list(interp, {"winfo", "children", state.window.toolbar});
  for (const std::string& other : {state.window.toolbar, state.window.editor_view, state.window.textbox})
    widgets.push_back(other);
  std::vector<std::string> before = geometry_of(widgets);
  std::string top_before = tcl({"winfo", "geometry", state.window.top});
  press_key("F6");
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(focus());
    ASSERT_NE(ring_drawn_around(), "");
    EXPECT_EQ(geometry_of(widgets), before);
    EXPECT_EQ(tcl({"winfo", "geometry", state.window.top}), top_before);
    expect_toolbar_buttons_as_wide_as_asked(*this, 1);
    press_key("Right");
  }
  // The sides lie inside the widget they go around.
  press_key("F6");
  press_key("F6");
  const std::string& menu = state.window.menu_button;
  int left = std::stoi(tcl({"winfo", "rootx", menu}));
  int top = std::stoi(tcl({"winfo", "rooty", menu}));
  int right = left + std::stoi(tcl({"winfo", "width", menu}));
  int bottom = top + std::stoi(tcl({"winfo", "height", menu}));
  for (const std::string& side : state.focus_ring->sides()) {
    SCOPED_TRACE(side);
    int x = std::stoi(tcl({"winfo", "rootx", side}));
    int y = std::stoi(tcl({"winfo", "rooty", side}));
    EXPECT_GE(x, left);
    EXPECT_GE(y, top);
    EXPECT_LE(x + std::stoi(tcl({"winfo", "width", side})), right);
    EXPECT_LE(y + std::stoi(tcl({"winfo", "height", side})), bottom);
    EXPECT_EQ(std::min(std::stoi(tcl({"winfo", "width", side})), std::stoi(tcl({"winfo", "height", side}))),
              widgets::FOCUS_RING_WIDTH);
  }
  take_lines();
}

// Each theme draws the ring in its own focus ring colour, the ring on show included.
TEST_F(KeyboardFocusTest, TheRingIsInTheThemesColour) {
  start_in_editor();
  press_key("F6");
  auto rgb = [this](const std::string& color) { return tcl({"winfo", "rgb", state.window.top, color}); };
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(theme.label);
    tcl({std::string(theme.switch_name)});
    ASSERT_EQ(ring_drawn_around(), state.window.menu_button);
    for (const std::string& side : state.focus_ring->sides())
      EXPECT_EQ(rgb(tcl({side, "cget", "-background"})), rgb(std::string(theme.palette.focus_ring))) << side;
  }
  take_lines();
}

}  // namespace
