// Undo and redo in the main editor, driven by real key presses and checked
// through what a save writes: typing grouped as Tk groups it, pastes, line
// deletions and format toggles each one step, redo dropped by new typing, and
// no undo past a load.
#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context_menu.h"
#include "app/toolbar.h"
#include "core/data_files.h"
#include "core/format_kinds.h"
#include "editing/undo.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "widgets/editor.h"

namespace {

// Modifier bits of a key event's state, as X11 sets them.
constexpr int SHIFT = 1;
// Modifiers are or-ed into the single number given to -state, so redo_key sends CONTROL | SHIFT,
// which is 5.
constexpr int CONTROL = 4;
constexpr int COMMAND = 8;  // Mod1: Alt, which Tk calls Command

// The act decides which fields of an Action mean something. UndoTest::run reads a as letters, a
// keysym, a format kind, an index or text, b as an end index or inserted text, and n as modifiers
// or milliseconds. A new act needs a branch there, since that switch has no default.
enum class Act { type, key, wait, select, format, cursor, paste, insert, remove, replace };

/// One thing the user (or the program) does to the editor.
struct Action {
  Act act;
  // Both strings are borrowed, not copied, so they must outlive the Action. Literals do, and so
  // does a temporary's c_str() when run is called in the same full expression.
  const char* a = "";
  const char* b = "";
  int n = 0;
};

/// Types lower-case letters, one key each.
Action type(const char* letters) { return {Act::type, letters}; }
/// Presses one key with modifiers.
Action key(const char* keysym, int modifiers = 0) { return {Act::key, keysym, "", modifiers}; }
Action undo_key() { return key("z", CONTROL); }
// Sends the upper-case keysym, as a keyboard does with Shift held. The lower-case form goes
// through key("z", CONTROL | SHIFT) in a case of its own.
Action redo_key() { return key("Z", CONTROL | SHIFT); }
/// Lets fake time pass.
Action wait(int ms) { return {Act::wait, "", "", ms}; }
// Leaves the cursor at `end`, so later typing or a cursor check starts from there and not from
// `start`.
Action select(const char* start, const char* end) { return {Act::select, start, end}; }
/// Toggles a format kind on the selection, as its toolbar button does.
Action format(const char* kind) { return {Act::format, kind}; }
// Also drops the selection. The mark is moved by a widget command, with no key or click involved.
Action cursor(const char* index) { return {Act::cursor, index}; }
/// Pastes text with the paste key.
Action paste(const char* text) { return {Act::paste, text}; }
/// The program's own changes, through the widget's command.
Action insert(const char* index, const char* text) { return {Act::insert, index, text}; }
// The character at `end` stays: on "x\U0001F600y", remove("1.1", "1.3") takes just the emoji,
// which fills indices 1 and 2.
Action remove(const char* start, const char* end) { return {Act::remove, start, end}; }
/// Replaces start..end with "R".
Action replace(const char* start, const char* end) { return {Act::replace, start, end}; }

/// A note, what is done to it, and what a save then writes.
struct UndoCase {
  // Becomes part of the GoogleTest test name, so it must be unique in its table and hold just
  // letters, digits and underscores.
  const char* name;
  const char* text;        // the note file's content, without the closing newline
  const char* formatting;  // the note file's "formatting"
  std::vector<Action> actions;
  const char* content;  // the saved content, without the closing newline
  const char* saved_formatting;
  const char* cursor = nullptr;  // where the cursor ends, when the case says
};

// Parsed as JSON before it is written or compared, so it has to be an empty array and not an empty
// string.
constexpr const char* NONE = "[]";
constexpr const char* HEADING_AND_BOLD =
    R"([{"type":"heading","ranges":[["1.0","1.9"]]},{"type":"bold","ranges":[["1.2","1.5"]]}])";
// Bold on both sides of a plain character: text put back between them would take bold unless told.
constexpr const char* BOLD_AROUND =
    R"([{"type":"bold","ranges":[["1.0","1.2"]]},{"type":"bold","ranges":[["1.3","1.6"]]}])";

// Each row runs its actions in order and then saves once. In a_paste_is_its_own_step, "ab" becomes
// "aqb" by typing at 1.1, then "aqXYZb" by pasting; one undo takes back the paste alone, leaving
// "aqb" with the cursor at 1.2. The two pause rows hold the grouping limit between 900 ms, which
// still joins typing into one step, and 1500 ms, which splits it.
const UndoCase UNDO_CASES[] = {
    {"typing_is_one_step", "", NONE, {type("hello"), undo_key()}, "", NONE, "1.0"},
    {"a_pause_starts_a_new_step", "", NONE, {type("ab"), wait(1500), type("cd"), undo_key()}, "ab", NONE, "1.2"},
    {"a_short_pause_does_not", "", NONE, {type("ab"), wait(900), type("cd"), undo_key()}, "", NONE},
    {"a_cursor_jump_starts_a_new_step", "", NONE, {type("abc"), cursor("1.1"), type("x"), undo_key()}, "abc", NONE,
     "1.1"},
    {"two_undos_take_both_steps", "", NONE, {type("abc"), cursor("1.1"), type("x"), undo_key(), undo_key()}, "",
     NONE},
    {"backspaces_are_one_step",
     "hello",
     NONE,
     {cursor("1.5"), key("BackSpace"), key("BackSpace"), key("BackSpace"), undo_key()},
     "hello",
     NONE,
     "1.5"},
    {"deletes_forward_are_one_step",
     "hello",
     NONE,
     {cursor("1.1"), key("Delete"), key("Delete"), undo_key()},
     "hello",
     NONE},
    {"deleting_after_typing_is_a_new_step", "", NONE, {type("abc"), key("BackSpace"), undo_key()}, "abc", NONE},
    {"typing_after_deleting_is_a_new_step",
     "hello",
     NONE,
     {cursor("1.5"), key("BackSpace"), type("p"), undo_key()},
     "hell",
     NONE},
    {"a_paste_is_its_own_step", "ab", NONE, {cursor("1.1"), type("q"), paste("XYZ"), undo_key()}, "aqb", NONE,
     "1.2"},
    {"line_deletion_is_undone",
     "one\ntwo\nthree",
     NONE,
     {cursor("2.1"), key("BackSpace", CONTROL), undo_key()},
     "one\ntwo\nthree",
     NONE},
    {"last_line_deletion_is_undone",
     "one\ntwo\nthree",
     NONE,
     {cursor("3.2"), key("BackSpace", CONTROL), undo_key()},
     "one\ntwo\nthree",
     NONE},
    {"deleted_formatted_text_comes_back_with_its_formats",
     "abcdefghijkl",
     HEADING_AND_BOLD,
     {select("1.1", "1.7"), key("BackSpace"), undo_key()},
     "abcdefghijkl",
     HEADING_AND_BOLD},
    {"a_plain_character_between_formats_comes_back_plain",
     "abcdefghijkl",
     BOLD_AROUND,
     {select("1.2", "1.3"), key("Delete"), undo_key()},
     "abcdefghijkl",
     BOLD_AROUND},
    {"a_format_toggle_over_a_heading_and_bold_is_one_step",
     "abcdefghijkl",
     HEADING_AND_BOLD,
     {select("1.0", "1.9"), format("heading2"), undo_key()},
     "abcdefghijkl",
     HEADING_AND_BOLD},
    {"format_toggle_then_redo",
     "abcdefghijkl",
     HEADING_AND_BOLD,
     {select("1.0", "1.9"), format("heading2"), undo_key(), redo_key()},
     "abcdefghijkl",
     R"([{"type":"bold","ranges":[["1.2","1.5"]]},{"type":"heading2","ranges":[["1.0","1.9"]]}])"},
    {"format_toggles_and_typing_undo_in_order",
     "",
     NONE,
     {type("hello"), select("1.0", "1.3"), format("bold"), select("1.1", "1.4"), format("italic"), undo_key()},
     "hello",
     R"([{"type":"bold","ranges":[["1.0","1.3"]]}])"},
    {"undoing_past_a_toggle_reaches_the_typing",
     "",
     NONE,
     {type("hello"), select("1.0", "1.3"), format("bold"), undo_key(), undo_key()},
     "",
     NONE},
    {"typing_after_a_toggle_is_a_new_step",
     "",
     NONE,
     {type("ab"), select("1.0", "1.2"), format("bold"), cursor("1.2"), type("c"), undo_key()},
     "ab",
     R"([{"type":"bold","ranges":[["1.0","1.2"]]}])"},
    {"redo_with_control_shift_z", "", NONE, {type("abc"), undo_key(), redo_key()}, "abc", NONE, "1.3"},
    {"redo_with_a_lower_case_z", "", NONE, {type("abc"), undo_key(), key("z", CONTROL | SHIFT)}, "abc", NONE},
    {"redo_with_control_y", "", NONE, {type("abc"), undo_key(), key("y", CONTROL)}, "abc", NONE},
    {"undo_and_redo_with_command", "", NONE, {type("ab"), key("z", COMMAND), key("y", COMMAND), key("z", COMMAND)},
     "", NONE},
    {"new_typing_drops_the_redo_branch", "", NONE, {type("abc"), undo_key(), type("x"), redo_key()}, "x", NONE},
    {"undo_with_nothing_to_undo_changes_nothing", "note", NONE, {undo_key(), redo_key()}, "note", NONE},
    {"redo_after_undoing_a_deletion", "hello", NONE, {select("1.1", "1.4"), key("BackSpace"), undo_key(), redo_key()},
     "ho", NONE, "1.1"},
    {"characters_beyond_the_basic_plane_count_as_two",
     "x\U0001F600y",
     NONE,
     {remove("1.1", "1.3"), insert("1.1", "\U0001F431\U0001F431"), insert("1.5", "z"), undo_key(), undo_key(),
      undo_key()},
     "x\U0001F600y",
     NONE},
    {"text_inserted_at_the_end_goes_before_the_closing_newline",
     "ab",
     NONE,
     {insert("end", "cd\nef"), undo_key()},
     "ab",
     NONE},
    {"a_deletion_reaching_the_end_keeps_the_closing_newline",
     "ab\ncd",
     NONE,
     {remove("2.0", "end"), undo_key()},
     "ab\ncd",
     NONE},
    {"a_format_key_is_one_step",
     "",
     NONE,
     {type("hello"), select("1.0", "1.5"), key("b", CONTROL), undo_key()},
     "hello",
     NONE},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

// Tests call start_on first, then feed actions to run, and look at the result through saved,
// cursor_index or the widget itself.
struct UndoTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    // Set before any test body starts the program, so wait steps and save delays move with
    // advance() instead of real time.
    use_fake_time();
  }

