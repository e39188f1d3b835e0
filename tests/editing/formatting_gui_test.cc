// Toggling formats on the main editor's selection: which tags the toolbar
// adds and removes, what Tk shows, and what reaches the note file.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "app/views.h"
#include "core/data_files.h"
#include "editing/formatting.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/call.h"

namespace {

/// Text every formatting case starts from: one line, columns 0 to 11.
constexpr const char* LINE = "abcdefghijkl";

/// One toolbar click: the kind toggled over the selection start..end.
struct Click {
  // Doubles as the "type" of an entry in the saved array, so a kind must be spelled the same way
  // in the clicks and in `saved`.
  const char* kind;
  const char* start;
  // Exclusive, as in Tk text ranges: 1.0 to 1.5 covers columns 0 to 4, which is why bold_on
  // expects column 5 in the editor's own font.
  const char* end;
};

/// What one character shows: its font (nullptr: the editor's own) and decorations.
struct Shown {
  const char* index;
  const char* font;  // a Tk font description, compared through `font actual`
  // The defaults make a case that gives just an index and a font also assert that neither
  // decoration shows there.
  bool underline = false;
  bool overstrike = false;
};

/// One formatting scenario and its outcome on screen and in the note file.
struct FormatCase {
  const char* name;
  // Applied in order, with a fresh selection before each. The order matters because a toggle
  // depends on the tags that earlier clicks left behind.
  std::vector<Click> clicks;
  std::vector<Shown> shown;
  // Compared as parsed JSON, so spacing is free but the order of entries and ranges counts.
  // Entries follow tag priority, lowest first, and a tag left without ranges has no entry: bold on
  // and off again gives [].
  const char* saved;  // the expected "formatting" array of the note file
};

// No size is given here or in ITALIC, so Tk fills in its default. That is why bold laid over a 25
// point heading is expected to show at the default size.
constexpr const char* BOLD = "-family Helvetica -weight bold -slant roman";
constexpr const char* ITALIC = "-family Helvetica -weight normal -slant italic";
constexpr const char* HEADING = "-family Helvetica -size 25 -weight bold";
constexpr const char* HEADING2 = "-family Helvetica -size 20 -weight bold";
constexpr const char* HEADING3 = "-family Helvetica -size 17 -weight bold";

// The first selected character decides a toggle. In removal_takes_only_tags_on_first_char the last
// click spans 1.0 to 1.9, but column 0 carries just the tag of 1.0..1.3, so that tag goes and
// 1.6..1.9 stays bold. Heading kinds displace one another: heading2 over 1.2..1.5 cuts the heading
// into 1.0..1.2 and 1.5..1.9. Where column 5 has both heading and heading2, toggling heading
// strips both from 1.5..1.7 and adds nothing. A newly created tag outranks older ones, but a
// reused tag keeps its rank, so bold switched on again stays beneath italic.
const FormatCase FORMAT_CASES[] = {
    {"bold_on",
     {{"bold", "1.0", "1.5"}},
     {{"1.0", BOLD}, {"1.4", BOLD}, {"1.5", nullptr}},
     R"([{"type":"bold","ranges":[["1.0","1.5"]]}])"},
    {"bold_on_then_off",
     {{"bold", "1.0", "1.5"}, {"bold", "1.0", "1.5"}},
     {{"1.0", nullptr}, {"1.4", nullptr}},
     R"([])"},
    {"plain_first_char_gets_one_new_tag_over_bold_inside",
     {{"bold", "1.3", "1.5"}, {"bold", "1.0", "1.8"}},
     {{"1.0", BOLD}, {"1.4", BOLD}, {"1.7", BOLD}, {"1.8", nullptr}},
     R"([{"type":"bold","ranges":[["1.3","1.5"]]},{"type":"bold","ranges":[["1.0","1.8"]]}])"},
    {"removal_takes_only_tags_on_first_char",
     {{"bold", "1.0", "1.3"}, {"bold", "1.6", "1.9"}, {"bold", "1.0", "1.9"}},
     {{"1.0", nullptr}, {"1.2", nullptr}, {"1.7", BOLD}},
     R"([{"type":"bold","ranges":[["1.6","1.9"]]}])"},
    {"partial_removal_leaves_one_tag_with_two_ranges",
     {{"bold", "1.0", "1.9"}, {"bold", "1.3", "1.6"}},
     {{"1.2", BOLD}, {"1.3", nullptr}, {"1.5", nullptr}, {"1.6", BOLD}},
     R"([{"type":"bold","ranges":[["1.0","1.3"],["1.6","1.9"]]}])"},
    {"heading2_replaces_heading_inside_it",
     {{"heading", "1.0", "1.9"}, {"heading2", "1.2", "1.5"}},
     {{"1.0", HEADING}, {"1.3", HEADING2}, {"1.6", HEADING}},
     R"([{"type":"heading","ranges":[["1.0","1.2"],["1.5","1.9"]]},{"type":"heading2","ranges":[["1.2","1.5"]]}])"},
    {"heading2_again_removes_it",
     {{"heading", "1.0", "1.9"}, {"heading2", "1.2", "1.5"}, {"heading2", "1.2", "1.5"}},
     {{"1.0", HEADING}, {"1.3", nullptr}, {"1.6", HEADING}},
     R"([{"type":"heading","ranges":[["1.0","1.2"],["1.5","1.9"]]}])"},
    {"heading_from_plain_into_heading2_keeps_both",
     {{"heading2", "1.4", "1.9"}, {"heading", "1.0", "1.9"}},
     {{"1.0", HEADING}, {"1.6", HEADING}, {"1.9", nullptr}},
     R"([{"type":"heading2","ranges":[["1.4","1.9"]]},{"type":"heading","ranges":[["1.0","1.9"]]}])"},
    {"heading_on_heading_and_heading2_removes_both_adds_nothing",
     {{"heading2", "1.4", "1.9"}, {"heading", "1.0", "1.9"}, {"heading", "1.5", "1.7"}},
     {{"1.4", HEADING}, {"1.5", nullptr}, {"1.6", nullptr}, {"1.7", HEADING}},
     R"([{"type":"heading2","ranges":[["1.4","1.5"],["1.7","1.9"]]},)"
     R"({"type":"heading","ranges":[["1.0","1.5"],["1.7","1.9"]]}])"},
    {"heading3_shows_small_heading",
     {{"heading3", "1.0", "1.4"}},
     {{"1.0", HEADING3}, {"1.4", nullptr}},
     R"([{"type":"heading3","ranges":[["1.0","1.4"]]}])"},
    {"bold_over_part_of_heading_shows_bold_at_default_size",
     {{"heading", "1.0", "1.9"}, {"bold", "1.2", "1.5"}},
     {{"1.0", HEADING}, {"1.3", BOLD}, {"1.6", HEADING}},
     R"([{"type":"heading","ranges":[["1.0","1.9"]]},{"type":"bold","ranges":[["1.2","1.5"]]}])"},
    {"removing_bold_from_heading_shows_heading_again",
     {{"heading", "1.0", "1.9"}, {"bold", "1.2", "1.5"}, {"bold", "1.2", "1.5"}},
     {{"1.3", HEADING}},
     R"([{"type":"heading","ranges":[["1.0","1.9"]]}])"},
    {"heading_leaves_bold_alone",
     {{"bold", "1.0", "1.9"}, {"heading", "1.0", "1.9"}, {"heading", "1.0", "1.9"}},
     {{"1.3", BOLD}},
     R"([{"type":"bold","ranges":[["1.0","1.9"]]}])"},
    {"bold_over_italic_shows_only_bold",
     {{"italic", "1.0", "1.5"}, {"bold", "1.0", "1.5"}},
     {{"1.2", BOLD}},
     R"([{"type":"italic","ranges":[["1.0","1.5"]]},{"type":"bold","ranges":[["1.0","1.5"]]}])"},
    {"reused_bold_tag_keeps_its_older_place_under_italic",
     {{"bold", "1.0", "1.5"}, {"bold", "1.0", "1.5"}, {"italic", "1.0", "1.5"}, {"bold", "1.0", "1.5"}},
     {{"1.2", ITALIC}},
     R"([{"type":"bold","ranges":[["1.0","1.5"]]},{"type":"italic","ranges":[["1.0","1.5"]]}])"},
    {"underline_and_overstrike_stack_on_bold",
     {{"bold", "1.0", "1.6"}, {"underline", "1.0", "1.4"}, {"overstrike", "1.2", "1.6"}},
     {{"1.0", BOLD, true, false}, {"1.3", BOLD, true, true}, {"1.5", BOLD, false, true}},
     R"([{"type":"bold","ranges":[["1.0","1.6"]]},{"type":"underline","ranges":[["1.0","1.4"]]},)"
     R"({"type":"overstrike","ranges":[["1.2","1.6"]]}])"},
    {"underline_off_again",
     {{"underline", "1.0", "1.4"}, {"underline", "1.0", "1.4"}},
     {{"1.1", nullptr, false, false}},
     R"([])"},
};

/// Names a case in test failure messages.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

/// The running program with helpers to select text and read back what Tk shows.
struct FormattingTest : GuiTest {
  /// Starts the program with LINE in the editor and no note file.
  void start_with_line() {
    start();
    tcl({state.window.textbox, "insert", "1.0", LINE});
  }

