// Switching between the editor, the settings view and the notes list.
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/notes_list.h"
#include "app/views.h"
#include "gui_fixture.h"
#include "core/disk.h"
#include "core/forwarding_disk.h"
#include "themes/theme_table.h"

namespace {

/// A disk that fails listing the directory, or reading one entry's time, when told to.
struct FailingDisk : ForwardingDisk {
  bool fail_listing = false;
  std::string fail_time_of;  // a path whose modification time cannot be read

  bool list_dir(const std::string& p, std::vector<std::string>* n, core::Error* e) override {
    if (fail_listing) {
      *e = core::Error{EIO, "Simulated listing failure"};
      return false;
    }
    return real.list_dir(p, n, e);
  }
  bool modification_time(const std::string& p, std::int64_t* ns, core::Error* e) override {
    if (p == fail_time_of) {
      *e = core::Error{EIO, "Simulated stat failure"};
      return false;
    }
    return real.modification_time(p, ns, e);
  }
};

struct ViewsTest : GuiTest {
  FailingDisk failing;

  // Work left for idle time runs while this test's state still exists (the base cancels start-up's raise timer).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Returns the widgets packed in the main window, top to bottom.
  std::vector<std::string> packed() { return tk::call_list(interp, {"pack", "slaves", state.window.top}); }

  /// Returns the pack options of a widget as option -> value.
  std::map<std::string, std::string> pack_info(const std::string& widget) {
    std::vector<std::string> words = tk::call_list(interp, {"pack", "info", widget});
    std::map<std::string, std::string> info;
    for (size_t i = 0; i + 1 < words.size(); i += 2) info[words[i]] = words[i + 1];
    return info;
  }

  /// Returns the widget that shows the named view.
  std::string widget_of(const std::string& view) {
    if (view == "settings") return state.window.settings_frame;
    if (view == "notes_list") return state.window.notes_list_main_frame.outer;
    return state.window.editor_view;
  }

  /// Checks that exactly the toolbar and the named view are on show, placed as that view is placed.
  void expect_on_show(const std::string& view) {
    std::string widget = widget_of(view);
    EXPECT_EQ(packed(), (std::vector<std::string>{state.window.toolbar, widget}));
    std::map<std::string, std::string> info = pack_info(widget);
    EXPECT_EQ(info["-side"], "top");
    EXPECT_EQ(info["-fill"], "both");
    EXPECT_EQ(info["-expand"], "1");
    EXPECT_EQ(info["-pady"], view == "textbox" ? "0" : "20");
    EXPECT_EQ(info["-padx"], "0");
  }

  /// Returns the labels of the notes list's buttons, top to bottom.
  std::vector<std::string> list_labels() {
    std::vector<std::string> labels;
    for (const std::vector<std::string>& row : state.notes_search->rows_made())
      labels.push_back(tcl({row.front(), "cget", "-text"}));
    return labels;
  }
};

TEST_F(ViewsTest, StartUpShowsTheEditorWithoutASwitchLine) {
  start();
  EXPECT_EQ(state.views.current, "textbox");
  expect_on_show("textbox");
  for (const std::string& line : take_lines()) EXPECT_NE(line.rfind("Current view set to: ", 0), 0u) << line;
}

TEST_F(ViewsTest, ToolbarButtonsSwitchViewsWithOneLineEach) {
  start();
  take_lines();
  struct Step {
    std::string app::MainWindow::*button;
    const char* view;
  };
  const Step steps[] = {
      {&app::MainWindow::settings_menu_button, "settings"},  // gear
      {&app::MainWindow::menu_button, "notes_list"},         // Menu replaces the settings view directly
      {&app::MainWindow::menu_button, "textbox"},            // a second Menu returns to the editor
      {&app::MainWindow::settings_menu_button, "settings"},
      {&app::MainWindow::settings_menu_button, "textbox"},
      {&app::MainWindow::menu_button, "notes_list"},
      {&app::MainWindow::settings_menu_button, "settings"},  // gear from the list goes to settings
      {&app::MainWindow::menu_button, "notes_list"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.view);
    tcl({state.window.*step.button, "invoke"});
    EXPECT_EQ(take_lines(), (std::vector<std::string>{std::string("Current view set to: ") + step.view}));
    EXPECT_EQ(state.views.current, step.view);
    expect_on_show(step.view);
  }
}

TEST_F(ViewsTest, UnknownViewNameShowsNothingButIsStored) {
  start();
  take_lines();
  app::set_current_view(state, "elsewhere");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Current view set to: elsewhere"}));
  EXPECT_EQ(state.views.current, "elsewhere");
  EXPECT_EQ(packed(), (std::vector<std::string>{state.window.toolbar}));
  app::toggle_settings(state);  // any view but settings goes to settings
  expect_on_show("settings");
}

TEST_F(ViewsTest, EditorKeepsTextTagsAndSelectionWhileHidden) {
  start();
  tcl({state.window.textbox, "insert", "1.0", "Hello world\nSecond line"});
  tcl({state.window.textbox, "tag", "configure", "format_bold_1_0_1_5", "-font", "FONT_BOLD"});
  tcl({state.window.textbox, "tag", "add", "format_bold_1_0_1_5", "1.0", "1.5"});
  tcl({state.window.textbox, "tag", "configure", "format_underline_2_0_2_6", "-underline", 1});
  tcl({state.window.textbox, "tag", "add", "format_underline_2_0_2_6", "2.0", "2.6"});
  tcl({state.window.textbox, "tag", "add", "sel", "1.6", "1.11"});
  tcl({state.window.textbox, "mark", "set", "insert", "2.3"});

  app::toggle_settings(state);
  app::toggle_notes_list(state);
  app::toggle_notes_list(state);
  expect_on_show("textbox");

  EXPECT_EQ(editor_text(), "Hello world\nSecond line\n");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_5"}), "1.0 1.5");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_bold_1_0_1_5", "-font"}), "FONT_BOLD");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_underline_2_0_2_6"}), "2.0 2.6");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), "1.6 1.11");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "2.3");
}