  /// Starts the program on a note file holding `text` and `formatting`, the editor focused.
  void start_on(const std::string& text, const char* formatting) {
    // The closing newline is added here, which is why the case tables leave it out of both the
    // text and the expected content.
    nlohmann::json note{{"content", text + "\n"}, {"formatting", nlohmann::json::parse(formatting)}};
    write_file(core::NOTE_FILE_NAME, note.dump());
    start();
    tcl({"update"});
    // Tk hands key events to the window that has the focus, so without this the generated presses
    // could miss the editor. -force takes the focus even when the application does not hold it;
    // the updates on either side let pending window events finish.
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    // Discards what was printed during startup, so saved_line_printed reports only later saves.
    take_lines();
  }

  // event generate runs the bindings before it returns, so the key's effect on the text can be
  // checked right after the call.
  void press(const char* keysym, int modifiers = 0) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
    drain();
  }

  void run(const Action& action) {
    switch (action.act) {
      case Act::type:
        // Goes byte by byte and uses each byte as a keysym. That works for plain letters, whose
        // keysym is the letter itself, but not for spaces, punctuation or multi-byte characters.
        for (const char* letter = action.a; *letter != '\0'; ++letter) press(std::string(1, *letter).c_str());
        break;
      case Act::key:
        press(action.a, action.n);
        break;
      case Act::wait:
        advance(action.n);
        break;
      case Act::select:
        // tag add extends an existing selection, so the old one has to go first or both ranges
        // would be selected.
        tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
        tcl({state.window.textbox, "tag", "add", "sel", action.a, action.b});
        tcl({state.window.textbox, "mark", "set", "insert", action.b});
        break;
      case Act::format:
        // Works on the current selection, so a select action has to come before it.
        app::toggle_format(state, action.a);
        break;
      case Act::cursor:
        // Tk replaces a selection that touches the cursor when a key is typed. In
        // typing_after_a_toggle_is_a_new_step, the "c" typed at 1.2 would otherwise overwrite the
        // selected "ab".
        tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
        tcl({state.window.textbox, "mark", "set", "insert", action.a});
        break;
      case Act::paste:
        // clipboard append adds to what is already there, so without the clear a second paste
        // would also bring the first one's text.
        tcl({"clipboard", "clear"});
        tcl({"clipboard", "append", action.a});
        press("v", CONTROL);
        break;
      case Act::insert:
        // Goes straight to the widget command, past the key bindings, so these changes reach the
        // history without any key press.
        tcl({state.window.textbox, "insert", action.a, action.b});
        break;
      case Act::remove:
        tcl({state.window.textbox, "delete", action.a, action.b});
        break;
      case Act::replace:
        tcl({state.window.textbox, "replace", action.a, action.b, "R"});
        break;
    }
  }

  /// Puts a procedure in front of the editor's command that refuses calls matching `pattern` (a glob
  /// over the words after the path, e.g. "delete *").
  void refuse(const char* pattern) {
    // The real command lives on under the new name while the procedure takes over its old one.
    // Call this after start_on, once the steps that must succeed are done, and once per test: the
    // refusal stays in force, and a second rename would hit a name already taken.
    tcl({"rename", state.window.textbox, "pw_test_textbox"});
    // The pattern is pasted between braces, so its own braces must balance. Calls that don't match
    // are passed on word for word in the caller's frame, and their result is returned unchanged.
    tcl({"proc", state.window.textbox, "args",
         std::string("if {[string match {") + pattern + "} $args]} {return -code error refused}\n" +
             "return [uplevel 1 [list pw_test_textbox {*}$args]]"});
  }

  /// Saves now and returns the note file written.
  nlohmann::json saved() {
    // Saves directly instead of waiting for the delayed save, then reads the file back, so the
    // checks see what is on disk and not what is in memory.
    storage::save_note(state);
    return nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  }

  /// Returns true if a save was printed since the last look.
  bool saved_line_printed() {
    // Taking the lines uses them up: a second call returns false until another save prints. The
    // whole line must match, path included.
    std::vector<std::string> printed = take_lines();
    return std::find(printed.begin(), printed.end(), "Notes with formatting saved to: " + state.filepath) !=
           printed.end();
  }

  // Tk indices count lines from 1 and characters from 0, so the cursor after "hello" is at 1.5.
  std::string cursor_index() { return tcl({state.window.textbox, "index", "insert"}); }
};

