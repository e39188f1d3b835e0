// The mini window: a floating, always-on-top scratch window that keeps nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"

namespace {

struct MiniWindowTest : GuiTest {
  // Saves and start-up's raise run on the fake clock: a test moves it past the save's delay at once.
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }
  // Work left for idle time runs while this test's state still exists (the base cancels start-up's raise timer).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Presses Control+S (no release) with the keyboard focus in `widget`.
  void press_control_s(const std::string& widget) {
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, "<Control-s>"});
  }

  /// Types one key (press and release) into `widget`, which takes the focus.
  void type_key(const std::string& widget, const char* keysym) {
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym});
    tcl({"event", "generate", widget, "<KeyRelease>", "-keysym", keysym});
  }

  /// Returns the top-level windows other than the main window.
  std::vector<std::string> mini_windows() {
    std::vector<std::string> found;
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.top}))
      if (tcl({"winfo", "toplevel", child}) == child) found.push_back(child);
    return found;
  }
};

TEST_F(MiniWindowTest, ControlSOpensAFixedAlwaysOnTopWindow) {
  start();
  EXPECT_FALSE(state.mini.window);
  EXPECT_FALSE(state.mini.textbox);
  take_lines();
  press_control_s(state.window.textbox);
  ASSERT_TRUE(state.mini.window);
  ASSERT_TRUE(state.mini.textbox);
  const std::string window = *state.mini.window;
  const std::string textbox = *state.mini.textbox;
  tcl({"update"});

  EXPECT_EQ(mini_windows(), (std::vector<std::string>{window}));
  EXPECT_EQ(tcl({"winfo", "parent", window}), state.window.top);  // closes with the main window
  EXPECT_EQ(tcl({"wm", "title", window}), "Mini Wren");
  EXPECT_EQ(tcl({"wm", "geometry", window}).substr(0, 8), "200x200+");
  EXPECT_EQ(tcl({"winfo", "width", window}), "200");
  EXPECT_EQ(tcl({"winfo", "height", window}), "200");
  EXPECT_EQ(tcl({"wm", "resizable", window}), "0 0");
  EXPECT_EQ(tcl({"wm", "attributes", window, "-topmost"}), "1");

  EXPECT_EQ(tcl({"winfo", "parent", textbox}), window);
  EXPECT_EQ(tcl({"winfo", "class", textbox}), "Text");
  EXPECT_EQ(tcl({textbox, "cget", "-wrap"}), "word");
  EXPECT_EQ(tcl({textbox, "cget", "-background"}), "#171717");
  // Selected text shows inverted, with the focus elsewhere too.
  const std::string text_color = tcl({textbox, "cget", "-foreground"});
  EXPECT_EQ(tcl({textbox, "cget", "-selectbackground"}), text_color);
  EXPECT_EQ(tcl({textbox, "cget", "-inactiveselectbackground"}), text_color);
  EXPECT_EQ(tcl({textbox, "cget", "-selectforeground"}), "#171717");
  EXPECT_EQ(tcl({textbox, "get", "1.0", "end"}), "\n");
  EXPECT_EQ(tcl({"pack", "slaves", window}), textbox);
  std::string info = tcl({"pack", "info", textbox});
  EXPECT_NE(info.find("-expand 1"), std::string::npos) << info;
  EXPECT_NE(info.find("-fill both"), std::string::npos) << info;
  EXPECT_EQ(tcl({"bind", textbox}), "");  // no bindings of the program's own
  advance(400);  // past any save's delay
  EXPECT_TRUE(take_lines().empty());  // the key itself saves nothing and prints nothing
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
}

TEST_F(MiniWindowTest, EachPressOpensANewWindowThatBecomesCurrent) {
  start();
  press_control_s(state.window.textbox);
  ASSERT_TRUE(state.mini.window);
  std::string first = *state.mini.window;
  press_control_s(state.window.textbox);
  ASSERT_TRUE(state.mini.window);
  std::string second = *state.mini.window;
  EXPECT_NE(first, second);
  EXPECT_EQ(mini_windows(), (std::vector<std::string>{first, second}));
  EXPECT_EQ(*state.mini.textbox, tcl({"pack", "slaves", second}));
}

