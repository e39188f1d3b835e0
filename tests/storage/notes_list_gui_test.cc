// The notes list: which entries it shows, in which order, how they look, and what choosing one does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/views.h"
#include "core/data_files.h"
#include "core/note_file.h"
#include "editing/find.h"
#include "gui_fixture.h"
#include "core/disk.h"
#include "core/forwarding_disk.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
#include "state/display_scale.h"
#include "widgets/flat_button.h"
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

  /// Returns the widgets of the list's content above its entries (the heading, a line saying none are
  /// there), top to bottom.
  std::vector<std::string> content() {
    return tk::call_list(interp, {"winfo", "children", state.window.notes_list_main_frame.inner});
  }

  /// Returns the buttons of the entries that have widgets (all of a list that fits the window), top to bottom.
  std::vector<std::string> buttons() {
    std::vector<std::string> found;
    for (const std::vector<std::string>& row : state.notes_search->rows_made()) found.push_back(row.front());
    return found;
  }

  /// Returns every entry's label, in list order, whether it has a button now or not.
  std::vector<std::string> entry_labels() {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < state.notes_search->shown_count(); ++i)
      texts.push_back(tcl({state.notes_search->reveal(i), "cget", "-text"}));
    state.notes_search->reveal(0);
    return texts;
  }

  /// Returns the number of entry buttons made in the list, used or waiting.
  std::size_t buttons_made() {
    std::size_t made = 0;
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.notes_list_main_frame.canvas}))
      if (tcl({"winfo", "class", child}) == "Button") ++made;
    return made;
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
  ListingOrderDisk& ordered = use_disk<ListingOrderDisk>();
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
    EXPECT_EQ(entry_labels(), expected);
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
    EXPECT_TRUE(scrolls_with_wheel(button));
  }
  // As the packer would lay them out: the list's width but 10 px on either side, 2 px above and below each.
  tcl({"update"});
  const std::string& canvas = state.window.notes_list_main_frame.canvas;
  int width = std::stoi(tcl({"winfo", "width", canvas}));
  int below_heading = std::stoi(tcl({"winfo", "height", state.window.notes_list_main_frame.inner}));
  for (size_t k = 0; k < listed.size(); ++k) {
    SCOPED_TRACE(k);
    int height = std::stoi(tcl({"winfo", "height", listed[k]}));
    EXPECT_EQ(tcl({"winfo", "x", listed[k]}), "10");
    EXPECT_EQ(std::stoi(tcl({"winfo", "width", listed[k]})), width - 20);
    EXPECT_EQ(std::stoi(tcl({"winfo", "y", listed[k]})), below_heading + 2 + static_cast<int>(k) * (height + 4));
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
    EXPECT_EQ(content().size(), 1u);  // the heading, nothing left over above the entries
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

// An opening gives the buttons of the one before to its own entries: each shows its entry's name and
// loads its own file; what is left over waits unseen, what is missing is made.
TEST_F(NotesListTest, ButtonsOfAnEarlierOpeningServeTheNewEntries) {
  start_with_only_my_files();
  const std::vector<std::vector<std::string>> openings = {
      {"a", "b", "c"}, {"a much longer name than before", "b"}, {"x", "y", "z", "w"}, {"only"}};
  for (const std::vector<std::string>& names : openings) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".json") fs::remove(entry.path());
    long seconds = 9000;
    for (const std::string& name : names) {
      write_file(name + ".json", "{\"content\": \"" + name + "\\n\", \"formatting\": []}");
      set_mtime(name + ".json", seconds--);
    }
    app::set_current_view(state, "notes_list");
    SCOPED_TRACE(names.front());
    EXPECT_EQ(labels(), names);
    EXPECT_EQ(content().size(), 1u);  // the heading, nothing left over
    EXPECT_LE(buttons_made(), 4u);    // the most any opening needed
    tcl({"update"});
    std::size_t mapped = 0;
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.notes_list_main_frame.canvas}))
      if (tcl({"winfo", "class", child}) == "Button" && tcl({"winfo", "ismapped", child}) == "1") ++mapped;
    EXPECT_EQ(mapped, names.size());  // the buttons left over are out of sight
    take_lines();
    tcl({buttons().back(), "invoke"});
    EXPECT_EQ(take_lines().front(), "Note loaded with formatting from: " + path(names.back() + ".json"));
    EXPECT_EQ(editor_text(), names.back() + "\n");
  }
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

// The search field above the list.

