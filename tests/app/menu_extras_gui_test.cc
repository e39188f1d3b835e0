// What features add to the context menu: their entries above and below the
// menu's own, for the place it is posted over, replaced at each post, while
// the menu's own entries keep their meaning.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/context_menu.h"
#include "gui_fixture.h"
#include "tk/callback.h"

namespace {

// Starts the app and registers two entry providers before each test: the top one answers by text
// index, the bottom one ignores it. The entries run a Tcl command that logs to `invoked`, so a
// test can see both that an entry ran and what it was passed.
struct MenuExtrasTest : GuiTest {
  std::vector<std::string> invoked;  // the arguments of each run of the test's command

  void SetUp() override {
    GuiTest::SetUp();
    start();
    tk::create_command(interp, "pw_test_entry", [this](const std::vector<std::string>& args) {
      // Only the first argument is kept, and a run without arguments is logged as an empty string.
      invoked.push_back(args.empty() ? "" : args.front());
    });
    // Over "1.0" a word's entries; anywhere, a switch and a submenu.
    state.menu_extras.add(app::MenuPlace::top, [](const std::string& index) {
      std::vector<app::MenuEntry> entries;
      // The match is on the exact string, so a post at "2.0" gets no top entries.
      if (index != "1.0") return entries;
      entries.push_back({.label = "Replace", .command = {"pw_test_entry", "word [exec rm] $x"}});
      entries.push_back({.label = "Greyed", .command = {"pw_test_entry"}, .enabled = false});
      return entries;
    });
    state.menu_extras.add(app::MenuPlace::bottom, [](const std::string&) {
      app::MenuEntry sub{.kind = app::MenuEntry::Kind::cascade, .label = "Choices"};
      sub.submenu.push_back({.kind = app::MenuEntry::Kind::checkbutton, .label = "One", .command = {"pw_test_entry", "one"}, .checked = true});
      sub.submenu.push_back({.kind = app::MenuEntry::Kind::checkbutton, .label = "Two", .command = {"pw_test_entry", "two"}});
      return std::vector<app::MenuEntry>{
          {.kind = app::MenuEntry::Kind::checkbutton, .label = "Switch", .command = {"pw_test_entry", "switch"}}, sub};
    });
  }

  std::string menu(std::initializer_list<tk::Arg> words) { return tcl(words); }
  // Takes a position in the whole menu, where separators count as entries too.
  std::string label(int entry) { return tcl({app::CONTEXT_MENU, "entrycget", entry, "-label"}); }
};

TEST_F(MenuExtrasTest, EntriesOfThePlaceGoOnTopAndSwitchesBelowTheMenusOwn) {
  tcl({state.window.textbox, "insert", "1.0", "word"});
  app::update_context_menu(state, "1.0");
  EXPECT_EQ(label(0), "Replace");
  EXPECT_EQ(label(1), "Greyed");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "entrycget", 1, "-state"}), "disabled");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", 2}), "separator");
  // The offset 3 is Replace, Greyed and the separator; the MENU_ constants count from the menu's
  // own first entry.
  EXPECT_EQ(label(3 + app::MENU_UNDO), "Undo");
  EXPECT_EQ(label(3 + app::MENU_EARLIER_VERSIONS), "Earlier versions\u2026");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "entrycget", 3 + app::MENU_CUT, "-state"}), "disabled")
      << "the menu's own entries are enabled by what applies, counted past the extras";
  // Tk returns the last entry's index here, not a count, so Choices is at `last`, Switch one
  // before it and the separator two before.
  int last = std::stoi(tcl({app::CONTEXT_MENU, "index", "end"}));
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", last - 2}), "separator");
  EXPECT_EQ(label(last - 1), "Switch");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "entrycget", "end", "-label"}), "Choices");

  // An argument is one word, never a script.
  tcl({app::CONTEXT_MENU, "invoke", 0});
  // Comparing the whole vector also shows that the command ran exactly once. Evaluated as a
  // script, the brackets and `$x` would have been substituted.
  EXPECT_EQ(invoked, std::vector<std::string>{"word [exec rm] $x"});
  std::string sub = tcl({app::CONTEXT_MENU, "entrycget", "end", "-menu"});
  tcl({sub, "invoke", 1});
  EXPECT_EQ(invoked.back(), "two");
  // Tk keeps a checkbutton's state in the variable it names, so the test asks for the name, then
  // reads it. One was never invoked, so the 1 comes from `checked`.
  EXPECT_EQ(tcl({"set", tcl({sub, "entrycget", 0, "-variable"})}), "1") << "a checked entry shows checked";
}

TEST_F(MenuExtrasTest, EachPostReplacesTheLastPostsEntries) {
  tcl({state.window.textbox, "insert", "1.0", "word\nother"});
  app::update_context_menu(state, "1.0");
  std::string first_sub = tcl({app::CONTEXT_MENU, "entrycget", "end", "-menu"});
  std::string with_top = tcl({app::CONTEXT_MENU, "index", "end"});
  app::update_context_menu(state, "2.0");
  EXPECT_EQ(label(app::MENU_UNDO), "Undo") << "no entries on top where the place offers none";
  // Replace, Greyed and their separator are gone, while the bottom entries are the same for both
  // places.
  EXPECT_EQ(std::stoi(tcl({app::CONTEXT_MENU, "index", "end"})), std::stoi(with_top) - 3);
  // The new post has its own Choices submenu, so this also requires that it does not reuse the old
  // widget path.
  EXPECT_EQ(tcl({"winfo", "exists", first_sub}), "0") << "the last post's submenu is gone";
  app::update_context_menu(state, "1.0");
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "index", "end"}), with_top);
}

}  // namespace