struct UndoCaseTest : UndoTest, ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoCaseTest, SavesWhatTheStepsLeave) {
  const UndoCase& c = GetParam();
  start_on(c.text, c.formatting);
  for (const Action& action : c.actions) run(action);
  // Checked before the save, so the position is the one the last action left. Rows without a
  // cursor skip it.
  if (c.cursor != nullptr) {
    EXPECT_EQ(cursor_index(), c.cursor);
  }
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), std::string(c.content) + "\n");
  EXPECT_EQ(note.at("formatting"), nlohmann::json::parse(c.saved_formatting));
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoCaseTest, ::testing::ValuesIn(UNDO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// With -undo on, the widget would keep a second history beside the one in editing/, with its own
// idea of what a step is.
TEST_F(UndoTest, TkOwnUndoIsOffOnTheMainEditor) {
  start_on("", NONE);
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-undo"}), "0");
}

TEST_F(UndoTest, UndoNeverReachesPastALoad) {
  start_on("first", NONE);
  run(cursor("1.5"));
  run(type("abc"));
  // The file now holds "firstabc". The "de" typed next is never saved, so the load brings the text
  // back to that.
  storage::save_note(state);
  run(type("de"));
  storage::load_note(state);
  EXPECT_FALSE(editing::can_undo(state));
  run(undo_key());
  EXPECT_EQ(saved().at("content"), "firstabc\n");

  // What is typed after the load is undone, and nothing before it.
  run(cursor("1.0"));
  run(type("x"));
  run(undo_key());
  // The first undo takes back the "x"; this one finds nothing left. It must neither touch the
  // loaded text nor drop the redo step, which the last check looks for.
  run(undo_key());
  EXPECT_EQ(saved().at("content"), "firstabc\n");
  EXPECT_TRUE(editing::can_redo(state));
}

TEST_F(UndoTest, AnUndoneFormatToggleIsSavedWithoutAKey) {
  start_on("abcdefghijkl", HEADING_AND_BOLD);
  run(select("1.0", "1.9"));
  run(format("heading2"));
  // Lets the toggle's own save run and then discards its line, so a line found later can only come
  // from the undo.
  advance(1000);
  take_lines();
  // Calls the program's undo directly, so the save that follows can't be due to key handling.
  EXPECT_TRUE(app::undo_note(state));
  EXPECT_TRUE(state.session->save_armed()) << "a tag-only step changes the note like any edit";
  advance(1000);
  EXPECT_TRUE(saved_line_printed());
  EXPECT_EQ(nlohmann::json::parse(read_file(core::NOTE_FILE_NAME)).at("formatting"),
            nlohmann::json::parse(HEADING_AND_BOLD));
}

TEST_F(UndoTest, UndoOfTypingIsSavedWithoutAKey) {
  start_on("", NONE);
  run(type("abc"));
  advance(1000);
  take_lines();
  EXPECT_TRUE(app::undo_note(state));
  advance(1000);
  EXPECT_TRUE(saved_line_printed());
  // Undoing the only typing empties the note, and the closing newline is all that is written.
  EXPECT_EQ(nlohmann::json::parse(read_file(core::NOTE_FILE_NAME)).at("content"), "\n");
}

TEST_F(UndoTest, RedoRecreatesAFormatTagThatWentAway) {
  start_on("abcdefghijkl", NONE);
  run(select("1.0", "1.4"));
  run(format("bold"));
  // The name is made of the kind and the range first formatted: 1.0 to 1.4 gives 1_0_1_4.
  std::string tag = "format_bold_1_0_1_4";
  std::string font = tcl({state.window.textbox, "tag", "cget", tag, "-font"});
  run(undo_key());
  // Undo takes the tag off the text; this removes its definition too, font included. Redo must
  // therefore set the font again, not just add the range.
  tcl({state.window.textbox, "tag", "delete", tag});
  run(redo_key());
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", tag, "-font"}), font);
  EXPECT_EQ(saved().at("formatting"), nlohmann::json::parse(R"([{"type":"bold","ranges":[["1.0","1.4"]]}])"));
}

TEST_F(UndoTest, TheOldestStepsGoPastTheStepLimit) {
  start_on("", NONE);
  // The limits are bytes, then steps. A mebibyte is far more than five letters need, so only the
  // limit of 3 steps can cut here.
  editing::set_undo_limits(state, {std::size_t{1} << 20, 3});
  for (const char* letters : {"a", "b", "c", "d", "e"}) {
    // Moving back to the start splits the typing into one step per letter and builds "edcba".
    // Three undos remove e, d and c; the last two find nothing, which leaves "ba".
    run(cursor("1.0"));
    run(type(letters));
  }
  for (int i = 0; i < 5; ++i) run(undo_key());
  EXPECT_EQ(saved().at("content"), "ba\n");
}

TEST_F(UndoTest, TheOldestStepsGoPastTheByteLimit) {
  start_on("", NONE);
  editing::set_undo_limits(state, {4096, 1000});
  run(type("ab"));
  // The temporary string lives until run returns, which is long enough for the pointer the Action
  // holds.
  run(insert("end", std::string(5000, 'x').c_str()));
  EXPECT_FALSE(editing::can_undo(state)) << "a step bigger than the limit is not kept, nor anything older";
  EXPECT_LE(editing::undo_bytes_stored(state), 4096u);
  // Shows that the history records again after being emptied: the "c" is undone while the text
  // whose steps were dropped stays.
  run(type("c"));
  run(undo_key());
  EXPECT_EQ(saved().at("content"), "ab" + std::string(5000, 'x') + "\n");
}

TEST_F(UndoTest, ManySmallStepsStayWithinTheByteLimit) {
  start_on("", NONE);
  editing::set_undo_limits(state, {8192, 1000});
  // 200 steps stay well under the limit of 1000, so only the byte limit can drop any. The newest
  // must survive, hence the can_undo check.
  for (int i = 0; i < 200; ++i) {
    run(cursor("1.0"));
    run(type("a"));
  }
  EXPECT_LE(editing::undo_bytes_stored(state), 8192u);
  EXPECT_TRUE(editing::can_undo(state));
}

TEST_F(UndoTest, AReplaceIsUndoneAndRedone) {
  start_on("abcdef", NONE);
  run(replace("1.1", "1.4"));
  // "bcd" gives way to "R". A single undo has to reverse both the deletion and the insertion, and
  // a single redo has to repeat both.
  EXPECT_EQ(saved().at("content"), "aRef\n");
  run(undo_key());
  EXPECT_EQ(saved().at("content"), "abcdef\n");
  run(redo_key());
  EXPECT_EQ(saved().at("content"), "aRef\n");
}

TEST_F(UndoTest, AChangeTheHooksCouldNotReadForgetsTheHistory) {
  start_on("abc", NONE);
  run(cursor("1.3"));
  run(type("de"));
  // Without a step to lose, the final check would pass even if nothing had been forgotten.
  ASSERT_TRUE(editing::can_undo(state));
  // The before hook cannot read this index; Tk, given a valid one, would still run the change.
  editing::undo_before_change(state, {"insert", "no such index", "x"});
  // The hooks are called as a pair with the same words, as around a real change, but no text is
  // changed in between.
  editing::undo_after_change(state, {"insert", "no such index", "x"});
  EXPECT_FALSE(editing::can_undo(state));
}

TEST_F(UndoTest, AReplayTkRefusesThrowsAndForgetsTheHistory) {
  start_on("", NONE);
  run(type("ab"));
  run(cursor("1.0"));
  run(type("c"));
  // Undoing typed text means deleting it, so this makes the next undo fail inside Tk.
  refuse("delete *");
  EXPECT_THROW(editing::undo(state), std::exception);
  // The older "ab" step goes as well, although it was never tried: after a failed replay the
  // recorded positions can't be relied on to match the text.
  EXPECT_FALSE(editing::can_undo(state));
  EXPECT_FALSE(editing::can_redo(state));
  EXPECT_EQ(editor_text(), "cab\n");
}

TEST_F(UndoTest, AnUndoKeyTkRefusesChangesNothingAndForgetsTheHistory) {
  start_on("", NONE);
  run(type("ab"));
  refuse("delete *");
  // Unlike the direct call to editing::undo, the key press lets no exception out to the test.
  run(undo_key());
  EXPECT_EQ(editor_text(), "ab\n");
  EXPECT_FALSE(editing::can_undo(state));
}

TEST_F(UndoTest, AFormatStepThatCannotBeReadBackIsNotKeptNorAnythingBefore) {
  start_on("abcdefghijkl", NONE);
  run(type("x"));
  run(select("1.0", "1.4"));
  // Installed after the typing, so the "x" step is already recorded. Only reading the tag's
  // options is refused; adding the tag still works.
  refuse("tag cget *");
  run(format("bold"));
  EXPECT_FALSE(editing::can_undo(state));
  EXPECT_EQ(saved().at("formatting"), nlohmann::json::parse(R"([{"type":"bold","ranges":[["1.0","1.4"]]}])"))
      << "the toggle itself went through";
}

TEST_F(UndoTest, AnInsertWithTagListsIsRedoneWithThem) {
  start_on("ab", NONE);
  // Tk takes pairs of text and tag list here: "XY" gets the bold tag and "Z", with an empty list,
  // gets none. In "aXYZb" that makes bold run from 1.1 to 1.3.
  tcl({state.window.textbox, "insert", "1.1", "XY", "format_bold_x", "Z", ""});
  run(undo_key());
  EXPECT_EQ(saved().at("content"), "ab\n");
  run(redo_key());
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), "aXYZb\n");
  EXPECT_EQ(note.at("formatting"), nlohmann::json::parse(R"([{"type":"bold","ranges":[["1.1","1.3"]]}])"));
}

