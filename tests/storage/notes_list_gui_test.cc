// The notes list: which entries it shows, in which order, how they look, and what choosing one does.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/views.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "core/disk.h"
#include "core/forwarding_disk.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
#include "widgets/style.h"

namespace {

namespace fs = std::filesystem;

/// A disk that lists the directory in an order the test chooses; everything else is the real disk.
struct ListingOrderDisk : ForwardingDisk {
  bool descending = false;  // list names in descending byte order, else ascending

  bool list_dir(const std::string& p, std::vector<std::string>* n, core::Error* e) override {
    if (!real.list_dir(p, n, e)) return false;
    std::sort(n->begin(), n->end());
    if (descending) std::reverse(n->begin(), n->end());
    return true;
  }
};

/// Runs the rest of a scope in another working directory.
struct WorkingDirectory {
  fs::path before = fs::current_path();
  explicit WorkingDirectory(const fs::path& to) { fs::current_path(to); }
  ~WorkingDirectory() { fs::current_path(before); }
};

struct NotesListTest : GuiTest {
  // Work left for idle time runs while this test's state still exists (the base cancels start-up's raise timer).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Starts the program and removes what start-up itself wrote, so the list holds only this test's entries.
  void start_with_only_my_files() {
    start();
    fs::remove(path(core::SETTINGS_FILE_NAME));
    take_lines();
  }

  /// Sets an entry's modification time to `seconds` after the epoch.
  void set_mtime(const std::string& name, long seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0) << name;
  }

  /// Returns the widgets inside the list, top to bottom.
  std::vector<std::string> content() {
    return tk::call_list(interp, {"winfo", "children", state.window.notes_list_main_frame.inner});
  }

  /// Returns the list's buttons, top to bottom.
  std::vector<std::string> buttons() {
    std::vector<std::string> found;
    for (const std::string& child : content())
      if (tcl({"winfo", "class", child}) == "Button") found.push_back(child);
    return found;
  }

  /// Returns the labels of the list's buttons, top to bottom.
  std::vector<std::string> labels() {
    std::vector<std::string> texts;
    for (const std::string& button : buttons()) texts.push_back(tcl({button, "cget", "-text"}));
    return texts;
  }

  /// Returns the button labelled `label`, or "".
  std::string button_labelled(const std::string& label) {
    for (const std::string& button : buttons())
      if (tcl({button, "cget", "-text"}) == label) return button;
    return "";
  }

  /// Returns the pack options of a widget as option -> value.
  std::map<std::string, std::string> pack_info(const std::string& widget) {
    std::vector<std::string> words = tk::call_list(interp, {"pack", "info", widget});
    std::map<std::string, std::string> info;
    for (size_t i = 0; i + 1 < words.size(); i += 2) info[words[i]] = words[i + 1];
    return info;
  }

  /// Returns true if the mouse wheel over `widget` scrolls the list.
  bool scrolls_with_wheel(const std::string& widget) {
    std::vector<std::string> tags = tk::call_list(interp, {"bindtags", widget});
    return std::find(tags.begin(), tags.end(), state.window.notes_list_main_frame.wheel_tag) != tags.end();
  }

  /// Returns true if exactly the toolbar and the editor are on show.
  bool editor_on_show() {
    return tk::call_list(interp, {"pack", "slaves", state.window.top}) ==
           std::vector<std::string>{state.window.toolbar, state.window.editor_view};
  }
};

TEST_F(NotesListTest, WithoutJsonEntriesItSaysNoNotesFound) {
  write_file(core::LEGACY_NOTE_FILE_NAME, "old note");
  write_file("SHOUT.JSON", "{}");
  write_file("json", "{}");
  start_with_only_my_files();
  app::toggle_notes_list(state);

  std::vector<std::string> children = content();
  ASSERT_EQ(children.size(), 2u);
  const std::string& heading = children[0];
  EXPECT_EQ(tcl({heading, "cget", "-text"}), "Your Notes");
  EXPECT_EQ(tcl({heading, "cget", "-font"}), "Helvetica 20 bold");
  EXPECT_EQ(tcl({heading, "cget", "-foreground"}), widgets::DEFAULT_TEXT_COLOR);
  EXPECT_EQ(pack_info(heading)["-pady"], "10 15");
  const std::string& empty = children[1];
  EXPECT_EQ(tcl({"winfo", "class", empty}), "Label");
  EXPECT_EQ(tcl({empty, "cget", "-text"}), "No notes found.");
  EXPECT_EQ(tcl({empty, "cget", "-foreground"}), "gray");
  EXPECT_EQ(pack_info(empty)["-pady"], "5");
  EXPECT_TRUE(scrolls_with_wheel(heading));
  EXPECT_TRUE(scrolls_with_wheel(empty));
}