TEST_F(ViewsTest, NoteAddedWhileAwayIsListedNextTime) {
  start();
  app::toggle_notes_list(state);
  app::toggle_settings(state);
  write_file("later.json", "{}");
  app::toggle_notes_list(state);
  std::vector<std::string> labels = list_labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), "later"), labels.end());
}

// A rebuild that fails prints one line, shows again the view that was on show and keeps current_view.
TEST_F(ViewsTest, FailedListingKeepsThePreviousView) {
  disk = &failing;
  write_file("a.json", "{}");
  start();
  struct Case {
    const char* name;
    const char* from;              // view on show before Menu
    bool fail_listing;             // else one entry's time cannot be read
    const char* expected_message;  // follows "Error listing notes: "
  };
  const Case cases[] = {
      {"listing, from the editor", "textbox", true, "Simulated listing failure"},
      {"listing, from settings", "settings", true, "Simulated listing failure"},
      {"one entry's time, from the editor", "textbox", false, "Simulated stat failure"},
      {"one entry's time, from settings", "settings", false, "Simulated stat failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::set_current_view(state, c.from);
    take_lines();
    failing.fail_listing = c.fail_listing;
    failing.fail_time_of = c.fail_listing ? "" : path("a.json");

    tcl({state.window.menu_button, "invoke"});
    std::vector<std::string> got = take_lines();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind(std::string("Error listing notes: ") + c.expected_message, 0), 0u) << got[0];
    EXPECT_EQ(state.views.current, c.from);
    expect_on_show(c.from);

    // Menu again retries once the disk answers.
    failing.fail_listing = false;
    failing.fail_time_of.clear();
    tcl({state.window.menu_button, "invoke"});
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"Current view set to: notes_list"}));
    expect_on_show("notes_list");
    EXPECT_EQ(list_labels().back(), "a");
  }
}

TEST_F(ViewsTest, FailedRebuildOfTheShownListKeepsItsContent) {
  disk = &failing;
  write_file("a.json", "{}");
  start();
  app::set_current_view(state, "notes_list");
  std::vector<std::string> before = list_labels();
  take_lines();
  failing.fail_listing = true;
  app::set_current_view(state, "notes_list");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Error listing notes: Simulated listing failure: '" + dir + "'"}));
  expect_on_show("notes_list");
  EXPECT_EQ(list_labels(), before);
}

TEST_F(ViewsTest, DanglingLinkFailsTheListing) {
  start();
  std::filesystem::create_symlink(path("no-such-target"), path("gone.json"));
  take_lines();
  app::toggle_notes_list(state);
  std::vector<std::string> got = take_lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "Error listing notes: No such file or directory: '" + path("gone.json") + "'");
  EXPECT_EQ(state.views.current, "textbox");
  expect_on_show("textbox");
}

}  // namespace

