// Deleting the cursor's line: the lines printed, what Tk leaves of the text,
// and the real key press, which the editor's own Backspace handling follows.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/data_files.h"
#include "editing/delete_line.h"
#include "gui_fixture.h"

namespace {

/// A note, where the cursor stands, and the text left after the line is deleted.
struct DeleteCase {
  const char* name;
  const char* text;
  const char* cursor;
  const char* left;  // the editor's whole text afterwards, with its closing newline
};

const DeleteCase DELETE_CASES[] = {
    {"middle_line_goes_with_its_line_break", "one\ntwo\nthree", "2.1", "one\nthree\n"},
    {"first_line_of_several", "one\ntwo\nthree", "1.3", "two\nthree\n"},
    {"last_line_goes_with_the_line_break_before_it", "one\ntwo\nthree", "3.2", "one\ntwo\n"},
    {"empty_last_line_goes_with_the_line_break_before_it", "one\ntwo\n", "3.0", "one\ntwo\n"},
    {"only_line_leaves_an_empty_line", "one", "1.2", "\n"},
    {"empty_note_changes_nothing", "", "1.0", "\n"},
};

/// Names a case in test failure messages.
void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

struct DeleteLineTest : GuiTest {
  /// Starts the program, on the fake clock, with `text` in the editor and the cursor at `cursor`.
  void start_with(const char* text, const char* cursor) {
    use_fake_time();
    start();
    tcl({state.window.textbox, "insert", "1.0", text});
    tcl({state.window.textbox, "mark", "set", "insert", cursor});
    forget_pending_save();
    take_lines();
  }
};

struct DeleteCaseTest : DeleteLineTest, ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCaseTest, PrintsThePositionThenDeletesTheLine) {
  const DeleteCase& c = GetParam();
  start_with(c.text, c.cursor);
  editing::delete_line(state);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{c.cursor, "Line Deleted"}));
  EXPECT_EQ(editor_text(), c.left);
  EXPECT_TRUE(state.session->save_armed()) << "a deleted line is a change like any other: it arms the save";
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteCaseTest, ::testing::ValuesIn(DELETE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeleteLineTest, ControlBackSpaceDeletesOneLineOnlyAndTheReleaseSavesIt) {
  start_with("one\ntwo\nthree", "2.1");
  tcl({"focus", "-force", state.window.textbox});
  tcl({"update"});
  tcl({"event", "generate", state.window.textbox, "<Control-BackSpace>"});
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"2.1", "Line Deleted"}));
  // Only the line goes: Tk's own BackSpace does not run after it to join "one" and "three".
  EXPECT_EQ(editor_text(), "one\nthree\n");

  tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "BackSpace"});
  advance(100);
  EXPECT_FALSE(exists("notes.json"));
  advance(400);
  ASSERT_TRUE(exists("notes.json"));
  EXPECT_EQ(nlohmann::json::parse(read_file("notes.json")).at("content"), "one\nthree\n");
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Notes with formatting saved to: " + state.filepath});
}

TEST_F(DeleteLineTest, ATkFailureIsPrintedAfterThePositionAndChangesNothing) {
  start_with("one\ntwo", "1.1");
  // Route the editor's command through a wrapper that refuses deletions.
  tcl({"rename", state.window.textbox, "textbox_unwrapped"});
  tcl({"proc", state.window.textbox, "args",
       "if {[lindex $args 0] eq {delete}} {return -code error {delete refused}}\n"
       "return [uplevel 1 [list textbox_unwrapped {*}$args]]"});
  editing::delete_line(state);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"1.1", "Error deleting line: delete refused"}));
  EXPECT_EQ(editor_text(), "one\ntwo\n");
}

}  // namespace
