// When the display-only marks are made: the lines a change touched once typing
// pauses (followed as other changes move them), every line after a load, the
// visible ones first, and long lines only around the view, in stretches that
// never cut a word.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utf16_units.h"
#include "editing/line_marks.h"
#include "gui_fixture.h"

namespace {

struct LineMarksTest : GuiTest {
  std::vector<editing::LineStretch> seen;  // every stretch the recording pass was given

  /// Starts the program on fake time with `text` in the editor, the marks on, nothing marked yet.
  void start_with(const std::string& text) {
    use_fake_time();
    start();
    tcl({state.window.textbox, "insert", "1.0", text});
    run_after_first_paint();
    state.marks->add_pass([this](const editing::LineStretch& stretch) { seen.push_back(stretch); });
    state.marks->flush();
    seen.clear();
  }

  /// Lets typing pause and every slice run.
  void settle() {
    advance(editing::MARK_PAUSE_MS);
    for (int i = 0; i < 10000 && state.marks->busy(); ++i) advance(editing::MARK_SLICE_GAP_MS);
  }

  std::vector<int> lines_seen() const {
    std::vector<int> lines;
    for (const editing::LineStretch& stretch : seen) lines.push_back(stretch.line);
    return lines;
  }

  void type(const std::string& at, const std::string& text) {
    tcl({state.window.textbox, "insert", at, text});
    drain();
  }

  /// Loads `text` as a load does: its changes pass the watch as no edits.
  void load(const std::string& text) {
    app::LoadScope loading(state.changes);
    tcl({state.window.textbox, "delete", "1.0", "end"});
    tcl({state.window.textbox, "insert", "1.0", text});
  }
};

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + (i < count ? "\n" : "");
  return text;
}

TEST_F(LineMarksTest, TypingIsMarkedOncePausedAndOnlyOnTheLinesItTouched) {
  start_with(numbered_lines(10));
  type("3.0", "a");
  advance(editing::MARK_PAUSE_MS - 1);
  EXPECT_TRUE(seen.empty()) << "nothing is marked while typing goes on";
  type("3.1", "b");
  advance(editing::MARK_PAUSE_MS - 1);
  EXPECT_TRUE(seen.empty()) << "each key starts the pause again";
  settle();
  EXPECT_EQ(lines_seen(), std::vector<int>{3});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "abline 3");
  EXPECT_TRUE(seen[0].whole_line);
}

/// A change, and the lines marked once typing pauses after it and an earlier change on line 5: the
/// run of lines from the first touched to the last, as they are after both.
struct FollowCase {
  const char* name;
  const char* change_at;
  const char* inserted;   // nullptr: delete change_at .. delete_to
  const char* delete_to;
  std::vector<int> marked;
};

TEST_F(LineMarksTest, DueLinesFollowTheChangesThatMoveThem) {
  const FollowCase cases[] = {
      // The lines due are one run, from the first touched to the last.
      {"lines_added_above_move_it_down", "1.0", "x\ny\n", nullptr, {1, 2, 3, 4, 5, 6, 7}},
      {"lines_added_below_leave_it", "8.0", "x\ny\n", nullptr, {5, 6, 7, 8, 9, 10}},
      {"lines_removed_above_move_it_up", "1.0", nullptr, "3.0", {1, 2, 3}},
      {"a_removal_across_it_leaves_the_joined_line", "4.2", nullptr, "6.1", {4}},
  };
  for (const FollowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    start_with(numbered_lines(10));
    type("5.0", "z");
    if (c.inserted != nullptr) {
      type(c.change_at, c.inserted);
    } else {
      tcl({state.window.textbox, "delete", c.change_at, c.delete_to});
      drain();
    }
    settle();
    std::vector<int> lines = lines_seen();
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    EXPECT_EQ(lines, c.marked);
  }
}

TEST_F(LineMarksTest, ALoadMarksEveryLineTheVisibleOnesFirstAndTypingNeverWaitsForIt) {
  start_with("");
  load(numbered_lines(3000));
  EXPECT_TRUE(seen.empty()) << "a load's marking runs in slices, never inside the load";
  advance(editing::MARK_SLICE_GAP_MS);
  ASSERT_FALSE(seen.empty()) << ::testing::PrintToString(take_lines());
  EXPECT_EQ(seen.front().line, 1) << "the visible lines come first";
  EXPECT_LT(seen.size(), 3000u) << "one slice never marks the whole note";
  settle();
  std::vector<int> marked = lines_seen();
  std::set<int> lines(marked.begin(), marked.end());
  EXPECT_EQ(lines.size(), 3000u);
  EXPECT_EQ(*lines.rbegin(), 3000);
}

TEST_F(LineMarksTest, EditsDuringTheSweepAreNeitherLostNorMisplaced) {
  start_with("");
  load(numbered_lines(2000));
  advance(editing::MARK_SLICE_GAP_MS);
  // Every line moves down by one under the sweep: what was marked before is now a line further on.
  std::set<int> lines;
  for (int line : lines_seen()) lines.insert(line + 1);
  seen.clear();
  type("1.0", "new\n");
  settle();
  for (int line : lines_seen()) lines.insert(line);
  EXPECT_EQ(lines.size(), 2001u);
  EXPECT_EQ(*lines.rbegin(), 2001);
  for (const editing::LineStretch& stretch : seen) {
    std::string expected = tcl({state.window.textbox, "get", std::to_string(stretch.line) + "." + std::to_string(stretch.from),
                                std::to_string(stretch.line) + "." + std::to_string(stretch.to)});
    ASSERT_EQ(stretch.text, expected) << "line " << stretch.line;
  }
}

TEST_F(LineMarksTest, LongLinesComeInStretchesThatKeepWordsWholeAndOnlyAroundTheCursor) {
  std::string word = "w\U0001F600rd ";  // a character beyond U+FFFF counts two columns
  std::string line;
  while (core::utf16_length(line) < 3 * editing::LONG_LINE_COLUMNS) line += word;
  start_with("");
  load(line);
  tcl({state.window.textbox, "mark", "set", "insert", "1.end"});
  tcl({state.window.textbox, "see", "insert"});
  settle();
  ASSERT_FALSE(seen.empty());
  std::size_t length = core::utf16_length(line);
  std::set<std::pair<std::size_t, std::size_t>> stretches;  // the visible lines come twice after a load
  for (const editing::LineStretch& stretch : seen) {
    EXPECT_EQ(stretch.line, 1);
    EXPECT_LE(stretch.to - stretch.from, editing::STRETCH_COLUMNS);
    EXPECT_EQ(core::utf16_length(stretch.text), stretch.to - stretch.from);
    EXPECT_FALSE(stretch.whole_line);
    if (stretch.to < length) EXPECT_EQ(stretch.text.back(), ' ') << "a stretch ends after a space, never inside a word";
    stretches.emplace(stretch.from, stretch.to);
  }
  std::size_t covered = 0;
  for (const auto& [from, to] : stretches) covered += to - from;
  EXPECT_LE(covered, editing::LONG_LINE_COLUMNS);
  EXPECT_GT(seen.front().from, length - editing::LONG_LINE_COLUMNS - word.size())
      << "the marked columns are those around the view";
}

}  // namespace