TEST_F(NotesListTest, NewestFirstByModificationTime) {
  start_with_only_my_files();
  write_file(core::NOTE_FILE_NAME, "{}");
  write_file(core::SETTINGS_FILE_NAME, "{}");
  write_file("older.json", "{}");
  set_mtime(core::NOTE_FILE_NAME, 3000);
  set_mtime("older.json", 2000);
  set_mtime(core::SETTINGS_FILE_NAME, 1000);
  app::toggle_notes_list(state);
  EXPECT_EQ(labels(), (std::vector<std::string>{"notes", "older", "settings"}));

  // Times are read anew at every opening.
  app::toggle_notes_list(state);
  set_mtime(core::SETTINGS_FILE_NAME, 4000);
  set_mtime(core::NOTE_FILE_NAME, 500);
  app::toggle_notes_list(state);
  EXPECT_EQ(labels(), (std::vector<std::string>{"settings", "older", "notes"}));
}

// Equal times keep the order in which the directory listed the names.
TEST_F(NotesListTest, EqualTimesKeepTheListingOrder) {
  ListingOrderDisk ordered;
  disk = &ordered;
  start_with_only_my_files();
  std::vector<std::string> ascending;
  for (int i = 10; i < 50; ++i) {  // enough names that an unstable sort would reorder them
    std::string label = "n" + std::to_string(i);
    write_file(label + ".json", "{}");
    set_mtime(label + ".json", 7000);
    ascending.push_back(label);
  }
  write_file("newest.json", "{}");
  set_mtime("newest.json", 9000);
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending listing" : "ascending listing");
    ordered.descending = descending;
    app::set_current_view(state, "notes_list");
    std::vector<std::string> expected = ascending;
    if (descending) std::reverse(expected.begin(), expected.end());
    expected.insert(expected.begin(), "newest");
    EXPECT_EQ(labels(), expected);
  }
}

TEST_F(NotesListTest, WhichEntriesAreListedAndTheirLabels) {
  struct Entry {
    const char* name;
    bool directory;
    const char* label;  // nullptr: not listed
  };
  const Entry entries[] = {
      {"a.json.json", false, "a"},
      {"x.json", true, "x"},
      {"x.j.jsonson.json", false, "x.json"},  // occurrences are removed in one pass
      {"[exec touch pw_canary].json", false, "[exec touch pw_canary]"},
      {"a b {c}.json", false, "a b {c}"},
      {"$tcl_version;.json", false, "$tcl_version;"},
      {"lone{.json", false, "lone{"},
      {"lone}.json", false, "lone}"},
      {"back\\slash \".json", false, "back\\slash \""},
      {"\xc3\xa9lan \xe2\x9c\x93.json", false, "\xc3\xa9lan \xe2\x9c\x93"},
      {"mid.json.txt", false, nullptr},
      {"SHOUT.JSON", false, nullptr},
      {"half.Json", false, nullptr},
      {core::LEGACY_NOTE_FILE_NAME, false, nullptr},
      {"json", false, nullptr},
  };
  start_with_only_my_files();
  std::vector<std::string> expected;
  long seconds = 100000;
  for (const Entry& entry : entries) {
    if (entry.directory)
      fs::create_directory(path(entry.name));
    else
      write_file(entry.name, "{}");
    set_mtime(entry.name, seconds--);  // table order is newest first
    if (entry.label != nullptr) expected.push_back(entry.label);
  }
  app::toggle_notes_list(state);
  EXPECT_EQ(labels(), expected);

  std::vector<std::string> listed = buttons();
  ASSERT_EQ(listed.size(), expected.size());
  size_t i = 0;
  for (const Entry& entry : entries) {
    if (entry.label == nullptr) continue;
    SCOPED_TRACE(entry.name);
    const std::string& button = listed[i++];
    // The command is a list: our command and the full path as one word.
    std::string command = tcl({button, "cget", "-command"});
    EXPECT_EQ(tcl({"llength", command}), "2");
    EXPECT_EQ(tcl({"lindex", command, 0}), "load_note_and_return_to_textbox");
    EXPECT_EQ(tcl({"lindex", command, 1}), path(entry.name));
    EXPECT_EQ(tcl({button, "cget", "-anchor"}), "w");
    EXPECT_EQ(tcl({button, "cget", "-activebackground"}), "#48b5ff");
    EXPECT_EQ(tcl({button, "cget", "-foreground"}), widgets::DEFAULT_TEXT_COLOR);
    EXPECT_EQ(tcl({button, "cget", "-background"}), tcl({state.window.notes_list_main_frame.inner, "cget", "-background"}));
    std::map<std::string, std::string> info = pack_info(button);
    EXPECT_EQ(info["-fill"], "x");
    EXPECT_EQ(info["-pady"], "2");
    EXPECT_EQ(info["-padx"], "10");
    EXPECT_TRUE(scrolls_with_wheel(button));
  }
}

