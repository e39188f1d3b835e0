// The editing keys: format keys that do what the toolbar buttons do, select
// all in every editor, and Control+BackSpace deleting exactly one line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"
#include "widgets/editor.h"

namespace {

// Modifier bits of a key event's state, as X11 sets them.
constexpr int SHIFT = 1;
constexpr int LOCK = 2;
constexpr int CONTROL = 4;
constexpr int COMMAND = 8;  // Mod1: Alt, which Tk calls Command

constexpr const char* NOTE = "Hello world\nSecond line\n";

/// What one action left behind in the main editor.
struct Outcome {
  std::string text;
  std::string tags;  // every format tag that covers text, and its ranges
  std::vector<std::string> lines;
  std::string cursor;

  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "text=" << testing::PrintToString(o.text) << " tags=" << o.tags
       << " lines=" << testing::PrintToString(o.lines) << " cursor=" << o.cursor;
}

struct EditingKeysTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }
  // Work left for idle time runs while this test's state still exists (start-up's raise timer is on the
  // fake clock, and the base cancels it).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Starts the program and gives the main editor the keyboard focus.
  void start_focused() {
    start();
    tcl({"update"});
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
  }

  /// Presses a key (no release) in `widget`; Tk sends it on to the window with the focus.
  void press(const std::string& widget, const char* keysym, int modifiers) {
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
  }

  /// Releases a key in `widget`.
  void release(const std::string& widget, const char* keysym, int modifiers) {
    tcl({"event", "generate", widget, "<KeyRelease>", "-keysym", keysym, "-state", modifiers});
  }

  /// Puts the note in the editor with nothing formatted, the cursor at 2.3 and, if `selected`, "Hello" selected.
  void reset_editor(bool selected) {
    widgets::editor_replace_text(state.editor, NOTE, "format_");
    tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
    if (selected) tcl({state.window.textbox, "tag", "add", "sel", "1.0", "1.5"});
    tcl({state.window.textbox, "mark", "set", "insert", "2.3"});
    drain();
    forget_pending_save();
    take_lines();
  }

  /// Returns the main editor's state after `action`.
  template <typename Action>
  Outcome outcome_of(bool selected, Action action) {
    reset_editor(selected);
    action();
    drain();
    Outcome out{editor_text(), "", take_lines(), tcl({state.window.textbox, "index", "insert"})};
    for (const widgets::TagSpans& tag : widgets::editor_tag_spans(state.editor, "format_")) {
      if (tag.spans.empty()) continue;  // a tag toggled off stays defined
      out.tags += tag.tag + ":";
      for (const widgets::TextSpan& span : tag.spans) out.tags += " " + span.first + "-" + span.second;
      out.tags += ";";
    }
    return out;
  }
};

TEST_F(EditingKeysTest, FormatKeysDoWhatTheirButtonsDo) {
  struct Case {
    const char* name;
    const char* keysym;
    int modifiers;
    std::string app::MainWindow::*button;
  };
  const Case cases[] = {
      {"Control+B", "b", CONTROL, &app::MainWindow::bold_button},
      {"Control+I", "i", CONTROL, &app::MainWindow::italic_button},
      {"Control+U", "u", CONTROL, &app::MainWindow::underline_button},
      {"Control+Shift+X", "X", CONTROL | SHIFT, &app::MainWindow::strickethrough_button},
      {"Control+1", "1", CONTROL, &app::MainWindow::heading_button},
      {"Control+2", "2", CONTROL, &app::MainWindow::heading2_button},
      {"Control+3", "3", CONTROL, &app::MainWindow::heading3_button},
      {"Command+B", "b", COMMAND, &app::MainWindow::bold_button},
      {"Command+I", "i", COMMAND, &app::MainWindow::italic_button},
      {"Command+U", "u", COMMAND, &app::MainWindow::underline_button},
      {"Command+Shift+X", "X", COMMAND | SHIFT, &app::MainWindow::strickethrough_button},
      {"Command+1", "1", COMMAND, &app::MainWindow::heading_button},
      {"Command+2", "2", COMMAND, &app::MainWindow::heading2_button},
      {"Command+3", "3", COMMAND, &app::MainWindow::heading3_button},
      // Caps Lock turns the letter's case over (and Shift back).
      {"Control+B with Caps Lock", "B", CONTROL | LOCK, &app::MainWindow::bold_button},
      {"Control+Shift+X with Caps Lock", "x", CONTROL | SHIFT | LOCK, &app::MainWindow::strickethrough_button},
      {"Command+I with Caps Lock", "I", COMMAND | LOCK, &app::MainWindow::italic_button},
  };
  start_focused();
  for (const Case& c : cases) {
    for (bool selected : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (selected ? ", text selected" : ", nothing selected"));
      Outcome by_key = outcome_of(selected, [&] { press(state.window.textbox, c.keysym, c.modifiers); });
      Outcome by_button = outcome_of(selected, [&] { tcl({state.window.*c.button, "invoke"}); });
      EXPECT_EQ(by_key, by_button);
      // Tk's own meaning of the key did not run as well: no tab, no cursor moved, no text cut.
      EXPECT_EQ(by_key.text, NOTE);
      EXPECT_EQ(by_key.cursor, "2.3");
      if (selected) {
        EXPECT_NE(by_key.tags, "");
        EXPECT_TRUE(by_key.lines.empty());
      } else {
        EXPECT_EQ(by_key.tags, "");
        EXPECT_EQ(by_key.lines, (std::vector<std::string>{"No text selected"}));
      }
    }
  }
}

