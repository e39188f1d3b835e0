// The main editor's context menu: its entries and keys, which of them apply
// in which situation, its colours, the ways it is posted, and what its
// entries do.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context_menu.h"
#include "core/data_files.h"
#include "editing/find.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/callback.h"

namespace {

// Drives the editor's context menu with Tk events and direct entry choices, then reads the outcome
// from widget options, the clipboard and the saved note. A test first starts the program on a note
// of its own text, which also empties the clipboard and removes the command behind the Earlier
// versions entry. Entry states are current only after the menu has been updated, so the helpers
// update it before they read or choose. A table of situations runs one fixture per row and
// compares eight entry states at once. Posting the menu takes a grab, so a Tcl command set up at
// the start takes it down again.
constexpr int SHIFT = 1;
// Both are bits of the X event state, so they combine with a bitwise or: Control with Shift is 4 |
// 1 = 5.
constexpr int CONTROL = 4;

/// Which entries can be chosen: Undo, Redo, Cut, Copy, Paste, Select All, Find, Earlier versions.
struct Enabled {
  bool undo = false;
  bool redo = false;
  bool cut = false;
  bool copy = false;
  bool paste = false;
  // Select All and Find start as true, so a table row names only what differs from a fresh note,
  // and {} means just these two.
  bool select_all = true;
  bool find = true;
  bool earlier_versions = false;
  bool operator==(const Enabled&) const = default;
};

// GoogleTest finds this overload through the argument's type and uses it when a comparison fails;
// without it the struct would print as raw bytes.
void PrintTo(const Enabled& e, std::ostream* out) {
  *out << "undo=" << e.undo << " redo=" << e.redo << " cut=" << e.cut << " copy=" << e.copy << " paste=" << e.paste
       << " select_all=" << e.select_all << " find=" << e.find << " earlier_versions=" << e.earlier_versions;
}

// Declared early because MenuCase holds a function taking a reference to the fixture, which needs
// no full definition.
struct ContextMenuTest;

/// A situation the menu is opened in, and the entries it should offer there.
struct MenuCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Runs after start_on, so what it puts on the clipboard or registers as a command is not wiped
  // again.
  std::function<void(ContextMenuTest&)> setup;
  Enabled enabled;
};

struct ContextMenuTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  void TearDown() override {
    // The command exists only once start_on has run, and it needs the interpreter, so it goes
    // before the base class's teardown.
    if (tk::command_exists(interp, CONTEXT_MENU_UNPOST)) tcl({CONTEXT_MENU_UNPOST});
    GuiTest::TearDown();
  }

  // Takes the menu down and gives back the pointer and keyboard that posting it grabbed.
  static constexpr const char* CONTEXT_MENU_UNPOST = "pw_test_unpost";

  /// Starts on a note holding `text`, the editor focused, the clipboard empty, and no earlier versions window.
  void start_on(const std::string& text) {
    nlohmann::json note{{"content", text + "\n"}, {"formatting", nlohmann::json::array()}};
    write_file(core::NOTE_FILE_NAME, note.dump());
    // The note is written first, so the program finds it when it starts.
    start();
    tcl({"update"});
    // Tk sends generated key events to the focus window, and -force takes the focus even when
    // another application has it.
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    tcl({"clipboard", "clear"});
    // Renaming a Tcl command to the empty string deletes it. The entry for earlier versions is
    // expected to be enabled only while this command exists, so each case begins without it.
    if (tk::command_exists(interp, "open_earlier_versions")) tcl({"rename", "open_earlier_versions", ""});
    tk::create_command(interp, CONTEXT_MENU_UNPOST, [this](const auto&) {
      // The menu is made on first need; unposting a window that was never made would be a Tcl
      // error.
      if (tcl({"winfo", "exists", app::CONTEXT_MENU}) == "0") return;
      tcl({app::CONTEXT_MENU, "unpost"});
      tcl({"grab", "release", app::CONTEXT_MENU});
    });
    take_lines();
  }

  void press(const char* keysym, int modifiers = 0) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
    drain();
  }

  bool entry_enabled(int entry) { return tcl({app::CONTEXT_MENU, "entrycget", entry, "-state"}) == "normal"; }

  Enabled enabled() {
    // The values below are in the order of Enabled's members. They are all bool, so a swapped pair
    // would still compile and compare the wrong entries.
    app::update_context_menu(state);
    return {entry_enabled(app::MENU_UNDO),       entry_enabled(app::MENU_REDO),
            entry_enabled(app::MENU_CUT),        entry_enabled(app::MENU_COPY),
            entry_enabled(app::MENU_PASTE),      entry_enabled(app::MENU_SELECT_ALL),
            entry_enabled(app::MENU_FIND),       entry_enabled(app::MENU_EARLIER_VERSIONS)};
  }

  /// Chooses an entry as from the menu just posted: with the entry states of this moment.
  void choose(int entry) {
    // Tk ignores invoke on a disabled entry, so with stale states the choice could silently do
    // nothing.
    app::update_context_menu(state);
    tcl({app::CONTEXT_MENU, "invoke", entry});
  }

  // The menu must have been made already: Tk reports an error when asked whether a missing window
  // is mapped.
  bool menu_shown() { return tcl({"winfo", "ismapped", app::CONTEXT_MENU}) == "1"; }

  // Saves and reads the file back, so tests compare the text as stored, closing newline included.
  std::string content() {
    storage::save_note(state);
    return nlohmann::json::parse(read_file(core::NOTE_FILE_NAME)).at("content");
  }
};

