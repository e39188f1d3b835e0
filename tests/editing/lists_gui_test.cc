// Lists and checklists in the main editor, driven by generated key presses and
// clicks on the real widgets: what typing does to items, that every list edit
// is one undo step, the toggles over lines, checking tasks, the items' looks,
// and that the note file holds only the characters.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context_menu.h"
#include "core/data_files.h"
#include "editing/line_marks.h"
#include "editing/lists.h"
#include "gui_fixture.h"
#include "state/display_tags.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "widgets/contrast.h"

namespace {

// Bits of Tk's event state mask, passed as `-state` with each generated key. They combine with |,
// so Control+Shift is 5.
constexpr int SHIFT = 1;
constexpr int CONTROL = 4;

/// One key: its keysym and the modifiers held.
struct Press {
  // Only a pointer is kept, so it must name a string that outlives the press, as the literals used
  // here do. It is null only in the unused key of an Input that types characters.
  const char* keysym;
  int modifiers = 0;
};

/// Returns the key that types `c` on a US layout.
Press press_for(char c) {
  // Spells out the punctuation the cases type. A character that needs Shift on this layout, such
  // as '*', has to carry the modifier too.
  switch (c) {
    case ' ': return {"space"};
    case '-': return {"minus"};
    case '*': return {"asterisk", SHIFT};
    case '[': return {"bracketleft"};
    case ']': return {"bracketright"};
    case '.': return {"period"};
    default: break;
  }
  // Press stores a bare pointer, so the names come from static tables of literals and not from a
  // string built in this function.
  static const char* const DIGITS[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const LETTERS[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
  if (c >= '0' && c <= '9') return {DIGITS[c - '0']};
  // Only a lowercase letter may get this far: the index is c - 'a', 0 to 25. A case that types
  // anything else needs its own branch above.
  return {LETTERS[c - 'a']};
}

// Keys of the cases besides typed characters.
const Press RETURN{"Return"};
const Press TAB{"Tab"};
const Press SHIFT_TAB{"Tab", SHIFT};
// X11 layouts usually report Shift+Tab under this keysym, so outdenting is tested with both names.
const Press LEFT_TAB{"ISO_Left_Tab", SHIFT};
const Press BACKSPACE{"BackSpace"};
const Press CONTROL_RETURN{"Return", CONTROL};
// With Shift held, a US layout reports the shifted symbol: '*' for 8, '&' for 7 and '(' for 9.
// These three presses are that form; the _DIGIT ones below name the same physical keys by their
// digit.
const Press BULLETS{"asterisk", CONTROL | SHIFT};
const Press NUMBERS{"ampersand", CONTROL | SHIFT};
const Press CHECKLIST{"parenleft", CONTROL | SHIFT};
const Press BULLETS_DIGIT{"8", CONTROL | SHIFT};
const Press NUMBERS_DIGIT{"7", CONTROL | SHIFT};
const Press CHECKLIST_DIGIT{"9", CONTROL | SHIFT};

/// A step of a case: characters to type, or one key.
struct Input {
  // Both constructors are implicit on purpose, so that a case can mix the two kinds in one list,
  // as in {BULLETS, "one"}.
  Input(const char* typed) : typed(typed) {}  // NOLINT: a case lists plain strings as typing
  Input(Press key) : key(key) {}              // NOLINT
  // Tells the two kinds of step apart: input() types this when it is set and presses `key` when it
  // is null.
  const char* typed = nullptr;
  Press key{nullptr};
};

/// Keys pressed on a note, and the note and cursor they leave; `undone` is the text one Control+Z then
/// gives back (nullptr: not looked at).
struct TypingCase {
  const char* name;
  const char* text;    // the note, without its closing newline
  const char* cursor;  // where the cursor starts
  std::vector<Input> inputs;
  // The expected text, like `text` without the closing newline. It is compared before any undo.
  const char* after;
  const char* after_cursor;
  const char* undone = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

// Fixture for all the tests here. start_on() has to come first, because the other helpers talk to
// the text widget and the marks that it brings up. The helpers that generate events drain the
// event loop before returning, so a test can check the result on its next line.
struct ListsTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    // Pauses and save delays then pass only through advance(), so no test waits in real time.
    use_fake_time();
  }

  /// Starts on a note holding `text`, the editor focused and its marks made, the cursor at `cursor`.
  void start_on(const std::string& text, const std::string& cursor = "1.0") {
    // The note's content ends in a newline, which text() takes off again, so cases can be written
    // without it.
    nlohmann::json note{{"content", text + "\n"}, {"formatting", nlohmann::json::array()}};
    // The file has to exist before start(), which loads it as the program's note.
    write_file(core::NOTE_FILE_NAME, note.dump());
    start();
    run_after_first_paint();
    tcl({"update"});
    // Tk sends generated key events to the window that has the focus, so without this the presses
    // might not reach the editor.
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    // The program marks a loaded note once its window has painted (run_pennywren).
    state.marks->note_loaded();
    // Brings the marks up to date now, so that a test can look at the tags without waiting for a
    // pause.
    state.marks->flush();
    tcl({state.window.textbox, "mark", "set", "insert", cursor});
    // Throws away the console lines printed while starting, so they do not count against the test.
    take_lines();
  }

  // Sends a press and its release with the same modifiers, then drains, so the bindings' work for
  // one key is finished before the next key arrives.
  void press(const Press& key) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", key.keysym, "-state", key.modifiers});
    tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", key.keysym, "-state",
         key.modifiers});
    drain();
  }

  void input(const Input& in) {
    if (in.typed == nullptr) {
      press(in.key);
      return;
    }
    // One press per character, as from a keyboard: "- " turns into a bullet through key handling,
    // which inserting the string in one go would bypass.
    for (const char* c = in.typed; *c != '\0'; ++c) press(press_for(*c));
  }

  void select(const char* from, const char* to) {
    tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
    tcl({state.window.textbox, "tag", "add", "sel", from, to});
    tcl({state.window.textbox, "mark", "set", "insert", to});
  }

  std::string text() {
    std::string all = editor_text();
    // Drops the newline that closes the editor's text, so an editor with nothing typed gives "".
    return all.substr(0, all.size() - 1);
  }

  std::string cursor() { return tcl({state.window.textbox, "index", "insert"}); }

  // Returns a flat list of start and end pairs, such as "1.0 1.1 2.0 2.1" for two ranges, or ""
  // when no character has the tag.
  std::string ranges(const char* tag) { return tcl({state.window.textbox, "tag", "ranges", tag}); }

  /// Returns the tags on the character at `index` whose names start with `prefix`.
  std::vector<std::string> tags_at(const std::string& index, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names", index}))
      if (tag.starts_with(prefix)) found.push_back(std::move(tag));
    return found;
  }

  /// Moves the pointer to, then clicks, the left part of the character at `index` (Tk puts the cursor before it).
  void click(const std::string& index) {
    std::vector<std::string> box = tk::call_list(interp, {state.window.textbox, "bbox", index});
    // Tk gives an empty box for a character that is not on screen. A failed ASSERT here leaves
    // only click(); the calling test goes on.
    ASSERT_EQ(box.size(), 4u) << index;
    // The box is x, y, width and height. A quarter of the width in stays in the character's left
    // half: a box at x 40 that is 12 wide is clicked at 43.
    int x = std::stoi(box[0]) + std::stoi(box[2]) / 4;
    int y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    // Tk keeps track of the character under the pointer, which tag bindings go by, from motion
    // events, so the pointer moves there before the button goes down.
    move_pointer(x, y);
    tcl({"event", "generate", state.window.textbox, "<ButtonPress-1>", "-x", x, "-y", y});
    tcl({"event", "generate", state.window.textbox, "<ButtonRelease-1>", "-x", x, "-y", y});
    drain();
  }

  void move_pointer(int x, int y) {
    tcl({"event", "generate", state.window.textbox, "<Motion>", "-x", x, "-y", y});
    drain();
  }

  /// Saves now and returns the note file written.
  nlohmann::json saved() {
    storage::save_note(state);
    return nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  }
};