  /// Makes start..end the editor's only selection.
  void select(const char* start, const char* end) {
    // `tag add` extends the existing selection. Without this, selecting 1.6..1.9 after 1.0..1.3
    // would leave both ranges selected, and the next toggle would start from column 0.
    tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
    tcl({state.window.textbox, "tag", "add", "sel", start, end});
  }

  /// Returns the tags on the character at `index`, lowest priority first.
  std::vector<std::string> tags_at(const char* index) {
    return tk::call_list(interp, {state.window.textbox, "tag", "names", index});
  }

  /// Returns the value of `option` from the highest-priority tag at `index` that sets it ("" if none does).
  std::string top_tag_option(const char* index, const char* option) {
    std::vector<std::string> tags = tags_at(index);
    // Walks from the highest priority down, skipping tags that leave the option unset. At 1.3 of
    // the underline and overstrike case, those two tags lie above bold but set no font, so the
    // search goes on to the bold tag.
    for (auto tag = tags.rbegin(); tag != tags.rend(); ++tag) {
      std::string value = tcl({state.window.textbox, "tag", "cget", *tag, option});
      if (!value.empty()) return value;
    }
    return "";
  }

  /// Returns `font actual` of the font shown at `index`: the top tag's font, else the editor's.
  std::string shown_font(const char* index) {
    std::string font = top_tag_option(index, "-font");
    if (font.empty()) font = tcl({state.window.textbox, "cget", "-font"});
    // Resolving the description makes differently written fonts comparable: omitted options are
    // filled in, and a substitute for a missing family comes out the same on both sides.
    return tcl({"font", "actual", font});
  }