namespace {

// Modifier bits of a key event's state, as X11 sets them.
constexpr int CONTROL = 4;

/// One key pressed at the hidden editor: its keysym and modifiers.
struct Key {
  const char* name;
  const char* keysym;
  int modifiers;
};

// Typing, deleting, the format keys, line deletion and select all.
const Key KEYS_FOR_HIDDEN_EDITOR[] = {
    {"typing", "z", 0},           {"Return", "Return", 0},           {"BackSpace", "BackSpace", 0},
    {"Control+B", "b", CONTROL},  {"Control+I", "i", CONTROL},       {"Control+1", "1", CONTROL},
    {"Control+BackSpace", "BackSpace", CONTROL},                     {"Control+A", "a", CONTROL},
};

TEST_F(ViewsTest, TheHiddenEditorTakesNoKeysAndGetsThemBackWithItsView) {
  use_fake_time();
  start();
  tcl({"update"});
  for (const char* view : {"settings", "notes_list"}) {
    SCOPED_TRACE(view);
    tcl({state.window.textbox, "delete", "1.0", "end"});
    tcl({state.window.textbox, "insert", "1.0", "Hello world\nSecond line"});
    tcl({state.window.textbox, "tag", "add", "sel", "1.6", "1.11"});
    tcl({state.window.textbox, "mark", "set", "insert", "2.3"});
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    ASSERT_EQ(tcl({"focus"}), state.window.textbox);

    app::set_current_view(state, view);
    tcl({"update"});
    EXPECT_NE(tcl({"focus"}), state.window.textbox);
    forget_pending_save();
    take_lines();
    for (const Key& key : KEYS_FOR_HIDDEN_EDITOR) {
      SCOPED_TRACE(key.name);
      // Sent at the editor itself, a key still goes to whichever window has the focus.
      tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", key.keysym, "-state", key.modifiers});
      tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", key.keysym, "-state", key.modifiers});
      drain();
      EXPECT_EQ(editor_text(), "Hello world\nSecond line\n");
      EXPECT_TRUE(tcl({state.window.textbox, "tag", "names"}).find("format_") == std::string::npos);
      EXPECT_TRUE(take_lines().empty());
      EXPECT_FALSE(state.session->save_armed());
    }

    app::set_current_view(state, "textbox");
    tcl({"update"});
    EXPECT_EQ(tcl({"focus"}), state.window.textbox);
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), "1.6 1.11");
    EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "2.3");
    // And keys reach it again, at the cursor it had.
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "z"});
    EXPECT_EQ(editor_text(), "Hello world\nSeczond line\n");
    take_lines();
  }
}

// Whichever view is on show, the toolbar is at least 25 pixels high and its buttons fit in it.
TEST_F(ViewsTest, TheToolbarIsAtLeast25PixelsHigh) {
  start();
  std::vector<std::string> children = tk::call_list(interp, {"winfo", "children", state.window.toolbar});
  for (const char* view : {"textbox", "settings", "notes_list"}) {
    SCOPED_TRACE(view);
    app::set_current_view(state, view);
    tcl({"update"});
    ASSERT_EQ(tcl({"winfo", "ismapped", state.window.toolbar}), "1");
    int height = std::stoi(tcl({"winfo", "height", state.window.toolbar}));
    EXPECT_GE(height, 25);
    for (const std::string& child : children) {
      EXPECT_LE(std::stoi(tcl({"winfo", "reqheight", child})), height) << child;
      EXPECT_EQ(tcl({"winfo", "ismapped", child}), "1") << child;
    }
    // The view starts where the toolbar ends.
    EXPECT_EQ(std::stoi(tcl({"winfo", "y", widget_of(view)})), height + (std::string(view) == "textbox" ? 0 : 20));
  }
  EXPECT_EQ(tk::call_list(interp, {"winfo", "children", state.window.toolbar}).size(), 9u);
}