/// Counts the files read; blocks every read while `held` (until released). Thread: any thread.
struct CountingDisk : ForwardingDisk {
  std::atomic<int> reads{0};
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;

  bool read_file(const std::string& p, std::string* c, core::Error* e) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return !held; });
    }
    ++reads;
    return real.read_file(p, c, e);
  }
  void hold(bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      held = on;
    }
    changed.notify_all();
  }
};

struct NotesSearchTest : NotesListTest {
  /// Returns a note file's bytes holding `text`.
  static std::string note(const std::string& text) { return core::write_note_json(core::NoteData{text, {}}); }

  /// Writes notes newest first: each one a second older than the one before.
  void write_notes(const std::vector<std::pair<std::string, std::string>>& notes) {
    long seconds = 50000;
    for (const auto& [name, text] : notes) {
      write_file(name, note(text));
      set_mtime(name, seconds--);
    }
  }

  std::string field() { return storage::search_field_path(state); }

  /// Puts `typed` in the field in place of what it held, as typing or pasting does, and waits for the results.
  void search(const std::string& typed) {
    set_field(typed);
    ASSERT_TRUE(pump_until([&] { return !storage::search_pending(state); })) << "no results for " << typed;
    drain();
  }
  void set_field(const std::string& typed) {
    tcl({field(), "delete", 0, "end"});
    if (!typed.empty()) tcl({field(), "insert", "end", typed});
  }

  /// Presses and releases a key in `widget`, which has the keyboard focus (once shown: Tk sends no keys
  /// to a window that is not mapped yet).
  void press(const std::string& widget, const char* keysym) {
    wait_mapped(widget);
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym});
    tcl({"event", "generate", widget, "<KeyRelease>", "-keysym", keysym});
    drain();
  }

  /// Returns the labels of the entries on show that have widgets, top to bottom.
  std::vector<std::string> shown_labels() { return labels(); }

  /// Returns the texts of the snippets under the entries on show that have widgets, top to bottom, after
  /// the line saying no note matches, if it is there.
  std::vector<std::string> shown_snippets() {
    std::vector<std::string> texts;
    std::vector<std::string> above = content();
    for (size_t i = 1; i < above.size(); ++i) texts.push_back(tcl({above[i], "cget", "-text"}));
    for (const std::vector<std::string>& row : state.notes_search->rows_made())
      if (row.size() > 1) texts.push_back(tcl({row[1], "cget", "-text"}));
    return texts;
  }

  std::string placeholder_text() {
    for (const std::string& slave : tk::call_list(interp, {"place", "slaves", field()}))
      return tcl({slave, "cget", "-text"});
    return "";
  }
};

TEST_F(NotesSearchTest, TheFieldHasTheFocusAndAPlaceholderThatIsNoText) {
  start_with_only_my_files();
  write_notes({{"a.json", "Search notes\n"}, {"b.json", "other one\n"}});
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    app::toggle_notes_list(state);
    tcl({"update"});
    EXPECT_EQ(tcl({"focus", "-lastfor", state.window.top}), field());
    EXPECT_EQ(placeholder_text(), "Search notes");
    EXPECT_EQ(tcl({field(), "get"}), "");
    EXPECT_EQ(shown_labels(), (std::vector<std::string>{"a", "b"}));
    // The placeholder goes with the first typed character and comes back with the last one deleted.
    search("o");
    EXPECT_EQ(placeholder_text(), "");
    EXPECT_EQ(shown_labels(), (std::vector<std::string>{"a", "b"}));
    search("oth");
    EXPECT_EQ(shown_labels(), (std::vector<std::string>{"b"}));
    search("");
    EXPECT_EQ(placeholder_text(), "Search notes");
    EXPECT_EQ(shown_labels(), (std::vector<std::string>{"a", "b"}));
    // Typed text stays until the list is hidden; the next opening starts empty.
    search("oth");
    app::toggle_notes_list(state);
    tcl({"update"});
    EXPECT_EQ(tcl({"focus", "-lastfor", state.window.top}), state.window.textbox);
  }
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Current view set to: notes_list", "Current view set to: textbox",
                                                    "Current view set to: notes_list", "Current view set to: textbox"}));
}