TEST_F(EditingKeysTest, AFormatKeyTwiceTakesTheFormatOffAgain) {
  start_focused();
  Outcome twice = outcome_of(true, [&] {
    press(state.window.textbox, "b", CONTROL);
    press(state.window.textbox, "b", CONTROL);
  });
  EXPECT_EQ(twice.tags, "");
  EXPECT_EQ(twice.text, NOTE);
}

// Control+X alone keeps Tk's meaning (cut): only Shift makes it strike-through.
TEST_F(EditingKeysTest, ControlXWithoutShiftStillCuts) {
  start_focused();
  Outcome cut = outcome_of(true, [&] { press(state.window.textbox, "x", CONTROL); });
  EXPECT_EQ(cut.text, " world\nSecond line\n");
  EXPECT_EQ(cut.tags, "");
}

// A format change arms the save like typing; with nothing selected it is the key's release that does.
TEST_F(EditingKeysTest, TheKeysReleaseArmsTheSave) {
  start_focused();
  reset_editor(false);
  press(state.window.textbox, "b", CONTROL);
  drain();
  EXPECT_FALSE(state.session->save_armed());
  release(state.window.textbox, "b", CONTROL);
  drain();
  EXPECT_TRUE(state.session->save_armed());

  reset_editor(true);
  press(state.window.textbox, "b", CONTROL);
  drain();
  EXPECT_TRUE(state.session->save_armed());
  advance(state.session->debounce_delay());
  EXPECT_NE(read_file("notes.json").find("bold"), std::string::npos) << read_file("notes.json");
}

TEST_F(EditingKeysTest, ControlBackSpaceDeletesOneLineOnly) {
  struct Case {
    const char* name;
    int modifiers;
  };
  const Case cases[] = {{"Control", CONTROL}, {"Command", COMMAND}, {"Control with Caps Lock", CONTROL | LOCK}};
  start_focused();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    widgets::editor_replace_text(state.editor, "one\ntwo\nthree\n", "format_");
    tcl({state.window.textbox, "mark", "set", "insert", "2.1"});
    drain();
    forget_pending_save();
    take_lines();
    press(state.window.textbox, "BackSpace", c.modifiers);
    drain();
    // Tk's own BackSpace would have joined "one" and "three" after the line went.
    EXPECT_EQ(editor_text(), "one\nthree\n");
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"2.1", "Line Deleted"}));
    forget_pending_save();
    release(state.window.textbox, "BackSpace", c.modifiers);
    drain();
    EXPECT_TRUE(state.session->save_armed());  // the release arms the save, as before
  }
}

TEST_F(EditingKeysTest, SelectAllSelectsTheWholeTextAndLeavesTheCursor) {
  struct Case {
    const char* name;
    const char* keysym;
    int modifiers;
  };
  const Case cases[] = {
      {"Control+A", "a", CONTROL},
      {"Command+A", "a", COMMAND},
      {"Control+A with Caps Lock", "A", CONTROL | LOCK},
  };
  start_focused();
  std::string note;
  for (int i = 1; i <= 60; ++i) note += "line " + std::to_string(i) + "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    widgets::editor_replace_text(state.editor, note, "format_");
    tcl({state.window.textbox, "mark", "set", "insert", "1.2"});
    tcl({state.window.textbox, "see", "insert"});
    tcl({"update"});
    take_lines();
    press(state.window.textbox, c.keysym, c.modifiers);
    tcl({"update"});
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "sel"}), "1.0 60.7");  // up to the last character
    EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "1.2");
    EXPECT_EQ(tk::call_list(interp, {state.window.textbox, "yview"})[0], "0.0");  // the view stayed at the top
    EXPECT_EQ(editor_text(), note);
    EXPECT_TRUE(take_lines().empty());
  }
}

TEST_F(EditingKeysTest, SelectAllWorksInAMiniWindowToo) {
  start();
  mini::open_mini(state);
  std::string textbox = *state.mini.textbox;
  tcl({textbox, "insert", "1.0", "scratch\npad"});
  tcl({textbox, "mark", "set", "insert", "1.3"});
  tcl({"update"});
  tcl({"focus", "-force", textbox});
  for (int modifiers : {CONTROL, COMMAND}) {
    SCOPED_TRACE(modifiers);
    tcl({textbox, "tag", "remove", "sel", "1.0", "end"});
    press(textbox, "a", modifiers);
    EXPECT_EQ(tcl({textbox, "tag", "ranges", "sel"}), "1.0 2.3");
    EXPECT_EQ(tcl({textbox, "index", "insert"}), "1.3");
  }
  // The format keys belong to the main editor: in a mini window they change nothing there or here.
  take_lines();
  press(textbox, "b", CONTROL);
  EXPECT_TRUE(take_lines().empty());
  EXPECT_EQ(tcl({textbox, "tag", "names"}), "sel");
}

}  // namespace