TEST_F(UndoTest, APlainGapInsideOneTagComesBackPlain) {
  start_on("abcdefgh", R"([{"type":"bold","ranges":[["1.0","1.2"]]}])");
  // The same tag on both sides of the gap: text put back there would take it unless told.
  tcl({state.window.textbox, "tag", "add", "format_bold_1_0_1_2", "1.3", "1.6"});
  run(select("1.2", "1.3"));
  run(key("Delete"));
  run(undo_key());
  EXPECT_EQ(editor_text(), "abcdefgh\n");
  // tag ranges lists start and end pairs. Had the "c" come back bold, the two runs would have
  // merged into the single pair 1.0 1.6.
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_2"}), "1.0 1.2 1.3 1.6");
}

/// A formatted note whose whole text is selected and deleted, then brought back.
struct SelectAllCase {
  const char* name;
  const char* text;        // the note file's content, without the closing newline
  const char* formatting;  // the note file's "formatting"
  /// Further runs of tags the load made (tag, start, end): one tag over several runs.
  std::vector<std::array<const char*, 3>> more_runs = {};
  /// What a save then writes as "formatting", when not `formatting`.
  const char* saved_formatting = nullptr;
};

const SelectAllCase SELECT_ALL_CASES[] = {
    {"overlapping_kinds_on_one_line",
     "abcdefghijklmnop",
     R"([{"type":"heading","ranges":[["1.0","1.9"]]},{"type":"bold","ranges":[["1.2","1.5"]]},
         {"type":"italic","ranges":[["1.4","1.7"]]},{"type":"underline","ranges":[["1.0","1.12"]]},
         {"type":"overstrike","ranges":[["1.4","1.5"]]}])"},
    {"ranges_across_lines",
     "first line\nx\U0001F600y second\n\nthird line",
     R"([{"type":"bold","ranges":[["1.2","2.4"]]},{"type":"italic","ranges":[["2.0","2.3"]]},
         {"type":"heading2","ranges":[["2.5","4.3"]]},{"type":"underline","ranges":[["1.9","4.10"]]}])"},
    {"one_tag_over_runs_apart",
     "abcdefghij\nklmnopqrst",
     R"([{"type":"bold","ranges":[["1.1","1.3"]]},{"type":"italic","ranges":[["1.2","2.2"]]}])",
     {{"format_bold_1_1_1_3", "1.6", "1.8"}, {"format_bold_1_1_1_3", "2.0", "2.5"}},
     R"([{"type":"bold","ranges":[["1.1","1.3"],["1.6","1.8"],["2.0","2.5"]]},
         {"type":"italic","ranges":[["1.2","2.2"]]}])"},
    {"tag_names_that_need_quoting",
     "abcdefghij",
     R"([{"type":"my {odd} kind","ranges":[["1.1","1.6"]]},{"type":"a\\b","ranges":[["1.3","1.8"]]},
         {"type":"bold","ranges":[["1.0","1.4"]]}])",
     {},
     // Tags of no kind stay in the editor but are not saved.
     R"([{"type":"bold","ranges":[["1.0","1.4"]]}])"},
    {"plain_text", "no formatting\nat all", NONE},
    {"empty_note", "", NONE},
};