// Members left out keep their defaults: {.undo = true} expects Undo, Select All and Find. Empty
// text on the clipboard counts as nothing to paste.
const MenuCase MENU_CASES[] = {
    {"fresh_note", [](ContextMenuTest&) {}, {}},
    {"after_typing", [](ContextMenuTest& t) { t.press("a"); }, {.undo = true}},
    {"after_an_undo",
     [](ContextMenuTest& t) {
       t.press("a");
       t.press("z", CONTROL);
     },
     {.redo = true}},
    {"after_undo_and_redo",
     [](ContextMenuTest& t) {
       t.press("a");
       t.press("z", CONTROL);
       // With Shift held the keysym is the capital Z; the state is 5.
       t.press("Z", CONTROL | SHIFT);
     },
     {.undo = true}},
    {"text_selected",
     [](ContextMenuTest& t) { t.tcl({t.state.window.textbox, "tag", "add", "sel", "1.0", "1.3"}); },
     {.cut = true, .copy = true}},
    {"text_on_the_clipboard", [](ContextMenuTest& t) { t.tcl({"clipboard", "append", "pasted"}); }, {.paste = true}},
    {"empty_text_on_the_clipboard", [](ContextMenuTest& t) { t.tcl({"clipboard", "append", ""}); }, {}},
    {"earlier_versions_available",
     [](ContextMenuTest& t) { tk::create_command(t.interp, "open_earlier_versions", [](const auto&) {}); },
     {.earlier_versions = true}},
    {"typing_then_a_load",
     [](ContextMenuTest& t) {
       t.press("a");
       // Loading a note drops the undo history, so the letter typed before it can no longer be
       // undone.
       storage::load_note(t.state);
     },
     {}},
    {"everything_at_once",
     [](ContextMenuTest& t) {
       t.press("a");
       t.press("b");
       // Selects just the first character. Redo stays off in this case because nothing has been
       // undone.
       t.tcl({t.state.window.textbox, "tag", "add", "sel", "1.0", "1.1"});
       t.tcl({"clipboard", "append", "x"});
       tk::create_command(t.interp, "open_earlier_versions", [](const auto&) {});
     },
     {.undo = true, .cut = true, .copy = true, .paste = true, .earlier_versions = true}},
};

void PrintTo(const MenuCase& c, std::ostream* out) { *out << c.name; }