// An item longer than the start of a line the keys read.
const std::string LONG_ITEM = "\u2022 " + std::string(100, 'x');
// The split at 1.80: two characters of marker and 78 of text stay, and the other 22 of the 100 go
// to the new item. Both strings must be defined before TYPING_CASES, which keeps pointers into
// them.
const std::string LONG_ITEM_SPLIT = "\u2022 " + std::string(78, 'x') + "\n\u2022 " + std::string(22, 'x');

const TypingCase TYPING_CASES[] = {
    // Markers typed at a line's start.
    {"dash_space_is_a_bullet", "", "1.0", {"- "}, "\u2022 ", "1.2", "- "},
    {"star_space_is_a_bullet", "", "1.0", {"* "}, "\u2022 ", "1.2", "* "},
    {"brackets_space_is_a_task", "", "1.0", {"[] "}, "\u2610 ", "1.2", "[] "},
    {"brackets_with_a_space_is_a_task", "", "1.0", {"[ ] "}, "\u2610 ", "1.2", "[ ] "},
    {"indented_dash_keeps_its_level", "    ", "1.4", {"- "}, "    \u2022 ", "1.6", "    - "},
    {"dash_before_text_makes_it_an_item", "one", "1.0", {"- "}, "\u2022 one", "1.2", "- one"},
    {"dash_after_text_stays", "a", "1.1", {"- "}, "a- ", "1.3", "a"},
    {"odd_indentation_stays", "  ", "1.2", {"- "}, "  - ", "1.4", "  "},
    {"typing_goes_on_after_the_marker", "", "1.0", {"- one"}, "\u2022 one", "1.5", "\u2022 "},
    {"number_is_already_an_item", "", "1.0", {"1. one", RETURN, "two"}, "1. one\n2. two", "2.6", "1. one\n2. "},
    // Return.
    {"return_at_a_bullets_end", "\u2022 one", "1.5", {RETURN}, "\u2022 one\n\u2022 ", "2.2", "\u2022 one"},
    {"return_counts_numbers_on", "9. one", "1.6", {RETURN}, "9. one\n10. ", "2.4", "9. one"},
    {"return_after_a_done_task_opens_one", "\u2611 done", "1.6", {RETURN}, "\u2611 done\n\u2610 ", "2.2",
     "\u2611 done"},
    {"return_keeps_the_level", "    \u2022 one", "1.9", {RETURN}, "    \u2022 one\n    \u2022 ", "2.6",
     "    \u2022 one"},
    {"return_in_the_middle_splits", "\u2022 onetwo", "1.5", {RETURN}, "\u2022 one\n\u2022 two", "2.2",
     "\u2022 onetwo"},
    {"return_on_an_empty_item_ends_the_list", "\u2022 one\n\u2022 ", "2.2", {RETURN}, "\u2022 one\n", "2.0",
     "\u2022 one\n\u2022 "},
    {"return_twice_ends_the_list", "\u2022 one", "1.5", {RETURN, RETURN, "x"}, "\u2022 one\nx", "2.1",
     "\u2022 one\n"},
    {"return_numbers_the_items_after_on", "1. a\n2. b\nplain\n7. c", "1.4", {RETURN}, "1. a\n2. \n3. b\nplain\n7. c",
     "2.3", "1. a\n2. b\nplain\n7. c"},
    {"return_far_into_a_long_item_splits_it", LONG_ITEM.c_str(), "1.80", {RETURN}, LONG_ITEM_SPLIT.c_str(), "2.2",
     LONG_ITEM.c_str()},
    {"return_in_the_marker_is_plain", "\u2022 one", "1.1", {RETURN}, "\u2022\n one", "2.0", nullptr},
    {"return_on_a_plain_line_is_plain", "plain", "1.5", {RETURN}, "plain\n", "2.0", nullptr},
    // Tab and Shift+Tab.
    {"tab_at_the_text_start_indents", "\u2022 one", "1.2", {TAB}, "    \u2022 one", "1.6", "\u2022 one"},
    {"tab_in_the_marker_indents", "1. one", "1.1", {TAB}, "    1. one", "1.5", "1. one"},
    {"tab_numbers_the_item_at_its_new_level", "1. a\n2. b\n3. c", "2.3", {TAB}, "1. a\n    1. b\n2. c", "2.7",
     "1. a\n2. b\n3. c"},
    {"shift_tab_numbers_the_item_at_its_new_level", "1. a\n    1. b\n    2. c\n2. d", "2.7", {SHIFT_TAB},
     "1. a\n2. b\n    1. c\n3. d", "2.3", "1. a\n    1. b\n    2. c\n2. d"},
    {"tab_in_the_text_is_a_tab", "\u2022 one", "1.3", {TAB}, "\u2022 o\tne", "1.4", nullptr},
    {"tab_at_the_deepest_level_is_taken", "                            \u2022 x", "1.30", {TAB},
     "                            \u2022 x", "1.30", nullptr},
    {"shift_tab_outdents", "    \u2022 one", "1.6", {SHIFT_TAB}, "\u2022 one", "1.2", "    \u2022 one"},
    {"left_tab_outdents", "        \u2610 one", "1.10", {LEFT_TAB}, "    \u2610 one", "1.6", "        \u2610 one"},
    {"shift_tab_at_level_zero_changes_nothing", "\u2022 one", "1.2", {SHIFT_TAB}, "\u2022 one", "1.2", nullptr},
    // BackSpace.
    {"backspace_at_the_text_start_removes_the_marker", "\u2022 one", "1.2", {BACKSPACE}, "one", "1.0",
     "\u2022 one"},
    {"backspace_keeps_the_indentation", "    12. one", "1.8", {BACKSPACE}, "    one", "1.4", "    12. one"},
    {"backspace_in_the_text_deletes_a_character", "\u2022 one", "1.4", {BACKSPACE}, "\u2022 oe", "1.3", nullptr},
    {"backspace_on_a_plain_line_deletes", "ab", "1.2", {BACKSPACE}, "a", "1.1", nullptr},
    // Checking by key.
    {"control_return_checks_a_task", "\u2610 task", "1.4", {CONTROL_RETURN}, "\u2611 task", "1.4", "\u2610 task"},
    // On any other line Control+Return is what it always was: Tk's Return.
    {"control_return_on_a_plain_line_is_as_before", "plain", "1.2", {CONTROL_RETURN}, "pl\nain", "2.0", nullptr},
    {"control_return_on_a_bullet_is_as_before", "\u2022 one", "1.3", {CONTROL_RETURN}, "\u2022 o\nne", "2.0",
     nullptr},
    {"control_return_unchecks_a_done_task", "    \u2611 task", "1.9", {CONTROL_RETURN}, "    \u2610 task", "1.9",
     "    \u2611 task"},
    // The toggles' keys, in both forms.
    {"bullets_key", "one", "1.1", {BULLETS}, "\u2022 one", "1.3", "one"},
    {"bullets_key_on_an_empty_line_begins_a_list", "", "1.0", {BULLETS, "one"}, "\u2022 one", "1.5", "\u2022 "},
    {"bullets_key_again_removes_them", "\u2022 one", "1.3", {BULLETS}, "one", "1.1", "\u2022 one"},
    {"numbers_key", "one", "1.0", {NUMBERS}, "1. one", "1.3", "one"},
    {"checklist_key", "\u2022 one", "1.2", {CHECKLIST}, "\u2610 one", "1.2", "\u2022 one"},
    {"bullets_digit_key", "one", "1.0", {BULLETS_DIGIT}, "\u2022 one", "1.2", "one"},
    {"numbers_digit_key", "one", "1.0", {NUMBERS_DIGIT}, "1. one", "1.3", "one"},
    {"checklist_digit_key", "one", "1.0", {CHECKLIST_DIGIT}, "\u2610 one", "1.2", "one"},
};

