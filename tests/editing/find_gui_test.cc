// The find bar: matches highlighted and counted as the needle is typed,
// stepping through them with wrap-around, Escape keeping the match selected,
// highlights never saved, and the count following the text as it changes.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "core/data_files.h"
#include "core/format_kinds.h"
#include "editing/find.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "x_input.h"

namespace {

// Bits of the X event state, which Tk's -state option takes as a number: Shift is bit 0 and
// Control is bit 2. The values can be joined with | if a test needs both keys.
constexpr int SHIFT = 1;
constexpr int CONTROL = 4;

/// A note, the needle put in the bar, and what the bar and the editor then show.
struct NeedleCase {
  const char* name;
  // Leave the newline out of a row, since start_on adds it. A row that ended in one would give the
  // note an extra empty line.
  std::string text;  // the note, without its closing newline
  const char* cursor;
  std::string needle;
  const char* label;
  // Each end is the position just after the match, so "one" at the start of the note is "1.0",
  // "1.3". The list is twice as long as the number of matches.
  std::vector<std::string> highlights;  // the highlight tag's ranges, start and end in turn
  std::vector<std::string> selection;   // empty when the needle selects nothing
};

// This has to stand above NEEDLE_CASES, which copies it while the globals are set up. Within one
// source file they are set up from top to bottom, so further down it would still be unbuilt when
// the row reads it.
const std::string LONG_RUN(10000, 'a');

// The label and the selection both depend on the cursor. In "one one one" with the cursor at 1.2,
// the match at 1.0 starts before it, so the one at 1.4 is taken and the label is "2 of 3". In "one
// one" with the cursor at 1.6 no match starts later, so the choice wraps to 1.0.
const NeedleCase NEEDLE_CASES[] = {
    {"every_match_counted_first_selected", "One two one TWO one", "1.0", "one", "1 of 3",
     {"1.0", "1.3", "1.8", "1.11", "1.16", "1.19"}, {"1.0", "1.3"}},
    {"first_match_at_or_after_the_cursor", "one one one", "1.2", "one", "2 of 3",
     {"1.0", "1.3", "1.4", "1.7", "1.8", "1.11"}, {"1.4", "1.7"}},
    {"past_the_last_match_wraps_to_the_first", "one one", "1.6", "one", "1 of 2", {"1.0", "1.3", "1.4", "1.7"},
     {"1.0", "1.3"}},
    {"case_blind", "two TWO Two", "1.0", "tWo", "1 of 3", {"1.0", "1.3", "1.4", "1.7", "1.8", "1.11"},
     {"1.0", "1.3"}},
    {"case_blind_beyond_ascii", "\u00c4BC \u00e4bc", "1.0", "\u00e4bc", "1 of 2", {"1.0", "1.3", "1.4", "1.7"},
     {"1.0", "1.3"}},
    {"case_blind_in_greek_with_its_final_sigma", "\u03a3\u039f\u03a6\u039f\u03a3 \u03c3\u03bf\u03c6\u03bf\u03c2", "1.0",
     "\u03c3\u03bf\u03c6\u03bf\u03c3", "1 of 2", {"1.0", "1.5", "1.6", "1.11"}, {"1.0", "1.5"}},
    {"case_blind_in_cyrillic", "\u0416\u0423\u041a \u0436\u0443\u043a", "1.0", "\u0436\u0423\u043a", "1 of 2",
     {"1.0", "1.3", "1.4", "1.7"}, {"1.0", "1.3"}},
    // The Kelvin sign folds to "k" and capital sharp s to sharp s, both in fewer bytes.
    {"folds_into_fewer_bytes_keep_the_positions", "\u212a\u1e9e k\u00df", "1.0", "K\u00df", "1 of 2",
     {"1.0", "1.2", "1.3", "1.5"}, {"1.0", "1.2"}},
    {"tcl_syntax_is_plain_text", "a [exit] $x {b} \"q\";", "1.0", "[exit] $x {b} \"q\";", "1 of 1",
     {"1.2", "1.20"}, {"1.2", "1.20"}},
    {"regular_expression_characters_are_plain_text", "a.*b axxb a.*b", "1.0", ".*", "1 of 2",
     {"1.1", "1.3", "1.11", "1.13"}, {"1.1", "1.3"}},
    {"characters_beyond_the_basic_plane_count_as_two", "x\U0001F600y \U0001F600z", "1.0", "\U0001F600", "1 of 2",
     {"1.1", "1.3", "1.5", "1.7"}, {"1.1", "1.3"}},
    {"matches_on_later_lines", "ab\ncd ab\n\nab", "1.1", "AB", "2 of 3", {"1.0", "1.2", "2.3", "2.5", "4.0", "4.2"},
     {"2.3", "2.5"}},
    {"a_ten_thousand_character_needle", "x" + LONG_RUN + "y", "1.0", LONG_RUN, "1 of 1", {"1.1", "1.10001"},
     {"1.1", "1.10001"}},
    {"no_matches", "one two", "1.0", "three", "No matches", {}, {}},
    {"empty_needle_shows_nothing", "one two", "1.0", "", "", {}, {}},
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// NeedleCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const NeedleCase& c, std::ostream* out) { *out << c.name; }

/// How a character reaches the program.
enum class Arrival { TYPED, PASTED_FROM_ANOTHER_PROGRAM, PASTED_FROM_THIS_PROGRAM, IN_THE_NOTE_FILE };

/// Returns the X keysym of a UTF-8 character beyond U+FFFF ("U1F600").
std::string keysym_of(const std::string& utf8) {
  // The cast keeps bytes of 0x80 and up from turning negative before they are shifted. A string of
  // fewer than four bytes makes at() throw instead of reading past the end.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8.at(i)); };
  // Joins the payload bits of a four-byte sequence: 3 from the lead byte and 6 from each of the
  // others. For F0 9F 98 80 these are 0, 1F, 18 and 0, which gives 1F000 + 600 = 1F600. Shorter
  // sequences have another layout and must not be passed in.
  unsigned code = (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
  // The code has at most 21 bits, so "U", six hex digits and the closing zero need 8 characters at
  // most.
  char name[16];
  std::snprintf(name, sizeof name, "U%X", code);
  return name;
}

struct FindTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    // With the fake clock a test passes the bar's refresh delay by calling advance() instead of
    // waiting for it.
    use_fake_time();
  }

  /// Starts the program on a note holding `text` and focuses the editor with the cursor at `cursor`.
  void start_on(const std::string& text, const char* cursor = "1.0") {
    // The closing newline matches what the text widget itself keeps at the end of its text. The
    // formatting is an empty array, so a test that saves the note can tell that nothing was added
    // to it.
    nlohmann::json note{{"content", text + "\n"}, {"formatting", nlohmann::json::array()}};
    // The note has to be on disk before start(), because the program loads its text from there.
    write_file(core::NOTE_FILE_NAME, note.dump());
    start();
    tcl({"update"});
    // Tk hands generated key events to the window with the focus, so the editor must really have
    // it. -force takes the focus even when another program holds it, and the update that follows
    // lets the change arrive.
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    // Set only once the text is loaded: in a still empty editor, Tk would pull an index such as
    // 1.6 back to the end of the text.
    tcl({state.window.textbox, "mark", "set", "insert", cursor});
    take_lines();
  }

  /// Presses a key in the window with the focus (given as `widget`, whose toplevel has it).
  void press(const std::string& widget, const char* keysym, int modifiers = 0) {
    // Sends only the press, with no release after it. The keysym must be on the current keyboard
    // mapping, which is why bring_in adds a key for characters that ordinary keyboards lack.
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
    drain();
  }

  /// Opens the bar with Control+F in the editor.
  void open_bar() {
    press(state.window.textbox, "f", CONTROL);
    tcl({"update"});
  }

  /// Puts the needle in the entry at once, as a paste would, and lets the search run.
  void set_needle(const std::string& needle) {
    std::string entry = editing::find_entry_path(state);
    // The deletion and the insertion both come before drain(), so the search, which waits for Tk
    // to be idle, meets the new needle and not the empty entry in between. An empty needle simply
    // leaves the entry empty.
    tcl({entry, "delete", 0, "end"});
    tcl({entry, "insert", 0, needle});
    drain();
  }

  std::string label() { return tcl({editing::find_label_path(state), "cget", "-text"}); }
  // Tk returns one flat list in text order, with start and end in turn. A tag that covers nothing
  // gives an empty list.
  std::vector<std::string> ranges(const char* tag) {
    return tk::call_list(interp, {state.window.textbox, "tag", "ranges", tag});
  }
  std::vector<std::string> highlights() { return ranges(editing::FIND_MATCH_TAG); }
  std::vector<std::string> selection() { return ranges("sel"); }
  // Tk names the geometry manager that holds the window, and gives an empty string once the bar is
  // unpacked. The window must exist, or Tk reports an error instead of an answer.
  bool bar_shown() { return tcl({"winfo", "manager", state.window.find_bar}) == "pack"; }

  /// Puts `text` (one character) at the insertion cursor of `widget`, which has the focus, the way `how`
  /// brings it in.
  void bring_in(const std::string& widget, Arrival how, const std::string& text) {
    switch (how) {
      case Arrival::TYPED: {
        std::string keysym = keysym_of(text);
        // The key lives until the end of this block, so it outlasts the press that needs it.
        ExtraKey key(keysym);
        tcl({"update"});  // Tk takes in the new keyboard mapping
        press(widget, keysym.c_str());
        break;
      }
      case Arrival::PASTED_FROM_ANOTHER_PROGRAM: {
        // An X clipboard is read from its owner at the moment of the paste, so this owner has to
        // stay alive until drain() has finished.
        ForeignClipboard clipboard(text);
        tcl({"event", "generate", widget, "<<Paste>>"});
        drain();
        break;
      }
      case Arrival::PASTED_FROM_THIS_PROGRAM:
        // Append adds to what the clipboard already holds, so an earlier text has to be cleared
        // first or it would be pasted too.
        tcl({"clipboard", "clear"});
        tcl({"clipboard", "append", text});
        tcl({"event", "generate", widget, "<<Paste>>"});
        drain();
        break;
      case Arrival::IN_THE_NOTE_FILE:
        // Tests have to handle this arrival themselves by passing the character to start_on.
        // Reaching this case marks the test as failed but does not stop it.
        ADD_FAILURE() << "a note file's text is there from the start";
        break;
    }
  }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one FindTest already has through GuiTest.
struct NeedleCaseTest : FindTest, ::testing::WithParamInterface<NeedleCase> {};

TEST_P(NeedleCaseTest, HighlightsCountsAndSelects) {
  const NeedleCase& c = GetParam();
  start_on(c.text, c.cursor);
  open_bar();
  set_needle(c.needle);
  EXPECT_EQ(label(), c.label);
  EXPECT_EQ(highlights(), c.highlights);
  EXPECT_EQ(selection(), c.selection);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NeedleCaseTest, ::testing::ValuesIn(NEEDLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindTest, ControlFShowsTheBarBelowTheEditorInItsColoursWithTheFocusInTheEntry) {
  start_on("text");
  // The colours change after start_on has let the window paint, so the bar has to take them from
  // the editor as they are when it opens, not as they were at the start.
  tcl({state.window.textbox, "configure", "-background", "#102030", "-foreground", "#e0d0c0"});
  open_bar();
  ASSERT_TRUE(bar_shown());
  EXPECT_EQ(tcl({"focus"}), editing::find_entry_path(state));
  std::vector<std::string> info = tk::call_list(interp, {"pack", "info", state.window.find_bar});
  auto option = [&](const std::string& name) {
    // The options come as a flat list of names and values, hence the steps of two. A missing
    // option gives an empty string, which fails the comparison that asked for it.
    for (size_t i = 0; i + 1 < info.size(); i += 2)
      if (info[i] == name) return info[i + 1];
    return std::string();
  };
  EXPECT_EQ(option("-in"), state.window.editor_view);
  EXPECT_EQ(option("-side"), "bottom");
  EXPECT_EQ(option("-fill"), "x");
  EXPECT_EQ(tk::call_list(interp, {"pack", "slaves", state.window.editor_view}).front(), state.window.find_bar)
      << "packed ahead of the editor, the bar keeps its height and the editor shrinks";
  std::string entry = editing::find_entry_path(state);
  EXPECT_EQ(tcl({entry, "cget", "-background"}), "#102030");
  EXPECT_EQ(tcl({entry, "cget", "-foreground"}), "#e0d0c0");
  EXPECT_EQ(tcl({state.window.find_bar, "cget", "-background"}), "#102030");
  EXPECT_EQ(tcl({editing::find_label_path(state), "cget", "-foreground"}), "#e0d0c0");
}

TEST_F(FindTest, TheBarOpensEvenBeforeTheViewsBuiltAfterTheFirstPaint) {
  // The bar is built once the window has painted; a key that comes sooner builds it first.
  write_file("notes.json", R"({"content": "one two one\n", "formatting": []})");
  // Started directly and with no update, unlike start_on, so the window has not painted yet. The
  // assertion after it makes sure that the bar is still unbuilt, since otherwise the test would
  // prove nothing.
  app::start_app(state, interp, env.emplace(*disk), dir);
  ASSERT_EQ(tcl({"winfo", "exists", state.window.find_bar}), "0");
  tcl({"find_next"});
  ASSERT_TRUE(bar_shown());
  set_needle("one");
  EXPECT_EQ(label(), "1 of 2");
  // The build after the paint leaves the open bar as it is.
  tcl({"update"});
  EXPECT_TRUE(bar_shown());
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.0", "1.3", "1.8", "1.11"}));
}

TEST_F(FindTest, TypingTheNeedleSearchesAsItGoes) {
  start_on("one two one");
  open_bar();
  std::string entry = editing::find_entry_path(state);
  press(entry, "o");
  // The "o" of "two" counts as well, at 1.6, so there are three matches until the "n" rules it
  // out. The selection then still starts at 1.0: a longer needle grows the current match and does
  // not step to the next.
  EXPECT_EQ(label(), "1 of 3");
  press(entry, "n");
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.0", "1.2"}));
  press(entry, "x");
  EXPECT_EQ(label(), "No matches");
  EXPECT_TRUE(highlights().empty());
  press(entry, "BackSpace");
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.0", "1.2", "1.8", "1.10"}));
}

TEST_F(FindTest, ReturnF3AndTheirShiftedKeysStepThroughTheMatchesWrappingAround) {
  start_on("one one one");
  open_bar();
  set_needle("one");
  std::string entry = editing::find_entry_path(state);
  struct Step {
    const char* keysym;
    int modifiers;
    const char* label;
    const char* start;
  };
  // Each row goes on from where the one before it stopped, starting at "1 of 3", so the rows
  // cannot be reordered on their own. The matches visited are 2, 3, 1, 3, 2, 3, 2, which wraps
  // once in each direction.
  const Step steps[] = {
      {"Return", 0, "2 of 3", "1.4"},     {"F3", 0, "3 of 3", "1.8"},         {"Return", 0, "1 of 3", "1.0"},
      {"Return", SHIFT, "3 of 3", "1.8"}, {"F3", SHIFT, "2 of 3", "1.4"},      {"KP_Enter", 0, "3 of 3", "1.8"},
      {"KP_Enter", SHIFT, "2 of 3", "1.4"},
  };
  for (const Step& step : steps) {
    press(entry, step.keysym, step.modifiers);
    EXPECT_EQ(label(), step.label) << step.keysym << " " << step.modifiers;
    // Stops the test if nothing is selected, because the next line reads the first element.
    ASSERT_EQ(selection().size(), 2u);
    EXPECT_EQ(selection()[0], step.start) << step.keysym << " " << step.modifiers;
  }
  EXPECT_EQ(tcl({"focus"}), entry) << "stepping leaves the focus in the entry";
}

// Tk's Entry class takes Control+F for a step to the right; in the bar it is Find, as in the editor.
TEST_F(FindTest, ControlFInTheBarSelectsTheWholeNeedleAgain) {
  start_on("one two");
  open_bar();
  set_needle("one");
  std::string entry = editing::find_entry_path(state);
  tcl({entry, "selection", "clear"});
  // With the cursor at 1 and nothing selected, the two meanings of the key can be told apart: a
  // step to the right would leave the cursor at 2, while Find selects from 0 to 3 and puts it at
  // 3.
  tcl({entry, "icursor", 1});
  press(entry, "f", CONTROL);
  EXPECT_EQ(tcl({entry, "selection", "present"}), "1");
  EXPECT_EQ(tcl({entry, "index", "sel.first"}), "0");
  EXPECT_EQ(tcl({entry, "index", "sel.last"}), "3");
  EXPECT_EQ(tcl({entry, "index", "insert"}), "3");
  EXPECT_EQ(tcl({entry, "get"}), "one");
  EXPECT_EQ(tcl({"focus"}), entry);
}

TEST_F(FindTest, F3InTheEditorStepsFromTheCursor) {
  start_on("one one one");
  open_bar();
  set_needle("one");
  tcl({"focus", "-force", state.window.textbox});
  tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  // The cursor now stands inside the second match. A step from the old match at 1.0 would reach
  // 1.4, but the next match that starts after the cursor is at 1.8. Shift+F3 then goes back to
  // 1.4.
  tcl({state.window.textbox, "mark", "set", "insert", "1.5"});
  press(state.window.textbox, "F3");
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.8", "1.11"}));
  EXPECT_EQ(label(), "3 of 3");
  press(state.window.textbox, "F3", SHIFT);
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.4", "1.7"}));
}

TEST_F(FindTest, F3WithTheBarClosedOpensIt) {
  start_on("one one");
  press(state.window.textbox, "F3");
  EXPECT_TRUE(bar_shown());
  // bar_shown asks Tk whether the bar is packed and this asks the program's own state; the two
  // have to agree.
  EXPECT_TRUE(editing::find_bar_open(state));
}

TEST_F(FindTest, EscapeClosesTheBarKeepsTheMatchSelectedAndFocusesTheEditor) {
  start_on("one one one");
  open_bar();
  set_needle("one");
  std::string entry = editing::find_entry_path(state);
  // Moves on to the second match, so that the checks after Escape can tell a kept match at 1.4
  // from a fresh search that starts again at 1.0.
  press(entry, "Return");
  press(entry, "Escape");
  tcl({"update"});
  EXPECT_FALSE(bar_shown());
  EXPECT_FALSE(editing::find_bar_open(state));
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.4", "1.7"}));
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "1.4");
  EXPECT_TRUE(highlights().empty()) << "the highlight goes with the bar";
  EXPECT_EQ(tcl({"focus"}), state.window.textbox);
}

TEST_F(FindTest, ReopeningSelectsTheOldNeedleSoTypingReplacesIt) {
  start_on("one two");
  open_bar();
  set_needle("one");
  press(editing::find_entry_path(state), "Escape");
  open_bar();
  std::string entry = editing::find_entry_path(state);
  EXPECT_EQ(tcl({entry, "selection", "present"}), "1");
  EXPECT_EQ(label(), "1 of 1") << "the old needle is found again";
  press(entry, "t");
  EXPECT_EQ(tcl({entry, "get"}), "t");
  EXPECT_EQ(label(), "1 of 1");
  // The label reads "1 of 1" for the old needle and for "t" alike, so it is the selection at 1.4
  // that shows the new needle was searched.
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.4", "1.5"}));
}

TEST_F(FindTest, TheHighlightIsNeverSaved) {
  start_on("one two one");
  open_bar();
  set_needle("one");
  // The highlight must be there when the note is saved, or an empty formatting list would say
  // nothing about it.
  ASSERT_FALSE(highlights().empty());
  storage::save_note(state);
  nlohmann::json note = nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  EXPECT_EQ(note.at("content"), "one two one\n");
  EXPECT_EQ(note.at("formatting"), nlohmann::json::array());
  EXPECT_FALSE(core::is_format_tag(editing::FIND_MATCH_TAG));
}

TEST_F(FindTest, TheSelectedMatchShowsAboveItsHighlight) {
  start_on("one");
  open_bar();
  std::vector<std::string> tags = tk::call_list(interp, {state.window.textbox, "tag", "names"});
  // Tk lists tags from the lowest priority to the highest, and where two set the same option the
  // higher one shows. A smaller position therefore means drawn underneath.
  auto position = [&](const std::string& tag) { return std::find(tags.begin(), tags.end(), tag) - tags.begin(); };
  EXPECT_LT(position(editing::FIND_MATCH_TAG), position("sel"));
}

TEST_F(FindTest, TheCountFollowsTheTextChangingUnderTheBar) {
  start_on("one two one");
  open_bar();
  set_needle("one");
  ASSERT_EQ(label(), "1 of 2");
  tcl({state.window.textbox, "insert", "end", " one"});
  advance(editing::FIND_REFRESH_DELAY_MS);
  EXPECT_EQ(label(), "1 of 3");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.0", "1.3", "1.8", "1.11", "1.12", "1.15"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.0", "1.3"})) << "a change under the bar selects nothing new";

  tcl({state.window.textbox, "delete", "1.0", "end"});
  advance(editing::FIND_REFRESH_DELAY_MS);
  EXPECT_EQ(label(), "No matches");
  EXPECT_TRUE(highlights().empty());
}