struct MenuCaseTest : ContextMenuTest, ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuCaseTest, OffersTheEntriesThatApply) {
  const MenuCase& c = GetParam();
  start_on("one two");
  c.setup(*this);
  EXPECT_EQ(enabled(), c.enabled);
  // Paste as Plain Text goes with Paste.
  EXPECT_EQ(entry_enabled(app::MENU_PASTE_PLAIN_TEXT), c.enabled.paste);
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuCaseTest, ::testing::ValuesIn(MENU_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextMenuTest, TheMenuIsNoWindowUntilFirstNeeded) {
  start_on("");
  EXPECT_EQ(tcl({"winfo", "exists", app::CONTEXT_MENU}), "0");
  app::update_context_menu(state);
  EXPECT_EQ(tcl({"winfo", "exists", app::CONTEXT_MENU}), "1");
}

TEST_F(ContextMenuTest, EntriesShowTheirKeys) {
  start_on("");
  app::update_context_menu(state);
  struct Entry {
    int index;
    const char* label;
    const char* accelerator;
  };
  const Entry entries[] = {
      {app::MENU_UNDO, "Undo", "Ctrl+Z"},
      {app::MENU_REDO, "Redo", "Ctrl+Shift+Z"},
      {app::MENU_CUT, "Cut", "Ctrl+X"},
      {app::MENU_COPY, "Copy", "Ctrl+C"},
      {app::MENU_PASTE, "Paste", "Ctrl+V"},
      {app::MENU_PASTE_PLAIN_TEXT, "Paste as Plain Text", "Ctrl+Shift+V"},
      {app::MENU_SELECT_ALL, "Select All", "Ctrl+A"},
      {app::MENU_BULLETED_LIST, "Bulleted List", "Ctrl+Shift+8"},
      {app::MENU_NUMBERED_LIST, "Numbered List", "Ctrl+Shift+7"},
      {app::MENU_CHECKLIST, "Checklist", "Ctrl+Shift+9"},
      {app::MENU_FIND, "Find\u2026", "Ctrl+F"},
      {app::MENU_EARLIER_VERSIONS, "Earlier versions\u2026", "Ctrl+H"},
      {app::MENU_EXPORT, "Export\u2026", "Ctrl+Shift+E"},
  };
  // A tear-off line would take index 0 and push each entry down by one.
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-tearoff"}), "0");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "index", "end"}), "15");
  for (const Entry& entry : entries) {
    EXPECT_EQ(tcl({app::CONTEXT_MENU, "entrycget", entry.index, "-label"}), entry.label);
    EXPECT_EQ(tcl({app::CONTEXT_MENU, "entrycget", entry.index, "-accelerator"}), entry.accelerator);
  }
  // The last index is 15, so there are 16 entries: the 13 commands above, split by these three
  // separators into groups of two, five, three and three.
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", 2}), "separator");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", 8}), "separator");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", 12}), "separator");
}

TEST_F(ContextMenuTest, TakesTheEditorsCurrentColours) {
  start_on("");
  tcl({state.window.textbox, "configure", "-background", "#fafafa", "-foreground", "#202020"});
  app::update_context_menu(state);
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-background"}), "#fafafa");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-foreground"}), "#202020");
  // The highlighted entry swaps the two colours, so it stands out under any theme whose text does.
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-activebackground"}), "#202020");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-activeforeground"}), "#fafafa");

  // A second change shows that the colours are read at each update and not just when the menu is
  // made.
  tcl({state.window.textbox, "configure", "-background", "#101010", "-foreground", "#eeeeee"});
  app::update_context_menu(state);
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-background"}), "#101010");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "cget", "-activebackground"}), "#eeeeee");
}