void PrintTo(const SelectAllCase& c, std::ostream* out) { *out << c.name; }

/// The editor's text and every format tag with its runs, in tag order.
struct EditorContent {
  std::string text;
  std::vector<std::pair<std::string, std::vector<widgets::TextSpan>>> tags;
  // Compares the tag lists in order, so a tag that comes back at another place in the tag order
  // counts as a difference, just like a changed run.
  bool operator==(const EditorContent&) const = default;
};

// GoogleTest prints this when a comparison fails. Only the size of the text is shown, so two texts
// of equal length look the same here.
std::ostream& operator<<(std::ostream& out, const EditorContent& content) {
  out << "text of " << content.text.size() << " bytes;";
  for (const auto& [tag, spans] : content.tags) {
    out << " " << tag << ":";
    for (const widgets::TextSpan& span : spans) out << " " << span.first << "-" << span.second;
  }
  return out;
}

struct SelectAllTest : UndoTest, ::testing::WithParamInterface<SelectAllCase> {
  // Reads only tags with the format prefix, so the selection, which differs before and after the
  // deletion, does not affect the comparison.
  EditorContent content() {
    EditorContent now{editor_text(), {}};
    for (widgets::TagSpans& tag : widgets::editor_tag_spans(state.editor, core::FORMAT_TAG_PREFIX))
      now.tags.emplace_back(std::move(tag.tag), std::move(tag.spans));
    return now;
  }