// A file name is data: names with Tcl syntax load like any other and nothing in them is run.
TEST_F(NotesListTest, ChoosingANoteLoadsItAndReturnsToTheEditor) {
  const char* names[] = {"[exec touch pw_canary].json", "a b {c}.json", "$tcl_version;.json", "back\\slash \".json",
                         "lone{.json", "lone}.json", "plain.json"};
  start_with_only_my_files();
  WorkingDirectory inside(dir);  // where a command in a name would leave its canary
  for (const char* name : names) {
    write_file(name, std::string("{\"content\": \"from ") + name[0] +
                         "\\n\", \"formatting\": [{\"type\": \"bold\", \"ranges\": [[\"1.0\", \"1.4\"]]}]}");
  }
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string label(name, std::string(name).size() - 5);
    app::toggle_notes_list(state);
    take_lines();
    std::string button = button_labelled(label);
    ASSERT_FALSE(button.empty());
    tcl({button, "invoke"});
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"Note loaded with formatting from: " + path(name),
                                                      "Current view set to: textbox"}));
    EXPECT_EQ(editor_text(), std::string("from ") + name[0] + "\n");
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_4"}), "1.0 1.4");
    EXPECT_EQ(state.views.current, "textbox");
    EXPECT_TRUE(editor_on_show());
  }
  EXPECT_FALSE(exists("pw_canary"));
  EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "pw_canary"));
}

TEST_F(NotesListTest, ChoosingSettingsEmptiesTheEditor) {
  start_with_only_my_files();
  write_file(core::SETTINGS_FILE_NAME, "{\"theme\": \"dark\"}");
  tcl({state.window.textbox, "insert", "1.0", "typed before"});
  app::toggle_notes_list(state);
  take_lines();
  tcl({button_labelled("settings"), "invoke"});
  // What was typed is saved before the editor takes the other file.
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Notes with formatting saved to: " + state.filepath,
                                                    "Note loaded with formatting from: " + state.settings_path,
                                                    "Current view set to: textbox"}));
  EXPECT_EQ(editor_text(), "\n");
  EXPECT_TRUE(editor_on_show());
  // Saves still go to the note file, now with the loaded (empty) text.
  storage::save_note(state);
  EXPECT_NE(read_file(core::NOTE_FILE_NAME).find("\"content\": \"\\n\""), std::string::npos)
      << read_file(core::NOTE_FILE_NAME);
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), "{\"theme\": \"dark\"}");
}

TEST_F(NotesListTest, ChoosingADirectoryReportsTheFailureAndShowsTheEditor) {
  start_with_only_my_files();
  fs::create_directory(path("x.json"));
  tcl({state.window.textbox, "insert", "1.0", "kept"});
  app::toggle_notes_list(state);
  take_lines();
  tcl({button_labelled("x"), "invoke"});
  std::vector<std::string> got = take_lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "Notes with formatting saved to: " + state.filepath) << "what was typed is saved first";
  EXPECT_EQ(got[1].rfind("Error loading note: ", 0), 0u) << got[1];
  EXPECT_EQ(got[2], "Current view set to: textbox");
  EXPECT_EQ(editor_text(), "kept\n");
  EXPECT_EQ(state.views.current, "textbox");
  EXPECT_TRUE(editor_on_show());
}

TEST_F(NotesListTest, EveryOpeningRebuildsTheListFromScratch) {
  start_with_only_my_files();
  write_file("a.json", "{}");
  write_file("b.json", "{}");
  set_mtime("a.json", 2000);
  set_mtime("b.json", 1000);
  for (int opening = 0; opening < 3; ++opening) {
    app::toggle_notes_list(state);
    EXPECT_EQ(labels(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(content().size(), 3u);  // the heading and two buttons
    app::toggle_notes_list(state);
  }
  // Removed entries go, and the empty list says so.
  fs::remove(path("a.json"));
  fs::remove(path("b.json"));
  app::toggle_notes_list(state);
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(content().size(), 2u);
  EXPECT_EQ(tcl({content()[1], "cget", "-text"}), "No notes found.");
}

TEST_F(NotesListTest, TheWheelOverAnEntryScrollsALongList) {
  start_with_only_my_files();
  for (int i = 0; i < 60; ++i) write_file("note" + std::to_string(i) + ".json", "{}");
  app::toggle_notes_list(state);
  tcl({"update"});
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  ASSERT_EQ(tk::call_list(interp, {frame.canvas, "yview"}).front(), "0.0");
  std::string entry = buttons().at(3);
  tcl({"event", "generate", entry, "<Button-5>"});
  tcl({"update"});
  std::vector<std::string> view = tk::call_list(interp, {frame.canvas, "yview"});
  EXPECT_GT(std::stod(view.front()), 0.0);
  EXPECT_EQ(tk::call_list(interp, {frame.scrollbar, "get"}), view);  // the scroll bar follows
  tcl({"event", "generate", entry, "<Button-4>"});
  tcl({"update"});
  EXPECT_EQ(tk::call_list(interp, {frame.canvas, "yview"}).front(), "0.0");
}

}  // namespace