// Joins the fixture to the table, so every row runs as a test of its own on a freshly started
// editor.
struct TypingCaseTest : ListsTest, ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingCaseTest, LeavesTheTextAndCursor) {
  const TypingCase& c = GetParam();
  start_on(c.text, c.cursor);
  for (const Input& in : c.inputs) input(in);
  // Text and cursor are checked before the undo below, which changes both.
  EXPECT_EQ(text(), c.after);
  EXPECT_EQ(cursor(), c.after_cursor);
  if (c.undone != nullptr) {
    // A single press must give back the whole edit, renumbered lines included. If an edit were
    // split into several undo steps, this would show a state in between.
    press({"z", CONTROL});
    EXPECT_EQ(text(), c.undone) << "after one undo";
  }
}

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TypingCaseTest, ::testing::ValuesIn(TYPING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing a marker makes two undo steps, the characters and then their conversion. They come off in
// reverse order, and two redos put both back.
TEST_F(ListsTest, UndoingAConversionThenTheTyping) {
  start_on("");
  input({"- "});
  ASSERT_EQ(text(), "\u2022 ");
  press({"z", CONTROL});
  EXPECT_EQ(text(), "- ");
  EXPECT_EQ(cursor(), "1.2");
  press({"z", CONTROL});
  EXPECT_EQ(text(), "");
  // The keysym is a capital Z because Shift is held.
  press({"Z", CONTROL | SHIFT});
  press({"Z", CONTROL | SHIFT});
  EXPECT_EQ(text(), "\u2022 ");
}

TEST_F(ListsTest, AListEditArmsTheSave) {
  start_on("\u2022 one", "1.5");
  // Clears what starting the program left pending, so that the write checked below comes from the
  // Return.
  forget_pending_save();
  const auto before = state.changes.text_changes();
  press(RETURN);
  // Asks only for an increase, since one list edit may count as more than one text change.
  EXPECT_GT(state.changes.text_changes(), before);
  // Milliseconds on the fake clock, enough for the armed save to run.
  advance(5000);
  EXPECT_EQ(nlohmann::json::parse(read_file(core::NOTE_FILE_NAME)).at("content"), "\u2022 one\n\u2022 \n");
}

/// A toggle over a selection: the lines, the selection, the toggle's key, the lines it leaves.
struct ToggleCase {
  const char* name;
  const char* text;
  const char* from;
  // The end of the selection, itself not selected, and where select() leaves the cursor.
  const char* to;
  Press key;
  const char* after;
};

void PrintTo(const ToggleCase& c, std::ostream* out) { *out << c.name; }

const ToggleCase TOGGLE_CASES[] = {
    {"numbers_run_in_order", "a\nb\nc", "1.0", "3.1", NUMBERS, "1. a\n2. b\n3. c"},
    {"a_selection_ending_at_a_line_start_leaves_that_line", "a\nb\nc", "1.0", "3.0", BULLETS,
     "\u2022 a\n\u2022 b\nc"},
    {"empty_lines_are_left_alone", "a\n\nb", "1.0", "3.1", CHECKLIST, "\u2610 a\n\n\u2610 b"},
    {"mixed_lines_all_take_the_style", "\u2022 a\nb\n1. c", "1.0", "3.4", BULLETS, "\u2022 a\n\u2022 b\n\u2022 c"},
    {"all_of_the_style_lose_it", "\u2610 a\n\u2611 b", "1.1", "2.2", CHECKLIST, "a\nb"},
    {"levels_number_on_their_own", "a\n    b\n    c\nd", "1.0", "4.1", NUMBERS,
     "1. a\n    1. b\n    2. c\n2. d"},
    {"a_selection_inside_one_line_takes_it", "one two", "1.1", "1.3", BULLETS, "\u2022 one two"},
};

struct ToggleCaseTest : ListsTest, ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleCaseTest, TogglesEveryLineOfTheSelection) {
  const ToggleCase& c = GetParam();
  start_on(c.text);
  select(c.from, c.to);
  press(c.key);
  EXPECT_EQ(text(), c.after);
  // However many lines the toggle changed, one press has to restore them all.
  press({"z", CONTROL});
  EXPECT_EQ(text(), c.text) << "one undo gives the lines back";
}