// The binding is on the main window, which a mini window's widgets do not carry in their bind tags.
TEST_F(MiniWindowTest, ControlSInsideAMiniWindowOpensNothing) {
  start();
  mini::open_mini(state);
  std::string window = *state.mini.window;
  std::string textbox = *state.mini.textbox;
  tcl({"update"});
  for (const std::string& target : {textbox, window}) {
    SCOPED_TRACE(target);
    press_control_s(target);
    EXPECT_EQ(mini_windows(), (std::vector<std::string>{window}));
    EXPECT_EQ(*state.mini.window, window);
  }
  // The same key in the main window still opens one.
  press_control_s(state.window.textbox);
  EXPECT_EQ(mini_windows().size(), 2u);
}

TEST_F(MiniWindowTest, TextTypedInAMiniWindowIsNeverSaved) {
  write_file(core::NOTE_FILE_NAME, "{\n  \"content\": \"kept\\n\",\n  \"formatting\": []\n}");
  start();
  std::string before = read_file(core::NOTE_FILE_NAME);
  mini::open_mini(state);
  std::string textbox = *state.mini.textbox;
  tcl({"update"});
  take_lines();
  for (const char* key : {"z", "q", "x"}) type_key(textbox, key);
  EXPECT_EQ(tcl({textbox, "get", "1.0", "end"}), "zqx\n");  // the keys did arrive
  advance(400);  // past any save's delay
  EXPECT_TRUE(take_lines().empty());
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), before);
  EXPECT_EQ(editor_text(), "kept\n");

  // Closing it discards the text: the next one starts empty.
  tcl({"destroy", *state.mini.window});
  mini::open_mini(state);
  EXPECT_EQ(tcl({*state.mini.textbox, "get", "1.0", "end"}), "\n");
}

TEST_F(MiniWindowTest, ClosingTheCurrentWindowLeavesNoCurrentOne) {
  start();
  mini::open_mini(state);
  std::string first = *state.mini.window;
  mini::open_mini(state);
  std::string second = *state.mini.window;
  std::string second_textbox = *state.mini.textbox;

  tcl({"destroy", first});  // an earlier window: the current one stays
  ASSERT_TRUE(state.mini.window);
  EXPECT_EQ(*state.mini.window, second);
  EXPECT_EQ(*state.mini.textbox, second_textbox);

  tcl({"destroy", second});
  EXPECT_FALSE(state.mini.window);
  EXPECT_FALSE(state.mini.textbox);

  mini::open_mini(state);  // and a new one can be opened afterwards
  ASSERT_TRUE(state.mini.window);
  EXPECT_EQ(tcl({"winfo", "exists", *state.mini.window}), "1");
}

TEST_F(MiniWindowTest, MiniWindowsCloseWithTheMainWindow) {
  start();
  mini::open_mini(state);
  mini::open_mini(state);
  advance(150);  // start-up's raise has run, and the windows are on screen
  tcl({"destroy", state.window.top});
  EXPECT_FALSE(state.mini.window);
  EXPECT_FALSE(state.mini.textbox);
}

// Like the main editor, a mini window shows a slim bar only while its text is longer than the window.
TEST_F(MiniWindowTest, AMiniWindowShowsAScrollBarOnlyWhileItsTextOverflows) {
  start();
  mini::open_mini(state);
  std::string window = *state.mini.window;
  std::string textbox = *state.mini.textbox;
  std::string bar = window + ".scrollbar";
  tcl({"update"});
  auto shown = [&] { return tcl({"winfo", "manager", bar}) == "pack" && tcl({"winfo", "ismapped", bar}) == "1"; };
  auto fits = [&] { return tk::call_list(interp, {textbox, "yview"}) == std::vector<std::string>{"0.0", "1.0"}; };
  EXPECT_FALSE(shown());
  int lines = 0;
  while (!shown() && lines < 100) {
    EXPECT_TRUE(fits());
    tcl({textbox, "insert", "end-1c", "line\n"});
    ++lines;
    tcl({"update"});
  }
  ASSERT_TRUE(shown());
  EXPECT_FALSE(fits());
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", window}), (std::vector<std::string>{bar, textbox}));
  EXPECT_EQ(tcl({"winfo", "width", window}), "200");  // the window keeps its size; the text gives way
  EXPECT_LE(std::stoi(tcl({"winfo", "width", bar})), 10);

  tcl({textbox, "delete", "1.0", "end"});
  tcl({"update"});
  EXPECT_FALSE(shown());
  EXPECT_EQ(tcl({"pack", "slaves", window}), textbox);
}

}  // namespace