struct EditorScrollBarTest : ViewsTest {
  /// Returns true when the editor's bar is packed and on screen.
  bool bar_shown() {
    return tcl({"winfo", "manager", state.window.editor_scrollbar}) == "pack" &&
           tcl({"winfo", "ismapped", state.window.editor_scrollbar}) == "1";
  }
  /// Returns true when the whole text is in view.
  bool text_fits() {
    std::vector<std::string> view = tk::call_list(interp, {state.window.textbox, "yview"});
    return view == std::vector<std::string>{"0.0", "1.0"};
  }
  /// Lets Tk lay out and draw everything, then checks the bar is shown exactly while the text overflows.
  void settle_and_check() {
    tcl({"update"});
    bool shown = bar_shown();
    EXPECT_EQ(shown, !text_fits());
    tcl({"update"});
    EXPECT_EQ(bar_shown(), shown) << "the bar changed with nothing else changing";
  }
};

TEST_F(EditorScrollBarTest, ShowsFromTheFirstLinePastTheBottomUntilTheTextFitsAgain) {
  start();
  tcl({"update"});
  EXPECT_FALSE(bar_shown());
  EXPECT_EQ(tcl({"winfo", "class", state.window.editor_scrollbar}), "Scrollbar");
  EXPECT_EQ(tcl({"winfo", "parent", state.window.editor_scrollbar}), state.window.top);
  int lines = 0;
  while (!bar_shown() && lines < 200) {
    SCOPED_TRACE(lines);
    EXPECT_TRUE(text_fits());  // every line so far fitted
    tcl({state.window.textbox, "insert", "end-1c", "line " + std::to_string(++lines) + "\n"});
    settle_and_check();
  }
  ASSERT_TRUE(bar_shown());
  EXPECT_GT(lines, 5);
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", state.window.editor_view}),
            (std::vector<std::string>{state.window.editor_scrollbar, state.window.textbox}));
  std::string info = tcl({"pack", "info", state.window.editor_scrollbar});
  EXPECT_NE(info.find("-side right"), std::string::npos) << info;
  EXPECT_NE(info.find("-fill y"), std::string::npos) << info;
  int width = std::stoi(tcl({"winfo", "width", state.window.editor_scrollbar}));
  EXPECT_GE(width, 8);
  EXPECT_LE(width, 10);

  // The wheel scrolls the text as before.
  tcl({"event", "generate", state.window.textbox, "<Button-5>", "-x", 20, "-y", 20});
  tcl({"update"});
  EXPECT_NE(tk::call_list(interp, {state.window.textbox, "yview"})[0], "0.0");

  // One line fewer fits again: the bar goes.
  tcl({state.window.textbox, "delete", "end-1c linestart -1 lines", "end-1c"});
  settle_and_check();
  EXPECT_FALSE(bar_shown());
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", state.window.editor_view}),
            (std::vector<std::string>{state.window.textbox}));
}

// One long paragraph grows word by word: the bar narrows the text and so rewraps it, and still never
// comes and goes by itself.
TEST_F(EditorScrollBarTest, AWrappingParagraphDoesNotMakeTheBarFlap) {
  start();
  tcl({"update"});
  for (int word = 0; word < 400 && !bar_shown(); ++word) {
    tcl({state.window.textbox, "insert", "end-1c", "wrap" + std::to_string(word % 10) + " "});
    settle_and_check();
  }
  ASSERT_TRUE(bar_shown());
  for (int word = 0; word < 60 && bar_shown(); ++word) {
    tcl({state.window.textbox, "delete", "end-1c -6 chars", "end-1c"});
    settle_and_check();
  }
  EXPECT_FALSE(bar_shown());
}

// A text changed while another view is on show is judged again when the editor comes back.
TEST_F(EditorScrollBarTest, TextChangedWhileHiddenIsJudgedOnReturn) {
  start();
  tcl({"update"});
  std::string long_note;
  for (int i = 0; i < 100; ++i) long_note += "line\n";
  app::set_current_view(state, "settings");
  tcl({"update"});
  tcl({state.window.textbox, "insert", "1.0", long_note});
  app::set_current_view(state, "textbox");
  settle_and_check();
  EXPECT_TRUE(bar_shown());

  app::set_current_view(state, "notes_list");
  tcl({"update"});
  tcl({state.window.textbox, "delete", "1.0", "end"});
  app::set_current_view(state, "textbox");
  settle_and_check();
  EXPECT_FALSE(bar_shown());
}

}  // namespace