TEST_F(ContextMenuTest, TheRightButtonPostsTheMenuAtThePointer) {
  start_on("one two");
  tcl({"event", "generate", state.window.textbox, "<Button-3>", "-x", 20, "-y", 10});
  drain();
  ASSERT_TRUE(menu_shown());
  // The event's position is relative to the editor while the menu's is on the screen, so the
  // editor's own corner is added.
  int text_x = std::stoi(tcl({"winfo", "rootx", state.window.textbox}));
  int text_y = std::stoi(tcl({"winfo", "rooty", state.window.textbox}));
  EXPECT_EQ(std::stoi(tcl({"winfo", "rootx", app::CONTEXT_MENU})), text_x + 20);
  EXPECT_EQ(std::stoi(tcl({"winfo", "rooty", app::CONTEXT_MENU})), text_y + 10);
}

TEST_F(ContextMenuTest, TheMenuKeyAndShiftF10PostTheMenuBelowTheCursor) {
  start_on("one two\nthree");
  tcl({state.window.textbox, "mark", "set", "insert", "2.2"});
  tcl({"update"});
  std::vector<std::string> box = tk::call_list(interp, {state.window.textbox, "bbox", "insert"});
  // Tk gives x, y, width and height, or nothing at all when the character is not on show.
  ASSERT_EQ(box.size(), 4u);
  int cursor_x = std::stoi(tcl({"winfo", "rootx", state.window.textbox})) + std::stoi(box[0]);
  // Top of the editor, plus the cursor's y, plus its height: 100, 20 and 18 would give 138, just
  // under the line.
  int below_y = std::stoi(tcl({"winfo", "rooty", state.window.textbox})) + std::stoi(box[1]) + std::stoi(box[3]);
  for (auto [keysym, modifiers] : {std::pair{"Menu", 0}, std::pair{"F10", SHIFT}}) {
    press(keysym, modifiers);
    ASSERT_TRUE(menu_shown()) << keysym;
    EXPECT_EQ(std::stoi(tcl({"winfo", "rootx", app::CONTEXT_MENU})), cursor_x) << keysym;
    EXPECT_EQ(std::stoi(tcl({"winfo", "rooty", app::CONTEXT_MENU})), below_y) << keysym;
    // Taken down between the keys; otherwise the second check would pass on the menu the first key
    // posted.
    tcl({CONTEXT_MENU_UNPOST});
    drain();
  }
}

TEST_F(ContextMenuTest, EntriesDoWhatTheySay) {
  start_on("one two");
  tcl({state.window.textbox, "tag", "add", "sel", "1.0", "1.3"});
  choose(app::MENU_COPY);
  EXPECT_EQ(tcl({"clipboard", "get"}), "one");

  // Copying left the selection in place, so Cut removes the same "one".
  choose(app::MENU_CUT);
  EXPECT_EQ(content(), " two\n");

  // " two" has four characters, so 1.4 is the end of the line and the pasted "one" lands right
  // after it.
  tcl({state.window.textbox, "mark", "set", "insert", "1.4"});
  choose(app::MENU_PASTE);
  EXPECT_EQ(content(), " twoone\n");

  // Undo takes back the paste alone and leaves the cut, although the note was saved between the
  // two.
  choose(app::MENU_UNDO);
  EXPECT_EQ(content(), " two\n");
  choose(app::MENU_REDO);
  EXPECT_EQ(content(), " twoone\n");

  // " twoone" has seven characters, so the selection ends at 1.7, before the closing newline.
  choose(app::MENU_SELECT_ALL);
  EXPECT_EQ(tk::call_list(interp, {state.window.textbox, "tag", "ranges", "sel"}),
            (std::vector<std::string>{"1.0", "1.7"}));

  choose(app::MENU_FIND);
  EXPECT_TRUE(editing::find_bar_open(state));

  int opened = 0;
  // Registered before choosing, since the update inside choose enables the entry only when the
  // command exists.
  tk::create_command(interp, "open_earlier_versions", [&opened](const auto&) { ++opened; });
  choose(app::MENU_EARLIER_VERSIONS);
  EXPECT_EQ(opened, 1);
}

}  // namespace
