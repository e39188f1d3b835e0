/*
 * Checks the rules that turn keys and commands on list lines into edits of the text. A rule takes
 * a line, or several, with a cursor position and answers with an edit; the key rules may also
 * answer with nothing, which means the key is not taken. The tests apply the edit with apply_edit
 * and compare the resulting lines and the cursor. One-line rules share the `check` helper, while
 * rules that renumber neighbours or work on a run of lines have tables and loops of their own.
 * Positions are columns, not bytes.
 */
#include "core/list_rules.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using core::ListEdit;
using core::TextPos;

// The markers and an emoji (two columns) written out.
const std::string B = "\xE2\x80\xA2 ";     // "• "
// A box or bullet is three bytes in UTF-8 but one column, so with its space the marker takes two
// columns. The expected cursors below count that way.
const std::string U = "\xE2\x98\x90 ";     // "☐ "
const std::string C = "\xE2\x98\x91 ";     // "☑ "
const std::string E = "\xF0\x9F\x98\x80";  // 😀
const std::string L1 = "    ";
// Seven levels of four spaces, the deepest an item may have; 32 spaces are refused below.
const std::string L7 = std::string(28, ' ');

/// A one-line rule's case: the line and cursor column, then the lines and cursor after, or no edit.
struct LineCase {
  std::string line;
  std::size_t column;
  // When false, `after` and `cursor` are not compared and are left empty in the tables.
  bool handled;
  std::vector<std::string> after;
  TextPos cursor;
};

/// Runs one-line cases through `rule`, applying the edit to the line.
template <typename Rule>
void check(const std::vector<LineCase>& cases, Rule rule) {
  // The assertion on the optional ends this helper at the first mismatch, before a missing edit
  // could be read. It does not end the calling test, so a second call to `check` there still runs.
  for (const LineCase& c : cases) {
    const std::optional<ListEdit> edit = rule(c.line, c.column);
    ASSERT_EQ(edit.has_value(), c.handled) << c.line << " @" << c.column;
    if (!edit) continue;
    EXPECT_EQ(core::apply_edit({c.line}, *edit), c.after) << c.line << " @" << c.column;
    EXPECT_EQ(edit->cursor, c.cursor) << c.line << " @" << c.column;
  }
}