TEST_F(NotesSearchTest, EveryWordIgnoringCaseKeepingTheOrder) {
  start_with_only_my_files();
  write_notes({
      {"groceries.json", "Buy Apples and pears\nand milk\n"},
      {"notes-conflict-20260101-120000.json", "apple pie recipe\n"},
      {"letter.json", "Der \xc3\x84rger w\xc3\xa4" "chst.\nGr\xc3\xbc\xc3\x9f" "e\n"},
      {"empty.json", ""},
      {"old.json", "PEARS are ripe in autumn\n"},
  });
  write_file(core::SETTINGS_FILE_NAME, "{\"theme\": \"dark\"}");
  set_mtime(core::SETTINGS_FILE_NAME, 60000);
  app::toggle_notes_list(state);
  take_lines();
  struct Case {
    const char* typed;
    std::vector<std::string> labels;
    std::vector<std::string> snippets;
  };
  const Case cases[] = {
      {"apple", {"groceries", "notes-conflict-20260101-120000"}, {"Buy Apples and pears and milk", "apple pie recipe"}},
      {"PEARS", {"groceries", "old"}, {"Buy Apples and pears and milk", "PEARS are ripe in autumn"}},
      {"  pears   apples ", {"groceries"}, {"Buy Apples and pears and milk"}},
      {"milk pie", {}, {"No notes match."}},
      {"\xc3\xa4RGER", {"letter"}, {"Der \xc3\x84rger w\xc3\xa4" "chst. Gr\xc3\xbc\xc3\x9f" "e"}},
      {"GR\xc3\x9c\xc3\x9f" "E", {"letter"}, {"Der \xc3\x84rger w\xc3\xa4" "chst. Gr\xc3\xbc\xc3\x9f" "e"}},
      {"theme", {}, {"No notes match."}},  // settings.json has no text
      {"e", {"groceries", "notes-conflict-20260101-120000", "letter", "old"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    search(c.typed);
    EXPECT_EQ(shown_labels(), c.labels);
    if (!c.snippets.empty()) {
      EXPECT_EQ(shown_snippets(), c.snippets);
    }
  }
  EXPECT_EQ(state.views.current, "notes_list");
  EXPECT_TRUE(take_lines().empty());
}

// Typing on searches only among what the words before found, and words taken back find their notes again
// without a search: either way the results are those a search from scratch finds.
TEST_F(NotesSearchTest, TypingOnAndTakingBackFindWhatAFreshSearchFinds) {
  start_with_only_my_files();
  write_notes({{"a.json", "apple pie\n"}, {"b.json", "apple tart\n"}, {"c.json", "pineapple\n"}, {"d.json", "maple\n"}});
  app::toggle_notes_list(state);
  struct Step {
    const char* typed;
    std::vector<std::string> labels;
  };
  const Step steps[] = {
      {"ap", {"a", "b", "c", "d"}}, {"app", {"a", "b", "c"}},  {"apple", {"a", "b", "c"}}, {"apple pi", {"a", "c"}},
      {"apple pie", {"a"}},         {"apple", {"a", "b", "c"}}, {"ap", {"a", "b", "c", "d"}}, {"maple ap", {"d"}},
      {"le", {"a", "b", "c", "d"}}, {"PIE APPLE", {"a"}},       {"apple pi", {"a", "c"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    search(step.typed);
    EXPECT_EQ(shown_labels(), step.labels);
  }
  // The snippets are those of the words now typed.
  EXPECT_EQ(shown_snippets(), (std::vector<std::string>{"apple pie", "pineapple"}));
  app::toggle_notes_list(state);
}

TEST_F(NotesSearchTest, SnippetsAreOneLineAroundTheFirstMatch) {
  start_with_only_my_files();
  std::string before(100, 'b');
  std::string after(100, 'a');
  write_notes({{"long.json", before + "\nThe Needle here\n" + after + "\n"}});
  app::toggle_notes_list(state);
  search("needle");
  std::string cut = "\u2026";
  EXPECT_EQ(shown_snippets(), (std::vector<std::string>{cut + std::string(19, 'b') + " The Needle here " +
                                                        std::string(44, 'a') + cut}));
  // The snippet is right under its entry's button, and a click on it opens the entry.
  std::vector<std::vector<std::string>> rows = state.notes_search->rows_made();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 2u);
  const std::string& button = rows[0][0];
  const std::string& snippet = rows[0][1];
  EXPECT_EQ(tcl({button, "cget", "-text"}), "long");
  EXPECT_EQ(tcl({snippet, "cget", "-foreground"}), "gray");
  EXPECT_TRUE(scrolls_with_wheel(snippet));
  take_lines();
  tcl({"update"});
  EXPECT_EQ(std::stoi(tcl({"winfo", "y", snippet})),
            std::stoi(tcl({"winfo", "y", button})) + std::stoi(tcl({"winfo", "height", button})) + 4);
  EXPECT_EQ(tcl({"winfo", "x", snippet}), tcl({"winfo", "x", button}));
  tcl({"event", "generate", snippet, "<Button-1>"});
  drain();
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Note loaded with formatting from: " + path("long.json"),
                                                    "Current view set to: textbox"}));
}