// The bar goes with the state that holds it; a refresh it left pending then finds it gone.
TEST_F(FindTest, ARefreshPendingWhenTheBarGoesDoesNothing) {
  start_on("one two one");
  open_bar();
  set_needle("one");
  ASSERT_EQ(label(), "1 of 2");
  tcl({state.window.textbox, "insert", "end", " one"});
  // Dropped after the insertion has asked for a refresh but before its delay is over. The label
  // and highlights then keep their old values, although the text by now holds three matches.
  state.find.reset();
  advance(editing::FIND_REFRESH_DELAY_MS);
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.0", "1.3", "1.8", "1.11"}));
}

TEST_F(FindTest, ChangesWhileTheBarIsClosedAreFoundOnReopening) {
  start_on("one");
  open_bar();
  set_needle("one");
  press(editing::find_entry_path(state), "Escape");
  tcl({state.window.textbox, "insert", "end", " one"});
  open_bar();
  EXPECT_EQ(label(), "1 of 2");
}

TEST_F(FindTest, ManyMatchesAreAllHighlightedOnceTkIsIdle) {
  std::string text;
  // Two matches on each of 5000 lines make 10000 matches, and so 20000 range ends.
  for (int line = 0; line < 5000; ++line) text += "ab ab\n";
  start_on(text);
  open_bar();
  set_needle("ab");
  EXPECT_EQ(label(), "1 of 10000");
  EXPECT_EQ(highlights().size(), 20000u);
  set_needle("b");
  std::vector<std::string> shown = highlights();
  ASSERT_EQ(shown.size(), 20000u) << "the old highlights all went";
  EXPECT_EQ(shown[0], "1.1");
  EXPECT_EQ(shown[19998], "5000.4");
  set_needle("zz");
  EXPECT_TRUE(highlights().empty());
}