  /// Returns true if the top tag at `index` that sets `option` turns it on.
  bool decoration_on(const char* index, const char* option) {
    std::string value = top_tag_option(index, option);
    // The empty test has to come first, because std::stoi throws on an empty string. No tag
    // setting the option counts as off.
    return !value.empty() && std::stoi(value) != 0;
  }

  /// Returns the "formatting" array of the note file on disk.
  nlohmann::json saved_formatting() { return nlohmann::json::parse(read_file(core::NOTE_FILE_NAME)).at("formatting"); }

  /// Saves the editor now and returns the "formatting" array written.
  nlohmann::json save_and_read_formatting() {
    storage::save_note(state);
    return saved_formatting();
  }
};

// A separate test instance runs for each case, so no tags or note file carry over from one case to
// the next.
struct FormatCaseTest : FormattingTest, ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatCaseTest, ShowsAndSavesTheToggledFormats) {
  const FormatCase& c = GetParam();
  start_with_line();
  for (const Click& click : c.clicks) {
    select(click.start, click.end);
    // Calls the toggle directly. The wiring from button to kind is covered by the toolbar test
    // further down.
    editing::apply_format_to_selection(state, click.kind);
  }
  // Checked ahead of the save below, so that only output from the toggles is judged.
  EXPECT_TRUE(take_lines().empty()) << "a successful toggle prints nothing";