namespace {

// The views by keyboard: Control+O and Control+comma from any view, the same key again or Escape back to
// the editor, each switch one line as the buttons print. Keys go to whichever window has the focus.
TEST_F(ViewsTest, ViewsByKeyboardFromEveryView) {
  start();
  tcl({state.window.textbox, "delete", "1.0", "end"});
  tcl({state.window.textbox, "insert", "1.0", "Hello"});
  tcl({"focus", "-force", state.window.textbox});
  tcl({"update"});
  take_lines();
  struct Step {
    const char* key;
    const char* keysym;
    int modifiers;
    const char* view;
  };
  const Step steps[] = {
      {"Control+O", "o", CONTROL, "notes_list"}, {"Control+O again", "o", CONTROL, "textbox"},
      {"Control+comma", "comma", CONTROL, "settings"}, {"Escape", "Escape", 0, "textbox"},
      {"Control+comma", "comma", CONTROL, "settings"}, {"Control+O", "o", CONTROL, "notes_list"},
      {"Control+comma", "comma", CONTROL, "settings"}, {"Control+comma again", "comma", CONTROL, "textbox"},
      {"Control+O, Caps Lock on", "O", CONTROL, "notes_list"}, {"Escape", "Escape", 0, "textbox"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    std::string focus = tcl({"focus"});
    ASSERT_FALSE(focus.empty());
    tcl({"event", "generate", focus, "<KeyPress>", "-keysym", step.keysym, "-state", step.modifiers});
    tcl({"event", "generate", focus, "<KeyRelease>", "-keysym", step.keysym, "-state", step.modifiers});
    drain();
    tcl({"update"});
    EXPECT_EQ(state.views.current, step.view);
    expect_on_show(step.view);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{std::string("Current view set to: ") + step.view}));
  }
  // Control+O in the editor opened no line, and Escape in the editor changes no view.
  EXPECT_EQ(editor_text(), "Hello\n");
  tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "Escape"});
  drain();
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_TRUE(take_lines().empty());
}

// Each toolbar button shows its name and key from the table after the pointer rests 600 ms on it, in the
// theme's colours; leaving, or a click, takes it away.
TEST_F(ViewsTest, ToolbarTooltipsNameEachButtonAndItsKey) {
  use_fake_time();
  start();
  tcl({"update"});
  struct Case {
    std::string app::MainWindow::*button;
    const char* text;
  };
  const Case cases[] = {
      {&app::MainWindow::bold_button, "Bold (Ctrl+B)"},
      {&app::MainWindow::strickethrough_button, "Strike-through (Ctrl+Shift+X)"},
      {&app::MainWindow::heading2_button, "Heading 2 (Ctrl+2)"},
      {&app::MainWindow::menu_button, "Notes list (Ctrl+O)"},
      {&app::MainWindow::settings_menu_button, "Settings (Ctrl+,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string& button = state.window.*c.button;
    EXPECT_EQ(state.tooltips->name_of(button), c.text);
    tcl({"event", "generate", button, "<Enter>"});
    fake_timers.advance(599);
    EXPECT_FALSE(state.tooltips->shown_for());
    fake_timers.advance(1);
    ASSERT_TRUE(state.tooltips->shown_for());
    EXPECT_EQ(*state.tooltips->shown_for(), button);
    tcl({"update"});
    EXPECT_EQ(tcl({"wm", "state", ".pw_tooltip"}), "normal");
    EXPECT_EQ(tcl({".pw_tooltip.text", "cget", "-text"}), c.text);
    tcl({"event", "generate", button, "<Leave>"});
    EXPECT_FALSE(state.tooltips->shown_for());
    EXPECT_EQ(tcl({"wm", "state", ".pw_tooltip"}), "withdrawn");
  }
  // A click before the delay: no tooltip.
  tcl({"event", "generate", state.window.bold_button, "<Enter>"});
  tcl({"event", "generate", state.window.bold_button, "<ButtonPress-1>"});
  fake_timers.advance(1000);
  EXPECT_FALSE(state.tooltips->shown_for());
  // In the theme's colours, after a switch too.
  for (const char* theme : {"color_change_dark", "color_change_Pennywren"}) {
    SCOPED_TRACE(theme);
    tcl({theme});
    tcl({"event", "generate", state.window.bold_button, "<Enter>"});
    fake_timers.advance(600);
    const themes::Theme* shown = themes::find_theme(state.theme_name);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(tcl({".pw_tooltip.text", "cget", "-background"}), shown->palette.tooltip_bg);
    EXPECT_EQ(tcl({".pw_tooltip.text", "cget", "-foreground"}), shown->palette.tooltip_fg);
    tcl({"event", "generate", state.window.bold_button, "<Leave>"});
  }
  take_lines();
}

}  // namespace