INSTANTIATE_TEST_SUITE_P(Cases, ToggleCaseTest, ::testing::ValuesIn(TOGGLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListsTest, TheMenuEntriesToggleLikeTheirKeys) {
  start_on("a\nb");
  struct Entry {
    // The entry's position in the context menu, as Tk's `invoke` takes it.
    int index;
    const char* after;
  };
  const Entry entries[] = {
      {app::MENU_NUMBERED_LIST, "1. a\n2. b"},
      {app::MENU_CHECKLIST, "\u2610 a\n\u2610 b"},
      {app::MENU_BULLETED_LIST, "\u2022 a\n\u2022 b"},
      {app::MENU_BULLETED_LIST, "a\nb"},
  };
  // Each entry works on the text the one before it left, so the order matters: numbers become
  // tasks, tasks become bullets, and the second bullets entry finds every line a bullet and
  // removes them.
  for (const Entry& entry : entries) {
    // Selected afresh each round, because the edit before has changed the lines' lengths.
    select("1.0", "2.end");
    // Brings the menu up to date for the new selection, as is done before the menu is shown.
    app::update_context_menu(state);
    tcl({app::CONTEXT_MENU, "invoke", entry.index});
    EXPECT_EQ(text(), entry.after) << entry.index;
  }
}

TEST_F(ListsTest, AClickOnABoxTogglesIt) {
  start_on("\u2610 task\nplain", "2.3");
  // Only the box character has this tag, not the space after it, and it has to be there before a
  // click can be tested.
  ASSERT_EQ(ranges(app::LIST_BOX_TAG), "1.0 1.1");
  click("1.0");
  EXPECT_EQ(text(), "\u2611 task\nplain");
  EXPECT_EQ(cursor(), "2.3") << "the cursor stays";
  // Columns 2 to 6 are the word "task"; the box and its space are not struck through.
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "1.2 1.6");
  EXPECT_EQ(ranges(app::LIST_BOX_TAG), "1.0 1.1");

  click("1.0");
  EXPECT_EQ(text(), "\u2610 task\nplain");
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "");

  click("1.3");
  EXPECT_EQ(text(), "\u2610 task\nplain") << "a click on the text is a click";
  EXPECT_EQ(cursor(), "1.3");
  // The third click only moved the cursor and added no undo step, so this takes back the second
  // toggle and leaves the task done, as after the first.
  press({"z", CONTROL});
  EXPECT_EQ(text(), "\u2611 task\nplain") << "each click is one step";
}