// What cannot be read as a note is left out of a search, without a word on the console: a FIFO (which
// must not block), a file without read permission, a directory, bytes that are no note, a huge file.
TEST_F(NotesSearchTest, FilesThatAreNoReadableNoteAreHiddenQuietly) {
  start_with_only_my_files();
  write_notes({{"good.json", "a word here\n"}, {"locked.json", "a word here\n"}});
  write_file("broken.json", "{\"content\": \"a word");
  write_file("latin1.json", "{\"content\": \"a word \xe9\"}");
  write_file("list.json", "[\"a word\"]");
  ASSERT_EQ(mkfifo(path("fifo.json").c_str(), 0600), 0);
  fs::create_directory(path("dir.json"));
  {
    std::string huge = note("a word here " + std::string(storage::SEARCH_READ_LIMIT, 'x'));
    write_file("huge.json", huge);
  }
  chmod(path("locked.json").c_str(), 0);
  bool root = geteuid() == 0;  // root reads a file whatever its permissions
  app::toggle_notes_list(state);
  take_lines();
  for (const char* typed : {"word", "wor", "WORD HERE"}) {
    SCOPED_TRACE(typed);
    search(typed);
    std::vector<std::string> expected = {"good"};
    if (root) expected.push_back("locked");
    std::vector<std::string> shown = shown_labels();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(take_lines().empty());
  }
  // The empty field lists them all again, as always.
  search("");
  EXPECT_EQ(shown_labels().size(), 8u);
  chmod(path("locked.json").c_str(), 0600);
}

TEST_F(NotesSearchTest, ReturnOpensTheFirstEntryWithTheWordsInTheFindBar) {
  start_with_only_my_files();
  write_notes({{"first.json", "one apple, then Apple pie\n"}, {"second.json", "an apple a day\n"}, {"third.json", "plums\n"}});
  struct Case {
    const char* what;
    bool from_field;  // else from the second entry, with the focus on it
    const char* opened;
  };
  const Case cases[] = {{"Return in the field", true, "first.json"}, {"Return on an entry", false, "second.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::set_current_view(state, "notes_list");
    search("  APPLE ");
    ASSERT_EQ(shown_labels(), (std::vector<std::string>{"first", "second"}));
    take_lines();
    press(c.from_field ? field() : button_labelled("second"), "Return");
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"Note loaded with formatting from: " + path(c.opened),
                                                      "Current view set to: textbox"}));
    EXPECT_TRUE(editor_on_show());
    EXPECT_TRUE(editing::find_bar_open(state));
    EXPECT_EQ(tcl({editing::find_entry_path(state), "get"}), "APPLE");
    std::string expected = c.from_field ? "1.4 1.9 1.16 1.21" : "1.3 1.8";
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", editing::FIND_MATCH_TAG}), expected);
    editing::close_find(state);
  }
  // Without a search, a chosen note opens without the find bar, as always.
  app::set_current_view(state, "notes_list");
  take_lines();
  press(field(), "Return");
  EXPECT_EQ(take_lines().size(), 2u);
  EXPECT_FALSE(editing::find_bar_open(state));
}

// Several words are each highlighted where they stand, not as one phrase; once the find bar's entry is
// edited, it finds what it holds as one piece of text again.
TEST_F(NotesSearchTest, SeveralWordsAreEachHighlightedInTheOpenedNote) {
  start_with_only_my_files();
  write_notes({{"a.json", "Pie first, then apple pie\nPIEapple\n"}, {"b.json", "apple only\n"}});
  app::set_current_view(state, "notes_list");
  search("apple pie");
  ASSERT_EQ(shown_labels(), (std::vector<std::string>{"a"}));
  press(field(), "Return");
  ASSERT_TRUE(editing::find_bar_open(state));
  std::string entry = editing::find_entry_path(state);
  EXPECT_EQ(tcl({entry, "get"}), "apple pie");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", editing::FIND_MATCH_TAG}), "1.0 1.3 1.16 1.21 1.22 1.25 2.0 2.8");  // next to each other, they show as one
  EXPECT_EQ(tcl({editing::find_label_path(state), "cget", "-text"}), "1 of 5");
  tcl({entry, "delete", 0, "end"});
  tcl({entry, "insert", "end", "apple pie"});
  drain();
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", editing::FIND_MATCH_TAG}), "1.16 1.25");
  editing::close_find(state);
}