  /// Selects everything and deletes it with the Delete key.
  void delete_all() {
    // "end" lies past the closing newline, but Tk keeps that newline whatever is deleted, so the
    // emptied editor holds "\n".
    run(select("1.0", "end"));
    run(key("Delete"));
  }
};

TEST_P(SelectAllTest, UndoAndRedoPutBackExactlyTheTextAndItsTags) {
  const SelectAllCase& c = GetParam();
  start_on(c.text, c.formatting);
  // Added on the widget after the load, under tag names the load created, because a loaded range
  // gets a tag of its own and would not give one tag several runs.
  for (const auto& [tag, start, end] : c.more_runs) tcl({state.window.textbox, "tag", "add", tag, start, end});
  EditorContent before = content();
  std::vector<std::string> fonts;
  for (const auto& tag : before.tags) fonts.push_back(tcl({state.window.textbox, "tag", "cget", tag.first, "-font"}));

  delete_all();
  EditorContent emptied = content();
  EXPECT_EQ(emptied.text, "\n");
  run(undo_key());
  EXPECT_EQ(content(), before);
  run(redo_key());
  EXPECT_EQ(content(), emptied);
  // A second undo after the redo checks that replaying the deletion left the step complete, with
  // its tags as well as its text.
  run(undo_key());
  EXPECT_EQ(content(), before);
  // fonts was filled from before.tags in the same order, so one index serves both. It shows that
  // the tags came back with their look and not just their ranges.
  for (size_t i = 0; i < fonts.size(); ++i)
    EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", before.tags[i].first, "-font"}), fonts[i]) << before.tags[i].first;

  // What a save writes is the note as it was loaded.
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), std::string(c.text) + "\n");
  // Rows that add runs or use unknown kinds give their own expected value, since their save
  // differs from the formatting they loaded; the others must save exactly what was loaded.
  EXPECT_EQ(note.at("formatting"), nlohmann::json::parse(c.saved_formatting ? c.saved_formatting : c.formatting));
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectAllTest, ::testing::ValuesIn(SELECT_ALL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