TEST_F(ListsTest, ThePointerIsAHandOverABox) {
  start_on("\u2610 task\n\u2022 item");
  const std::string usual = tcl({state.window.textbox, "cget", "-cursor"});
  // If the normal pointer were already the hand, the checks over plain text could not tell the two
  // apart.
  ASSERT_NE(usual, "hand2");
  // Gives the middle of a character's box as x and y in the widget's pixels.
  auto centre = [this](const char* index) {
    std::vector<std::string> box = tk::call_list(interp, {state.window.textbox, "bbox", index});
    return std::pair{std::stoi(box[0]) + std::stoi(box[2]) / 2, std::stoi(box[1]) + std::stoi(box[3]) / 2};
  };
  const struct {
    const char* index;
    bool hand;
  } moves[] = {{"1.0", true}, {"1.3", false}, {"1.0", true}, {"2.0", false}};
  // Goes onto the box, off it to the task's text, onto it again and then straight to another line,
  // so both ways of leaving a box are covered.
  for (const auto& move : moves) {
    auto [x, y] = centre(move.index);
    move_pointer(x, y);
    EXPECT_EQ(tcl({state.window.textbox, "cget", "-cursor"}), move.hand ? "hand2" : usual) << move.index;
  }
}

TEST_F(ListsTest, ADoneTaskIsDimmedAndStruckThrough) {
  start_on("\u2611 done\n\u2610 open\n\u2022 item");
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "1.2 1.6");
  EXPECT_EQ(ranges(app::LIST_BOX_TAG), "1.0 1.1 2.0 2.1");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", app::LIST_DONE_TAG, "-overstrike"}), "1");
  // Reads the widget's colours each time it is called, so the same helper gives the expected shade
  // both before and after the colours change.
  auto dimmed = [this] {
    auto color = [this](const char* option) {
      return widgets::resolve_color(interp, state.window.textbox, tcl({state.window.textbox, "cget", option}));
    };
    return widgets::hex_color(widgets::mix(color("-foreground"), color("-background"), editing::DONE_TEXT_FADE));
  };
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", app::LIST_DONE_TAG, "-foreground"}), dimmed());

  // New colours (a theme chosen while the editor was hidden) reach it as the editor shows again.
  tcl({state.window.textbox, "configure", "-foreground", "#e0e0e0", "-background", "#101010"});
  // The window was never really hidden; this generated event stands for its showing again.
  tcl({"event", "generate", state.window.textbox, "<Map>"});
  drain();
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", app::LIST_DONE_TAG, "-foreground"}), dimmed());
}