  for (const Shown& shown : c.shown) {
    // A null font means the editor's own -font. It is resolved here just as shown_font resolves
    // the displayed one, so both sides have the same form.
    std::string expected_font = tcl({"font", "actual", shown.font ? shown.font : tcl({state.window.textbox, "cget", "-font"})});
    EXPECT_EQ(shown_font(shown.index), expected_font) << "font at " << shown.index;
    EXPECT_EQ(decoration_on(shown.index, "-underline"), shown.underline) << "underline at " << shown.index;
    EXPECT_EQ(decoration_on(shown.index, "-overstrike"), shown.overstrike) << "overstrike at " << shown.index;
  }
  EXPECT_EQ(save_and_read_formatting(), nlohmann::json::parse(c.saved));
  // The extra newline is the one a Tk text widget keeps at its end.
  EXPECT_EQ(editor_text(), std::string(LINE) + "\n") << "formatting never changes the text";
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FormatCaseTest, ::testing::ValuesIn(FORMAT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

/// One toolbar button and the kind it toggles.
struct ToolbarCase {
  // A pointer to member, because the table is built before any window exists. The widget path is
  // read from state.window once the program has started.
  std::string app::MainWindow::*button;
  const char* kind;
};

const ToolbarCase TOOLBAR_CASES[] = {
    {&app::MainWindow::bold_button, "bold"},         {&app::MainWindow::italic_button, "italic"},
    {&app::MainWindow::underline_button, "underline"}, {&app::MainWindow::strickethrough_button, "overstrike"},
    {&app::MainWindow::heading_button, "heading"},   {&app::MainWindow::heading2_button, "heading2"},
    {&app::MainWindow::heading3_button, "heading3"},
};

// The tag name joins the kind and both selection ends, with dots turned into underscores: bold
// over 1.2 to 1.7 gives format_bold_1_2_1_7. Each kind is switched on and off again before the
// next, so the saved array must hold a single entry every time round.
TEST_F(FormattingTest, EachToolbarButtonTogglesItsKindWithATagNamedAfterTheSelection) {
  start_with_line();
  for (const ToolbarCase& c : TOOLBAR_CASES) {
    SCOPED_TRACE(c.kind);
    std::string tag = std::string("format_") + c.kind + "_1_2_1_7";
    select("1.2", "1.7");
    // `invoke` runs the button's command as a click would, with no pointer events needed.
    tcl({state.window.*c.button, "invoke"});
    std::vector<std::string> tags = tags_at("1.2");
    // Searched for rather than compared as a whole list, because the character can carry other
    // tags too, such as the selection.
    EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end());
    EXPECT_EQ(tk::call_list(interp, {state.window.textbox, "tag", "ranges", tag}), (std::vector<std::string>{"1.2", "1.7"}));
    EXPECT_EQ(save_and_read_formatting(),
              nlohmann::json::parse(std::string(R"([{"type":")") + c.kind + R"(","ranges":[["1.2","1.7"]]}])"));
    // There is no new select here, so this also depends on the selection surviving the first
    // toggle and the save.
    tcl({state.window.*c.button, "invoke"});
    // Looks at the ranges, not at whether the tag exists: a tag that was switched off can remain
    // defined without covering any text.
    EXPECT_TRUE(tk::call_list(interp, {state.window.textbox, "tag", "ranges", tag}).empty());
  }
}

TEST_F(FormattingTest, WithoutSelectionEveryButtonPrintsNoTextSelectedAndChangesNothing) {
  start_with_line();
  // Puts one real format in place, so that a button acting without a selection would have
  // something to disturb.
  select("1.0", "1.4");
  editing::bold_text(state);
  tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  take_lines();
  // Lists the tags of the whole widget, so a tag created without any range would show up in the
  // later comparison as well.
  std::vector<std::string> tags_before = tk::call_list(interp, {state.window.textbox, "tag", "names"});
  for (const ToolbarCase& c : TOOLBAR_CASES) {
    SCOPED_TRACE(c.kind);
    tcl({state.window.*c.button, "invoke"});
    EXPECT_EQ(take_lines(), std::vector<std::string>{"No text selected"});
  }
  EXPECT_EQ(tk::call_list(interp, {state.window.textbox, "tag", "names"}), tags_before);
  EXPECT_EQ(tk::call_list(interp, {state.window.textbox, "tag", "ranges", "format_bold_1_0_1_4"}),
            (std::vector<std::string>{"1.0", "1.4"}));
}

TEST_F(FormattingTest, ReappliedLoadedTagGetsTheToolbarFontInPlaceOfTheSharedOne) {
  write_file(core::NOTE_FILE_NAME,
             R"({"content": "abcdefghijkl\n", "formatting": [{"type": "bold", "ranges": [["1.0", "1.5"]]}]})");
  start();
  // The loaded range 1.0 to 1.5 yields the same tag name a toolbar toggle over that selection
  // would use, which is what lets the toggles below reuse this tag.
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_bold_1_0_1_5", "-font"}), "FONT_BOLD");
  select("1.0", "1.5");
  // The first call finds bold on column 0 and takes it off; the second puts it back under the same
  // tag name, this time with the toolbar's font.
  editing::bold_text(state);
  editing::bold_text(state);
  std::string font = tcl({state.window.textbox, "tag", "cget", "format_bold_1_0_1_5", "-font"});
  EXPECT_NE(font, "FONT_BOLD");
  EXPECT_EQ(tcl({"font", "actual", font}), tcl({"font", "actual", BOLD}));
  // Splits the font description into its words with Tcl's own list rules, so that -size is looked
  // for as a separate option.
  std::vector<std::string> description = tk::call_list(interp, {"lrange", font, 0, "end"});
  EXPECT_EQ(std::find(description.begin(), description.end(), "-size"), description.end())
      << "the toolbar leaves the size to the toolkit: " << font;
}

TEST_F(FormattingTest, ButtonsActOnTheEditorSelectionWhileAnotherViewIsOnShow) {
  start_with_line();
  for (const char* view : {"settings", "notes_list"}) {
    SCOPED_TRACE(view);
    app::set_current_view(state, view);
    // Fatal on mismatch, because the checks that follow mean nothing while the editor is still the
    // current view.
    ASSERT_EQ(state.views.current, view);
    EXPECT_EQ(tcl({"winfo", "ismapped", state.window.textbox}), "0");
    // Drops what the view switch and the previous round printed, so the check after the click sees
    // only the click's output.
    take_lines();
    select("1.1", "1.3");
    tcl({state.window.bold_button, "invoke"});
    EXPECT_TRUE(take_lines().empty());
    EXPECT_EQ(save_and_read_formatting(), nlohmann::json::parse(R"([{"type":"bold","ranges":[["1.1","1.3"]]}])"));
    select("1.1", "1.3");
    tcl({state.window.bold_button, "invoke"});
    EXPECT_EQ(save_and_read_formatting(), nlohmann::json::parse("[]"));
    // Brings the editor back, so the next view is also entered from it.
    app::set_current_view(state, "textbox");
  }
}

TEST_F(FormattingTest, AFormatButtonArmsTheSaveWithoutWaitingForAKey) {
  use_fake_time();
  start_with_line();
  // Inserting the starting line is an edit too. Dropping any save it left pending means that an
  // armed save seen later comes from the formatting.
  forget_pending_save();
  select("1.0", "1.5");
  editing::bold_text(state);
  EXPECT_FALSE(state.session->save_armed()) << "the toggle itself only changes the editor";
  tcl({state.window.bold_button, "invoke"});  // off again
  tcl({state.window.bold_button, "invoke"});  // and on: the button arms the save
  EXPECT_TRUE(state.session->save_armed());
  EXPECT_FALSE(exists("notes.json")) << "the save waits for the debounce delay";
  // The file is absent before this step and present after it. The three toggles ran on, off, on,
  // so the save must contain the bold range.
  advance(500);
  ASSERT_TRUE(exists("notes.json"));
  EXPECT_EQ(saved_formatting(), nlohmann::json::parse(R"([{"type":"bold","ranges":[["1.0","1.5"]]}])"));
}

TEST_F(FormattingTest, ClosingTheWindowSavesAFormatChangeMadeAfterTheLastSave) {
  start_with_line();
  // Writes a note without formatting first, so the italic range found at the end can only come
  // from the save made on closing.
  storage::save_note(state);
  select("1.2", "1.4");
  editing::italicize_text(state);
  take_lines();
  app::close_main_window(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Notes with formatting saved to: " + state.filepath});
  EXPECT_EQ(saved_formatting(), nlohmann::json::parse(R"([{"type":"italic","ranges":[["1.2","1.4"]]}])"));
}

TEST_F(FormattingTest, ATkFailureIsPrintedAndKeepsTheTagsAlreadyRemoved) {
  start_with_line();
  select("1.0", "1.9");
  // Must run before the widget command is replaced, since both this toggle and select() need a
  // working `tag add`.
  editing::heading_text(state);
  // Route the editor's command through a wrapper that refuses to add tags.
  tcl({"rename", state.window.textbox, "textbox_unwrapped"});
  // The procedure takes over the widget's name, so the program's calls reach it unchanged. It
  // fails on `tag add` and passes everything else to the renamed command, which keeps removals and
  // the range queries below working.
  tcl({"proc", state.window.textbox, "args",
       "if {[lrange $args 0 1] eq {tag add}} {return -code error {tag add refused}}\n"
       "return [uplevel 1 [list textbox_unwrapped {*}$args]]"});
  // Changing heading to heading2 removes the old tag before adding the new one. The removal gets
  // through, the add is refused, and nothing is rolled back, so the text ends up with neither
  // format.
  editing::heading2_text(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Formatting error: tag add refused"});
  EXPECT_TRUE(tk::call_list(interp, {state.window.textbox, "tag", "ranges", "format_heading_1_0_1_9"}).empty());
  EXPECT_TRUE(tk::call_list(interp, {state.window.textbox, "tag", "ranges", "format_heading2_1_0_1_9"}).empty());
}

}  // namespace
