// Every control of the program's windows has a name a screen reader's bridge can give it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/accessible_names.h"
#include "app/context_menu.h"
#include "app/earlier_versions.h"
#include "app/views.h"
#include "core/data_files.h"
#include "core/history.h"
#include "editing/find.h"
#include "gui_fixture.h"
#include "state/commands.h"
#include "storage/notes_list.h"

namespace {

struct AccessibleNamesTest : GuiTest {
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Opens every window and view there is: the notes list (with an entry), the settings, the find bar,
  /// the context menu, the Earlier versions window and a mini window.
  void open_everything() {
    std::filesystem::create_directories(path(core::HISTORY_DIR_NAME));
    write_file(std::string(core::HISTORY_DIR_NAME) + "/notes-20261215-091200.json",
               R"({"content": "An earlier line\n", "formatting": []})");
    write_file("shopping.json", "{}");
    start();
    std::filesystem::remove(path(core::SETTINGS_FILE_NAME));  // the list holds the one note
    app::set_current_view(state, "settings");
    app::set_current_view(state, "notes_list");
    editing::open_find(state);
    app::update_context_menu(state);
    tcl({app::OPEN_EARLIER_VERSIONS_COMMAND});
    tcl({app::OPEN_MINI_COMMAND});
    tcl({"update"});
  }

  /// Returns every window at or below `path`.
  std::vector<std::string> windows_below(const std::string& path) {
    std::vector<std::string> found = {path};
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", path})) {
      std::vector<std::string> below = windows_below(child);
      found.insert(found.end(), below.begin(), below.end());
    }
    return found;
  }
};

TEST_F(AccessibleNamesTest, EveryControlHasAName) {
  open_everything();
  int controls = 0;
  for (const std::string& window : windows_below(".")) {
    std::string klass = tcl({"winfo", "class", window});
    bool control = klass == "Button" || klass == "Entry" || klass == "Text" || klass == "Listbox" ||
                   klass == "Scrollbar" || klass == "Menu";
    if (!control) continue;
    ++controls;
    EXPECT_NE(app::accessible_name(state, window), "") << window << " (" << klass << ") has no name";
  }
  EXPECT_GT(controls, 20) << "every view and window was open";
}

TEST_F(AccessibleNamesTest, NamesComeFromTheTableOfActionsOrWhatTheControlHolds) {
  open_everything();
  struct Case {
    std::string widget;
    std::string name;
  };
  const Case cases[] = {
      {state.window.bold_button, "Bold (Ctrl+B)"},
      {state.window.menu_button, "Notes list (Ctrl+O)"},
      {state.window.textbox, "Note"},
      {state.window.editor_scrollbar, "Note scroll bar"},
      {storage::search_field_path(state), "Search notes"},
      {state.notes_search->reveal(0), "shopping"},
      {state.window.theme_button_widgets.at(1), tcl({state.window.theme_button_widgets.at(1), "cget", "-text"})},
      {state.window.website_button, "Themes Information"},
      {editing::find_entry_path(state), "Find"},
      {app::EARLIER_VERSIONS_ROWS, "Earlier versions"},
      {".earlier_versions.rows_frame.scroll", "Earlier versions scroll bar"},
      {*state.mini.textbox, "Mini note"},
      {state.window.notes_list_main_frame.inner, ""},  // a frame is no control
  };
  for (const Case& c : cases) EXPECT_EQ(app::accessible_name(state, c.widget), c.name) << c.widget;
}

}  // namespace