TEST_F(ListsTest, LooksFollowTypingOncePaused) {
  start_on("\u2610 task", "1.6");
  press(CONTROL_RETURN);
  // The clock has not moved since the key, so the edit itself must have updated the marks.
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "1.2 1.6") << "a list edit shows at once";
  // At the start of the item's text BackSpace removes the whole marker, which must take every list
  // tag with it.
  tcl({state.window.textbox, "mark", "set", "insert", "1.2"});
  press(BACKSPACE);
  ASSERT_EQ(text(), "task");
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "");
  EXPECT_EQ(ranges(app::LIST_BOX_TAG), "");
  EXPECT_TRUE(tags_at("1.0", app::LIST_HANG_TAG_PREFIX).empty());
  // Text typed in by other means is marked once typing pauses.
  tcl({state.window.textbox, "insert", "1.0", "\u2611 "});
  // Goes just past the pause after which changed lines are marked; the flush then finishes
  // whatever marking is left.
  advance(editing::MARK_PAUSE_MS + 10);
  state.marks->flush();
  EXPECT_EQ(ranges(app::LIST_DONE_TAG), "1.2 1.6");
}

TEST_F(ListsTest, WrappedLinesHangUnderTheItemsText) {
  std::string words;
  // 300 characters for each item, meant to be wider than the window; the check on `second` below
  // makes sure of it.
  for (int i = 0; i < 60; ++i) words += "word ";
  start_on("\u2022 " + words + "\n    12. " + words + "\nplain " + words);
  const std::string font = tcl({state.window.textbox, "cget", "-font"});
  struct Line {
    int line;
    const char* prefix;
  };
  for (const Line& line : {Line{1, "\u2022 "}, Line{2, "    12. "}}) {
    const std::string start = std::to_string(line.line) + ".0";
    std::vector<std::string> hang = tags_at(start, app::LIST_HANG_TAG_PREFIX);
    // Exactly one, since with two such tags the margin would depend on which has priority.
    ASSERT_EQ(hang.size(), 1u) << line.prefix;
    // lmargin2 is Tk's indent for the wrapped part of a line. It must equal the width of
    // indentation and marker in the editor's own font.
    EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", hang[0], "-lmargin2"}),
              tcl({"font", "measure", font, line.prefix}));
    // The second display line starts where the item's text does.
    tcl({state.window.textbox, "see", start});
    // `see` scrolls the item into view and this lets Tk finish its layout; bbox returns nothing
    // for characters off screen.
    tcl({"update", "idletasks"});
    const std::string second = tcl({state.window.textbox, "index", start + " + 1 display lines display linestart"});
    // Had the line not wrapped, one display line down would be the next line of the note and its
    // number would differ.
    ASSERT_EQ(second.substr(0, second.find('.')), std::to_string(line.line)) << "the line wraps";
    // Tk counts the prefix's characters here because a C++ length counts bytes: the bullet alone
    // takes three in UTF-8.
    std::vector<std::string> first_box = tk::call_list(
        interp, {state.window.textbox, "bbox",
                 std::to_string(line.line) + ".0 + " + tcl({"string", "length", line.prefix}) + " chars"});
    std::vector<std::string> second_box = tk::call_list(interp, {state.window.textbox, "bbox", second});
    ASSERT_EQ(first_box.size(), 4u);
    ASSERT_EQ(second_box.size(), 4u);
    // Only the x positions are compared, as the two characters are on different display lines.
    EXPECT_EQ(second_box[0], first_box[0]) << line.prefix;
  }
  EXPECT_TRUE(tags_at("3.0", app::LIST_HANG_TAG_PREFIX).empty());
}