// Of many results only those in and near the view have widgets; the others get theirs as the view
// reaches them. A newer query, or a new opening, shows its own rows from the top.
TEST_F(NotesSearchTest, ManyResultsGetWidgetsAsTheViewReachesThem) {
  start_with_only_my_files();
  std::vector<std::pair<std::string, std::string>> notes;
  for (int n = 0; n < 150; ++n) notes.emplace_back("n" + std::to_string(1000 + n) + ".json", "word " + std::to_string(n) + "\n");
  write_notes(notes);
  for (const char* then : {"scrolled to the end", "newer query", "new opening"}) {
    SCOPED_TRACE(then);
    app::set_current_view(state, "notes_list");
    search("word");
    tcl({"update"});
    std::vector<std::string> labels = shown_labels();
    ASSERT_GE(labels.size(), 5u);
    EXPECT_LT(labels.size(), 60u);
    EXPECT_EQ(labels.front(), "n1000");
    EXPECT_EQ(shown_snippets().front(), "word 0");
    EXPECT_EQ(state.notes_search->shown_count(), 150u);
    if (std::string(then) == "scrolled to the end") {
      tcl({state.window.notes_list_main_frame.canvas, "yview", "moveto", 1});
      tcl({"update"});
      labels = shown_labels();
      EXPECT_LT(labels.size(), 60u);
      EXPECT_EQ(labels.back(), "n1149");
      EXPECT_EQ(shown_snippets().back(), "word 149");
      EXPECT_LT(buttons_made(), 60u);
      // The last result shows whole at the bottom of the view.
      std::string last = state.notes_search->rows_made().back().back();
      const std::string& canvas = state.window.notes_list_main_frame.canvas;
      EXPECT_LE(std::stoi(tcl({"winfo", "rooty", last})) + std::stoi(tcl({"winfo", "height", last})),
                std::stoi(tcl({"winfo", "rooty", canvas})) + std::stoi(tcl({"winfo", "height", canvas})));
      EXPECT_EQ(tcl({"winfo", "ismapped", last}), "1");
    } else if (std::string(then) == "newer query") {
      search("word 149");
      EXPECT_EQ(shown_labels(), (std::vector<std::string>{"n1149"}));
      EXPECT_EQ(tk::call_list(interp, {state.window.notes_list_main_frame.canvas, "yview"}).front(), "0.0");
    } else {
      app::set_current_view(state, "textbox");
      app::set_current_view(state, "notes_list");
      tcl({"update"});
      EXPECT_EQ(state.notes_search->shown_count(), 150u);  // the whole list, as built
      EXPECT_EQ(shown_labels().front(), "n1000");
      EXPECT_TRUE(shown_snippets().empty());
    }
    app::set_current_view(state, "textbox");
  }
}