TEST_F(FindTest, StepsBeforeTheIdleSearchRunTakeItsFirstMatch) {
  start_on("one one");
  open_bar();
  std::string entry = editing::find_entry_path(state);
  // Both keys arrive before Tk is idle: the search for "one" has not run when Return comes.
  tcl({entry, "insert", 0, "one"});
  // Called with no drain() in between, so it has to run the waiting search itself. Searching and
  // then also stepping would end on "2 of 2" at 1.4.
  editing::find_next(state);
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.0", "1.3"}));
}

// A character beyond U+FFFF reaches Tk in more than one form: typed and pasted from another program
// it comes as four bytes of UTF-8, from this program and its files as a surrogate pair. Tk counts it
// as two characters either way.
const std::string GRIN = "\U0001F600";

struct ArrivalCase {
  const char* name;
  Arrival how;
};

void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

// The note file's row has to stay last, because the needle tests take only the first three rows.
const ArrivalCase ARRIVALS[] = {
    {"typed", Arrival::TYPED},
    {"pasted_from_another_program", Arrival::PASTED_FROM_ANOTHER_PROGRAM},
    {"pasted_from_this_program", Arrival::PASTED_FROM_THIS_PROGRAM},
    {"in_the_note_file", Arrival::IN_THE_NOTE_FILE},
};