TEST_F(ListsTest, ItemsOfOneLevelAndMarkerShareOneIndentTag) {
  start_on("\u2022 a\n\u2022 b\n    \u2022 c\n\u2610 d");
  const std::vector<std::string> first = tags_at("1.0", app::LIST_HANG_TAG_PREFIX);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(tags_at("2.0", app::LIST_HANG_TAG_PREFIX), first);
  EXPECT_NE(tags_at("3.0", app::LIST_HANG_TAG_PREFIX), first);
  std::vector<std::string> made;
  for (std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names"}))
    if (tag.starts_with(app::LIST_HANG_TAG_PREFIX)) made.push_back(tag);
  // Without an index, `tag names` lists every tag the widget knows. Four items with three
  // different prefixes may make at most three indent tags.
  EXPECT_LE(made.size(), 3u) << testing::PrintToString(made);
}

TEST_F(ListsTest, TheNoteFileHoldsOnlyTheCharacters) {
  start_on("");
  input({"[] task"});
  press(CONTROL_RETURN);
  press({"End"});
  press(RETURN);
  input({"next"});
  // A bold word inside an item stays the note's only formatting.
  tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  tcl({state.window.textbox, "tag", "add", "sel", "2.2", "2.6"});
  press({"b", CONTROL});
  // Tab indents only from the marker or the start of the text; further in it would insert a tab
  // character.
  tcl({state.window.textbox, "mark", "set", "insert", "2.2"});
  tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  press(TAB);
  // The display tags must really be in the editor, or their absence from the file would prove
  // nothing.
  ASSERT_FALSE(ranges(app::LIST_DONE_TAG).empty());
  ASSERT_FALSE(ranges(app::LIST_BOX_TAG).empty());
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), "\u2611 task\n    \u2610 next\n");
  ASSERT_EQ(note.at("formatting").size(), 1u) << note.dump();
  EXPECT_EQ(note.at("formatting")[0].at("type"), "bold");
  EXPECT_EQ(note.dump().find("pw_list"), std::string::npos) << note.dump();
  // The bold word moved with its line: it was set on 2.2 to 2.6, and the Tab put four spaces
  // before it. The end is column 10, not a decimal fraction.
  EXPECT_EQ(note.at("formatting")[0].at("ranges"), nlohmann::json::parse(R"([["2.6","2.10"]])"));
}

}  // namespace