TEST_F(NotesSearchTest, ReturnBeforeTheResultsOpensTheFirstFoundWhenTheyCome) {
  CountingDisk& counting = use_disk<CountingDisk>();
  start_with_only_my_files();
  write_notes({{"first.json", "nothing\n"}, {"second.json", "the word\n"}});
  counting.hold(true);  // the files are read from the opening on: held there, the results wait
  app::toggle_notes_list(state);
  take_lines();
  set_field("word");
  press(field(), "Return");
  EXPECT_TRUE(storage::search_pending(state));
  EXPECT_TRUE(take_lines().empty());  // the first entry listed is no result
  counting.hold(false);
  ASSERT_TRUE(pump_until([&] { return state.views.current == "textbox"; }));
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Note loaded with formatting from: " + path("second.json"),
                                                    "Current view set to: textbox"}));
  // Typing after Return takes it back.
  counting.hold(true);
  app::toggle_notes_list(state);
  take_lines();
  set_field("word");
  press(field(), "Return");
  set_field("nothing");
  counting.hold(false);
  ASSERT_TRUE(pump_until([&] { return !storage::search_pending(state); }));
  drain();
  EXPECT_EQ(shown_labels(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(state.views.current, "notes_list");
  EXPECT_TRUE(take_lines().empty());
  app::toggle_notes_list(state);
}

TEST_F(NotesSearchTest, EscapeEmptiesTheFieldThenReturnsToTheEditor) {
  start_with_only_my_files();
  write_notes({{"a.json", "alpha\n"}, {"b.json", "beta\n"}});
  app::toggle_notes_list(state);
  take_lines();
  search("beta");
  ASSERT_EQ(shown_labels(), (std::vector<std::string>{"b"}));
  press(field(), "Escape");
  EXPECT_EQ(tcl({field(), "get"}), "");
  EXPECT_EQ(shown_labels(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state.views.current, "notes_list");
  EXPECT_TRUE(take_lines().empty());
  press(field(), "Escape");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Current view set to: textbox"}));
  EXPECT_TRUE(editor_on_show());
  tcl({"update"});
  EXPECT_EQ(tcl({"focus", "-lastfor", state.window.top}), state.window.textbox);
}

// After any search, the emptied field shows the list exactly as it was built: the same widgets, packed alike.
TEST_F(NotesSearchTest, AnEmptiedFieldShowsTheListAsBuilt) {
  start_with_only_my_files();
  write_notes({{"a.json", "alpha\n"}, {"b.json", "beta\n"}, {"c.json", "gamma alpha\n"}});
  app::toggle_notes_list(state);
  auto layout = [&] {
    std::vector<std::string> seen;
    for (const std::string& child : content()) {
      seen.push_back(child + " " + tcl({"winfo", "manager", child}) + " " + tcl({child, "cget", "-text"}));
      if (tcl({"winfo", "manager", child}) == "pack") {
        std::map<std::string, std::string> info = pack_info(child);
        seen.push_back(info["-fill"] + "|" + info["-pady"] + "|" + info["-padx"]);
      }
    }
    seen.push_back(testing::PrintToString(tk::call_list(interp, {"pack", "slaves", state.window.notes_list_main_frame.inner})));
    // The entries: the same buttons where they were, no snippets.
    tcl({"update"});
    for (const std::vector<std::string>& row : state.notes_search->rows_made()) {
      seen.push_back(testing::PrintToString(row) + " " + tcl({row.front(), "cget", "-text"}));
      seen.push_back(tcl({"winfo", "geometry", row.front()}));
    }
    return seen;
  };
  std::vector<std::string> built = layout();
  for (const char* typed : {"alpha", "nothing", "a", "   "}) {
    SCOPED_TRACE(typed);
    search(typed);
    search("");
    EXPECT_EQ(layout(), built);
  }
}

TEST_F(NotesSearchTest, EachFileIsReadOncePerOpening) {
  CountingDisk& counting = use_disk<CountingDisk>();
  start_with_only_my_files();
  write_notes({{"a.json", "alpha\n"}, {"b.json", "beta\n"}, {"c.json", "gamma\n"}});
  int before = counting.reads;
  app::toggle_notes_list(state);
  EXPECT_TRUE(pump_until([&] { return counting.reads - before == 3; })) << "the files are read as the list opens";
  for (const char* typed : {"a", "al", "beta", "", "gamma"}) search(typed);
  EXPECT_EQ(shown_labels(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(counting.reads - before, 3);
  // A new opening reads them anew, and sees what changed.
  app::toggle_notes_list(state);
  write_file("b.json", note("gamma too\n"));
  app::toggle_notes_list(state);
  search("gamma");
  EXPECT_EQ(counting.reads - before, 6);
  EXPECT_EQ(shown_labels(), (std::vector<std::string>{"b", "c"}));
  app::toggle_notes_list(state);
}

// A newer query replaces an older one whose results have not come yet: only the newest shows.
TEST_F(NotesSearchTest, TheNewestQueryWins) {
  CountingDisk& counting = use_disk<CountingDisk>();
  start_with_only_my_files();
  write_notes({{"a.json", "alpha\n"}, {"b.json", "beta\n"}});
  counting.hold(true);
  app::toggle_notes_list(state);
  for (const char* typed : {"alpha", "alp", "be", "beta"}) set_field(typed);
  counting.hold(false);
  ASSERT_TRUE(pump_until([&] { return !storage::search_pending(state); }));
  pump(50);  // results of an older query, were any still coming, would show by now
  EXPECT_EQ(shown_labels(), (std::vector<std::string>{"b"}));
  app::toggle_notes_list(state);
}

}  // namespace