// An item is whole levels of four spaces, then a marker that ends in a space. Half a level, a tab,
// a missing space or a ten-digit number make the line plain text.
TEST(ParseItem, ReadsMarkersLevelsAndWhereTheTextStarts) {
  struct Case {
    std::string line;
    bool item;
    core::ItemKind kind;
    int level;
    int number;
    std::string marker;
    std::size_t text_start;
  };
  using K = core::ItemKind;
  // The last column is the indentation plus the marker's width: "12. " at level 1 gives 4 + 4 = 8,
  // and a box at level 7 gives 28 + 2 = 30. Rows that are not items carry filler in the later
  // fields, which the loop skips.
  const Case cases[] = {
      {B + "milk", true, K::bullet, 0, 0, B, 2},
      {B, true, K::bullet, 0, 0, B, 2},
      {"1. one", true, K::number, 0, 1, "1. ", 3},
      {L1 + "12. twelve", true, K::number, 1, 12, "12. ", 8},
      {U + "task", true, K::unchecked, 0, 0, U, 2},
      {L7 + C + E, true, K::checked, 7, 0, C, 30},
      {std::string(32, ' ') + B + "too deep", false, K::bullet, 0, 0, "", 0},
      {"  " + B + "half a level", false, K::bullet, 0, 0, "", 0},
      {"\t" + B + "tab", false, K::bullet, 0, 0, "", 0},
      {"\xE2\x80\xA2no space", false, K::bullet, 0, 0, "", 0},
      {"1.no space", false, K::bullet, 0, 0, "", 0},
      {"1) paren", false, K::bullet, 0, 0, "", 0},
      {"1234567890. too long", false, K::bullet, 0, 0, "", 0},
      {"- dash", false, K::bullet, 0, 0, "", 0},
      {"", false, K::bullet, 0, 0, "", 0},
      {"plain " + B, false, K::bullet, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    const std::optional<core::ListItem> item = core::parse_item(c.line);
    ASSERT_EQ(item.has_value(), c.item) << c.line;
    if (!item) continue;
    EXPECT_EQ(item->kind, c.kind) << c.line;
    EXPECT_EQ(item->level, c.level) << c.line;
    EXPECT_EQ(item->number, c.number) << c.line;
    EXPECT_EQ(item->marker, c.marker) << c.line;
    EXPECT_EQ(item->marker_start, static_cast<std::size_t>(4 * c.level)) << c.line;
    EXPECT_EQ(item->text_start, c.text_start) << c.line;
  }
}

// The column is where the cursor stands before the space goes in; the edit supplies the space
// itself as part of the marker. Thus "-" at column 1 becomes the two-column bullet marker with the
// cursor at 2. What precedes the cursor must be whole levels of indentation and the shorthand,
// nothing else, so "a-" and "--" are left alone.
TEST(ListRules, SpaceCompletesAMarker) {
  check({
            {"-", 1, true, {B}, {0, 2}},
            {"*", 1, true, {B}, {0, 2}},
            {"[]", 2, true, {U}, {0, 2}},
            {"[ ]", 3, true, {U}, {0, 2}},
            {L1 + "-", 5, true, {L1 + B}, {0, 6}},
            {"-" + E + "x", 1, true, {B + E + "x"}, {0, 2}},  // text after the cursor stays
            {L7 + "*", 29, true, {L7 + B}, {0, 30}},
            {std::string(32, ' ') + "-", 33, false, {}, {}},  // deeper than the deepest level
            {"  -", 3, false, {}, {}},
            {"a-", 2, false, {}, {}},
            {"--", 2, false, {}, {}},
            {"-x", 2, false, {}, {}},
            {"-", 0, false, {}, {}},
            {"[x]", 3, false, {}, {}},
            {"1.", 2, false, {}, {}},  // "1. " is an item once the space is in
            {B + "-", 3, false, {}, {}},
        },
        core::on_space);
}

// The text after the cursor moves to a new item of the same kind and level. A number goes up by
// one, and its width counts for the cursor: after "9. " comes "10. ", so the cursor lands at 4
// rather than 3. A done task is followed by an open one. An item without text is emptied instead,
// indentation included, and a cursor inside the marker or indentation leaves the key untaken.
TEST(ListRules, ReturnContinuesSplitsOrEndsTheList) {
  check({
            {B + "milk", 6, true, {B + "milk", B}, {1, 2}},
            {B + "milk", 4, true, {B + "mi", B + "lk"}, {1, 2}},
            {B + "milk", 2, true, {B, B + "milk"}, {1, 2}},
            {"1. one", 6, true, {"1. one", "2. "}, {1, 3}},
            {"9. nine", 7, true, {"9. nine", "10. "}, {1, 4}},
            {L1 + "3. c", 8, true, {L1 + "3. c", L1 + "4. "}, {1, 7}},
            {C + "done", 6, true, {C + "done", U}, {1, 2}},
            {U + "to do", 4, true, {U + "to", U + " do"}, {1, 2}},
            {B + E + "x", 4, true, {B + E, B + "x"}, {1, 2}},  // after the emoji's two columns
            {L7 + B + "deep", 34, true, {L7 + B + "deep", L7 + B}, {1, 30}},
            {B, 2, true, {""}, {0, 0}},  // only the marker: the list ends
            {L1 + "7. ", 7, true, {""}, {0, 0}},
            {L7 + U, 30, true, {""}, {0, 0}},
            {B + "milk", 1, false, {}, {}},  // in the marker
            {L1 + B + "x", 2, false, {}, {}},
            {"plain", 5, false, {}, {}},
        },
        core::on_return);
}

// The key counts for the item from the start of its marker up to and including the start of its
// text; before or after that it is not taken. The cursor moves with the text by four columns. At
// either end of the level range the rule still returns an edit, one that changes nothing, so the
// key counts as handled.
TEST(ListRules, TabIndentsAndShiftTabOutdentsInTheMarker) {
  const auto tab = [](std::string_view line, std::size_t column) { return core::on_tab(line, column, false); };
  const auto shift_tab = [](std::string_view line, std::size_t column) { return core::on_tab(line, column, true); };
  check({
            {B + "a", 0, true, {L1 + B + "a"}, {0, 4}},
            {B + "a", 1, true, {L1 + B + "a"}, {0, 5}},
            {B + "a", 2, true, {L1 + B + "a"}, {0, 6}},
            {L1 + "2. b", 7, true, {L1 + L1 + "2. b"}, {0, 11}},
            {std::string(24, ' ') + U + E, 26, true, {L7 + U + E}, {0, 30}},
            {L7 + U + E, 30, true, {L7 + U + E}, {0, 30}},  // the deepest level: taken, nothing changes
            {B + "ab", 3, false, {}, {}},                   // inside the text
            {L1 + B + "a", 2, false, {}, {}},               // in the indentation
            {"plain", 0, false, {}, {}},
        },
        tab);
  check({
            {L1 + B + "a", 6, true, {B + "a"}, {0, 2}},
            {L7 + C + "x", 28, true, {std::string(24, ' ') + C + "x"}, {0, 24}},
            {B + "a", 2, true, {B + "a"}, {0, 2}},  // level 0: taken, nothing changes
            {L1 + B + "ab", 7, false, {}, {}},
        },
        shift_tab);
}

// These rules see the surrounding lines because a new, moved or split item shifts the numbers
// after it. A run is the numbered items of one level: deeper items in between are passed over,
// while a plain line, a bullet at that level or a shallower item ends it.
TEST(ListRules, ReturnAndTabNumberTheItemsOfTheirRun) {
  enum class Key { return_key, tab, shift_tab };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Key key;
    TextPos at;
    std::vector<std::string> after;
    TextPos cursor;
  };
  using enum Key;
  // Tab can touch two runs at once. With "1. a", "2. b", "3. c" and the cursor on b, b becomes
  // number 1 one level down and c drops to 2 to close the gap. Shift-Tab does the reverse: b
  // counts on from a as 2, its former follower c restarts at 1 below it, and d goes from 2 to 3.
  const Case cases[] = {
      {"a new item moves those after it on", {"1. a", "2. b", "3. c"}, return_key, {0, 4},
       {"1. a", "2. ", "3. b", "4. c"}, {1, 3}},
      {"a split moves those after it on", {"1. ab", "2. c"}, return_key, {0, 4}, {"1. a", "2. b", "3. c"}, {1, 3}},
      {"deeper items are passed over", {"1. a", L1 + "1. x", "2. b"}, return_key, {0, 4},
       {"1. a", "2. ", L1 + "1. x", "3. b"}, {1, 3}},
      {"a plain line ends the run", {"1. a", "2. b", "text", "3. c"}, return_key, {1, 4},
       {"1. a", "2. b", "3. ", "text", "3. c"}, {2, 3}},
      {"a bullet at the level ends the run", {"1. a", B + "x", "2. b"}, return_key, {0, 4},
       {"1. a", "2. ", B + "x", "2. b"}, {1, 3}},
      {"a shallower item ends the run", {L1 + "1. a", "2. b"}, return_key, {0, 8},
       {L1 + "1. a", L1 + "2. ", "2. b"}, {1, 7}},
      {"ending the list numbers nothing", {"1. a", "2. ", "3. b"}, return_key, {1, 3}, {"1. a", "", "3. b"}, {1, 0}},
      {"tab starts a run at 1 and closes the gap", {"1. a", "2. b", "3. c"}, tab, {1, 3},
       {"1. a", L1 + "1. b", "2. c"}, {1, 7}},
      {"tab joins the run above", {"1. a", L1 + "1. x", "2. b"}, tab, {2, 3}, {"1. a", L1 + "1. x", L1 + "2. b"},
       {2, 7}},
      {"tab takes the item's own items as its followers", {"1. a", "2. b", L1 + "1. c", "3. d"}, tab, {1, 3},
       {"1. a", L1 + "1. b", L1 + "2. c", "2. d"}, {1, 7}},
      {"shift tab counts on at the level above", {"1. a", L1 + "1. b", L1 + "2. c", "2. d"}, shift_tab, {1, 7},
       {"1. a", "2. b", L1 + "1. c", "3. d"}, {1, 3}},
      {"the cursor in changed digits stays after them", {"9. i", "10. j"}, tab, {1, 1}, {"9. i", L1 + "1. j"},
       {1, 5}},
      {"a bullet's tab numbers nothing", {"1. a", B + "b", "2. c"}, tab, {1, 2}, {"1. a", L1 + B + "b", "2. c"},
       {1, 6}},
      {"the deepest level changes nothing", {"1. a", L7 + "1. b", L7 + "2. c"}, tab, {1, 28},
       {"1. a", L7 + "1. b", L7 + "2. c"}, {1, 28}},
  };
  for (const Case& c : cases) {
    const std::optional<ListEdit> edit =
        c.key == return_key ? core::on_return_in(c.lines, c.at.line, c.at.column)
                            : core::on_tab_in(c.lines, c.at.line, c.at.column, c.key == shift_tab);
    ASSERT_TRUE(edit.has_value()) << c.what;
    // The edit is applied to the whole list, so lines outside the run are checked to be unchanged
    // too.
    EXPECT_EQ(core::apply_edit(c.lines, *edit), c.after) << c.what;
    EXPECT_EQ(edit->cursor, c.cursor) << c.what;
  }
  // Off an item, or in its text for Tab, the key is not taken.
  EXPECT_FALSE(core::on_return_in({"plain", "1. a"}, 0, 5));
  // The text of "2. bc" starts at column 3, so column 4 is already inside it.
  EXPECT_FALSE(core::on_tab_in({"1. a", "2. bc"}, 1, 4, false));
  EXPECT_FALSE(core::on_return_in({"1. a"}, 1, 0));
}