struct EmojiInTheNoteTest : FindTest, ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(EmojiInTheNoteTest, TextAroundItAndItselfAreFoundInTheirPlaces) {
  Arrival how = GetParam().how;
  if (how == Arrival::IN_THE_NOTE_FILE) {
    start_on("Abc " + GRIN + "abc" + GRIN);
  } else {
    // The cursor at 1.4 puts the first emoji between the space and "abc". The second goes in just
    // before the closing newline, so the text equals that of the note file case.
    start_on("Abc abc", "1.4");
    bring_in(state.window.textbox, how, GRIN);
    tcl({state.window.textbox, "mark", "set", "insert", "end - 1 chars"});
    bring_in(state.window.textbox, how, GRIN);
  }
  // Every way in has to give the same text before the positions below mean anything. The emoji
  // takes 1.4 to 1.6, which moves "abc" to 1.6 and the second emoji to 1.9.
  ASSERT_EQ(editor_text(), "Abc " + GRIN + "abc" + GRIN + "\n");
  // Bringing in the emoji left the cursor near the end, from where the search would not choose the
  // first match.
  tcl({state.window.textbox, "mark", "set", "insert", "1.0"});
  open_bar();
  set_needle("ABC");
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.0", "1.3", "1.6", "1.9"}));
  set_needle(GRIN);
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.4", "1.6", "1.9", "1.11"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.4", "1.6"}));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, EmojiInTheNoteTest, ::testing::ValuesIn(ARRIVALS),
                         [](const auto& info) { return std::string(info.param.name); });

