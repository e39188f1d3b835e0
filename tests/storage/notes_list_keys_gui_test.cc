// The notes list by keyboard: through the search field and the entries, Home and End, Return on the entry
// with the focus, and the list scrolled to keep that entry in view.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/views.h"
#include "core/data_files.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/notes_list.h"
#include "storage/notes_list_keys.h"

namespace {

constexpr int SHIFT = 1;

struct NotesListKeysTest : GuiTest {
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Writes `count` notes, "n0" newest, each a second older than the one before; starts; opens the list
  /// with Control+O.
  void open_list_of(int count) {
    for (int i = 0; i < count; ++i) {
      std::string name = "n" + std::to_string(i) + ".json";
      write_file(name, core::write_note_json(core::NoteData{"note " + std::to_string(i) + "\n", {}}));
      struct timespec times[2] = {{50000 - i, 0}, {50000 - i, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
    }
    start();
    // Only this test's notes are listed: start-up's settings file goes.
    std::filesystem::remove(path(core::SETTINGS_FILE_NAME));
    forget_pending_save();
    wait_mapped(state.window.textbox);
    tcl({"focus", "-force", state.window.textbox});
    press_key("o", 4);  // Control+O
    ASSERT_EQ(state.views.current, "notes_list");
    wait_mapped(field());
    forget_pending_save();  // the release of Control+O in the editor armed one
    take_lines();
  }

  std::string field() { return storage::search_field_path(state); }

  /// Returns what has the focus: "field", the label of the entry whose button has it, else its path.
  std::string focused() {
    std::string widget = focus();
    if (widget == field()) return "field";
    if (state.notes_search->shown_index_of(widget)) return tcl({widget, "cget", "-text"});
    return widget;
  }

  /// Expects the whole of `entry` within the list's visible part, and the ring around it.
  void expect_in_view_with_ring(const std::string& entry) {
    const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
    int view_top = std::stoi(tcl({"winfo", "rooty", frame.canvas}));
    int view_bottom = view_top + std::stoi(tcl({"winfo", "height", frame.canvas}));
    int top = std::stoi(tcl({"winfo", "rooty", entry}));
    int bottom = top + std::stoi(tcl({"winfo", "height", entry}));
    EXPECT_GE(top, view_top) << entry;
    EXPECT_LE(bottom, view_bottom) << entry;
    EXPECT_EQ(state.focus_ring->around(), entry);
    for (const std::string& side : state.focus_ring->sides()) EXPECT_EQ(tcl({"winfo", "ismapped", side}), "1") << side;
  }
};

// Down and Tab from the field to the first entry and on, Up and Shift+Tab back to the field; the ends stop.
TEST_F(NotesListKeysTest, TheFieldThenTheEntriesInOrder) {
  open_list_of(3);
  ASSERT_EQ(focus(), field());
  EXPECT_EQ(state.focus_ring->around(), field());  // Control+O showed the list
  ASSERT_EQ(state.notes_search->shown_count(), 3u);
  struct Step {
    const char* keysym;
    int modifiers;
    int at;  // -1 for the field, else the entry
  };
  const Step steps[] = {{"Up", 0, -1},   {"Down", 0, 0},  {"Tab", 0, 1},  {"Down", 0, 2}, {"Down", 0, 2},
                        {"Up", 0, 1},    {"ISO_Left_Tab", SHIFT, 0},      {"Tab", SHIFT, -1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keysym);
    press_key(step.keysym, step.modifiers);
    EXPECT_EQ(focused(), step.at < 0 ? "field" : "n" + std::to_string(step.at));
    EXPECT_EQ(state.focus_ring->around(), focus());
  }
  EXPECT_TRUE(take_lines().empty());
}

// Home and End go to the first and last entry from an entry; in the field they move the cursor in the text.
TEST_F(NotesListKeysTest, HomeAndEndOnEntriesAndInTheField) {
  open_list_of(40);
  tcl({field(), "insert", "end", "note"});
  tcl({"update"});
  ASSERT_FALSE(storage::search_pending(state) && !pump_until([&] { return !storage::search_pending(state); }));
  drain();
  tcl({field(), "icursor", 2});
  press_key("End");
  EXPECT_EQ(focus(), field());
  EXPECT_EQ(tcl({field(), "index", "insert"}), "4");
  press_key("Home");
  EXPECT_EQ(focus(), field());
  EXPECT_EQ(tcl({field(), "index", "insert"}), "0");

  ASSERT_EQ(state.notes_search->shown_count(), 40u);
  press_key("Down");
  ASSERT_EQ(focused(), "n0");
  press_key("End");
  EXPECT_EQ(focused(), "n39");
  expect_in_view_with_ring(focus());
  press_key("Home");
  EXPECT_EQ(focused(), "n0");
  expect_in_view_with_ring(focus());
  take_lines();
}

// The entry with the focus is scrolled into view, going down a long list one by one and back up.
TEST_F(NotesListKeysTest, TheFocusedEntryIsScrolledIntoView) {
  open_list_of(60);
  ASSERT_EQ(state.notes_search->shown_count(), 60u);
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  for (int i = 0; i < 60; ++i) {
    press_key("Down");
    ASSERT_EQ(focused(), "n" + std::to_string(i));
    expect_in_view_with_ring(focus());
  }
  EXPECT_GT(std::stod(tk::call_list(interp, {frame.canvas, "yview"}).front()), 0.0);
  for (int i = 60; i-- > 0;) {
    ASSERT_EQ(focused(), "n" + std::to_string(i));
    expect_in_view_with_ring(focus());
    press_key("Up");
  }
  EXPECT_EQ(focus(), field());
  take_lines();
}

// Return opens the entry with the focus.
TEST_F(NotesListKeysTest, ReturnOpensTheFocusedEntry) {
  open_list_of(3);
  press_key("Down");
  press_key("Down");
  press_key("Return");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Note loaded with formatting from: " + path("n1.json"),
                                                    "Current view set to: textbox"}));
  EXPECT_EQ(focus(), state.window.textbox);
  EXPECT_EQ(state.focus_ring->around(), "");
}

}  // namespace