// Only the column where the text starts counts. The marker goes but the indentation stays: with
// "10. x" at level 1 the text starts at 4 + 4 = 8, and the cursor ends at 4. One column to either
// side the key is not taken.
TEST(ListRules, BackSpaceAtTheTextStartRemovesTheMarker) {
  check({
            {B + "milk", 2, true, {"milk"}, {0, 0}},
            {L1 + "10. x", 8, true, {L1 + "x"}, {0, 4}},
            {C + E, 2, true, {E}, {0, 0}},
            {B, 2, true, {""}, {0, 0}},
            {B + "milk", 3, false, {}, {}},
            {B + "milk", 1, false, {}, {}},
            {"milk", 0, false, {}, {}},
        },
        core::on_backspace);
}

// Both boxes have the same width, so the cursor keeps its column. Bullets and plain lines have no
// box and give no edit.
TEST(ListRules, ToggleCheckSwapsTheBox) {
  check({
            {U + "task", 4, true, {C + "task"}, {0, 4}},
            {L1 + C + E, 8, true, {L1 + U + E}, {0, 8}},
            {B + "task", 0, false, {}, {}},
            {"task", 0, false, {}, {}},
        },
        core::toggle_check);
}

// If the non-blank lines all have the style already, the markers are removed and the indentation
// is kept; otherwise every such line gets the style. For a checklist, open and done boxes both
// count as having it, and a done task stays done when others are converted.
TEST(ListRules, ToggleListOverARunOfLines) {
  using S = core::ListStyle;
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    S style;
    TextPos cursor;
    std::vector<std::string> after;
    TextPos cursor_after;
  };
  // A plain line's level is its spaces divided by four, rounded down and capped at 7: six spaces
  // give level 1, forty give 7 instead of 10. Numbers are counted per level and start again under
  // a new parent, so e after d is 1. Blank lines are skipped within a run, but a single blank line
  // on its own becomes an item.
  const Case cases[] = {
      {"plain lines become bullets", {"a", "", "b"}, S::bullets, {2, 1}, {B + "a", "", B + "b"}, {2, 3}},
      {"all bullets lose them", {B + "a", "", L1 + B + "b"}, S::bullets, {2, 7},
       {"a", "", L1 + "b"}, {2, 5}},
      {"a mixed run becomes all bullets", {B + "a", "1. b", "c"}, S::bullets, {1, 3},
       {B + "a", B + "b", B + "c"}, {1, 2}},
      {"numbers run per level", {"a", L1 + "b", L1 + "c", "d", L1 + "e"}, S::numbers, {0, 0},
       {"1. a", L1 + "1. b", L1 + "2. c", "2. d", L1 + "1. e"}, {0, 3}},
      {"numbers put in order", {"5. a", "5. b", B + "c"}, S::numbers, {2, 2},
       {"1. a", "2. b", "3. c"}, {2, 3}},
      {"all numbered lose them", {"1. a", "7. b"}, S::numbers, {1, 0}, {"a", "b"}, {1, 0}},
      {"checklist keeps a done task", {C + "a", "b"}, S::checklist, {0, 0}, {C + "a", U + "b"}, {0, 0}},
      {"open and done tasks are all a checklist", {C + "a", U + "b"}, S::checklist, {1, 3}, {"a", "b"}, {1, 1}},
      {"checklist over other markers", {B + E, "2. x"}, S::checklist, {0, 4}, {U + E, U + "x"}, {0, 4}},
      {"a plain line's indentation is its level", {"      a", std::string(40, ' ') + "b"}, S::bullets,
       {0, 7}, {L1 + B + "a", L7 + B + "b"}, {0, 7}},
      {"blank lines are left alone", {"", "  "}, S::bullets, {1, 1}, {"", "  "}, {1, 1}},
      {"a lone empty line begins a list", {""}, S::numbers, {0, 0}, {"1. "}, {0, 3}},
      {"a lone blank line keeps its whole levels", {"     "}, S::checklist, {0, 5}, {L1 + U}, {0, 6}},
      {"blank lines do not stop the removal", {B + "a", "   ", B + "b"}, S::bullets, {0, 0},
       {"a", "   ", "b"}, {0, 0}},
  };
  for (const Case& c : cases) {
    const ListEdit edit = core::toggle_list(c.lines, c.style, c.cursor);
    EXPECT_EQ(core::apply_edit(c.lines, edit), c.after) << c.what;
    // A cursor in the text keeps its place relative to the text: column 7 after six spaces and "a"
    // stays 7, since the new text start is 4 + 2 = 6.
    EXPECT_EQ(edit.cursor, c.cursor_after) << c.what;
  }
}

}  // namespace