struct EmojiInTheNeedleTest : FindTest, ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(EmojiInTheNeedleTest, FindsItWithTheTextAfterIt) {
  // The emoji stand at 1.1, 1.5 and 1.9, each two characters wide. Adding "b" to the needle drops
  // the third, which "c" follows, and keeps the second, as case does not matter. Each match is
  // then three characters long: 1.1 to 1.4 and 1.5 to 1.8.
  start_on("a" + GRIN + "b " + GRIN + "B " + GRIN + "c");
  open_bar();
  std::string entry = editing::find_entry_path(state);
  bring_in(entry, GetParam().how, GRIN);
  ASSERT_EQ(tcl({entry, "get"}), GRIN);
  EXPECT_EQ(label(), "1 of 3");
  press(entry, "b");
  EXPECT_EQ(label(), "1 of 2");
  EXPECT_EQ(highlights(), (std::vector<std::string>{"1.1", "1.4", "1.5", "1.8"}));
  EXPECT_EQ(selection(), (std::vector<std::string>{"1.1", "1.4"}));
}

// The needle is typed or pasted; a note file's text never reaches the entry.
INSTANTIATE_TEST_SUITE_P(Arrivals, EmojiInTheNeedleTest, ::testing::ValuesIn(ARRIVALS, ARRIVALS + 3),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
