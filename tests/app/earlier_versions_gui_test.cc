// The "Earlier versions" window: listing snapshots, previewing one and restoring it.
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/earlier_versions.h"
#include "app/views.h"
#include "core/data_files.h"
#include "core/forwarding_disk.h"
#include "core/history.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/call.h"

namespace {

/// Counts reads of snapshot files, and fails the steps a test asks it to.
struct CountingDisk : ForwardingDisk {
  // Goes up before the real read, so reads that fail count too.
  int snapshot_reads = 0;
  bool fail_snapshot_write = false;  // writing a new file into history/ fails
  bool fail_history_listing = false;

  // Matches the folder itself as well as paths below it, because callers pass either one. The
  // slash in front keeps a name that merely ends in the folder's name from matching.
  static bool in_history(const std::string& path) {
    return path.find(std::string("/") + core::HISTORY_DIR_NAME) != std::string::npos;
  }

  bool read_file(const std::string& path, std::string* contents, core::Error* err) override {
    if (in_history(path)) ++snapshot_reads;
    return real.read_file(path, contents, err);
  }
  bool create_temp(const std::string& dir, const std::string& prefix, core::FileHandle* handle,
                   std::string* temp_path, core::Error* err) override {
    // Only temporary files made in the history folder fail; saving the note file itself still
    // works.
    if (fail_snapshot_write && in_history(dir)) {
      *err = core::Error{ENOSPC, "Simulated disk full"};
      // Returns before the real disk is reached, so no file appears and the handle and path stay
      // as the caller had them.
      return false;
    }
    return real.create_temp(dir, prefix, handle, temp_path, err);
  }
  bool list_dir(const std::string& path, std::vector<std::string>* names, core::Error* err) override {
    // Listings of other folders go through to the real disk.
    if (fail_history_listing && in_history(path)) {
      *err = core::Error{EIO, "Simulated listing failure"};
      return false;
    }
    return real.list_dir(path, names, err);
  }
};

/// Returns the time a snapshot stamp ("20261215-091200") names, in local time.
std::int64_t at(const std::string& stamp) {
  core::Snapshot snapshot;
  // EXPECT and not ASSERT, because ASSERT returns without a value and works only in functions
  // returning void.
  EXPECT_TRUE(core::parse_snapshot_name("notes-" + stamp + ".json", &snapshot)) << stamp;
  return snapshot.time_s;
}

/// Returns note-file bytes holding `content` (a closing newline is added) and formatting.
std::string note(const std::string& content, std::vector<core::FormatEntry> formatting = {}) {
  // Uses the program's own writer, so the result can be compared byte for byte with the files the
  // program saves.
  return core::write_note_json(core::NoteData{content + "\n", std::move(formatting)});
}

// By their use below, ROWS is a listbox, PREVIEW a text widget and RESTORE a button.
constexpr const char* WINDOW = app::EARLIER_VERSIONS_WINDOW;
constexpr const char* ROWS = app::EARLIER_VERSIONS_ROWS;
constexpr const char* PREVIEW = app::EARLIER_VERSIONS_PREVIEW;
constexpr const char* RESTORE = app::EARLIER_VERSIONS_RESTORE;

// Tests usually write their files, call start_fixed and then open. A disk failure is switched on
// after the start, so that it meets only the steps under test.
struct EarlierVersionsTest : GuiTest {
  CountingDisk counting;
  // The rows are labelled against this moment: a Tuesday afternoon.
  std::int64_t now = at("20261215-140000");

  void SetUp() override {
    GuiTest::SetUp();
    // Put in place before a test starts the program, so that its file work passes through the
    // counters and switches above.
    disk = &counting;
    use_fake_time();
  }

  /// Writes a snapshot file into history/.
  void write_snapshot(const std::string& stamp, const std::string& bytes) {
    // Does nothing when the folder is already there, so a test can write several snapshots in a
    // row.
    std::filesystem::create_directories(path(core::HISTORY_DIR_NAME));
    write_file(core::join_path(core::HISTORY_DIR_NAME, "notes-" + stamp + ".json"), bytes);
  }

  /// Writes notes.json with the given modification time.
  void write_note_file(const std::string& bytes, std::int64_t modified_s) {
    write_file(core::NOTE_FILE_NAME, bytes);
    // Access and modification time, in whole seconds. The modification time matters: a replaced
    // note is kept under it, so 13:00:00 becomes notes-20261215-130000.json.
    struct timeval times[2] = {{static_cast<time_t>(modified_s), 0}, {static_cast<time_t>(modified_s), 0}};
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_EQ(utimes(path(core::NOTE_FILE_NAME).c_str(), times), 0);
  }

  /// Starts the program with the window's clock fixed at `now`.
  void start_fixed() {
    start();
    // The clock is asked through the fixture, so "Today" and "Yesterday" come out the same on
    // whatever day the tests run.
    app::register_earlier_versions(state, [this] { return now; });
    forget_pending_save();
    // Drops what starting printed, so that a test compares only the lines its own steps cause.
    take_lines();
  }

  /// Runs the open command as the context menu does, then lets the window draw and fill in.
  void open() {
    tcl({app::OPEN_EARLIER_VERSIONS_COMMAND});
    settle();
  }

  /// Handles every event, idle work included (the window's rows fill in from idle turns).
  void settle() { tcl({"update"}); }

  bool window_open() { return tcl({"winfo", "exists", WINDOW}) == "1"; }
  // Returns each row's text, including rows still waiting to be filled in, which hold just their
  // time.
  std::vector<std::string> rows() { return tk::call_list(interp, {ROWS, "get", 0, "end"}); }
  // The chosen index as text, or "" when no row is chosen.
  std::string chosen() { return tcl({ROWS, "curselection"}); }
  // Tk keeps a newline after the last line of a text widget, and reading to "end" includes it, so
  // even an empty preview gives "\n".
  std::string preview() { return tcl({PREVIEW, "get", "1.0", "end"}); }
  std::string restore_state() { return tcl({RESTORE, "cget", "-state"}); }

  /// Presses one key (no release) with the keyboard focus in `widget`.
  void press(const std::string& widget, const char* keysym) {
    // Generated keys go to the window with the focus, whichever widget the event names, so the
    // focus is moved first.
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym});
    settle();
  }

  /// Clicks a row with the first mouse button.
  void click_row(int index) {
    // Tk gives no box for a row scrolled out of sight, so a test must click a row that is on show.
    std::vector<std::string> box = tk::call_list(interp, {ROWS, "bbox", index});
    ASSERT_EQ(box.size(), 4u) << "row " << index << " is not on show";
    // Aims at the middle of the row: a row at y 40 that is 17 high is clicked at 40 + 8 = 48.
    int y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    tcl({"event", "generate", ROWS, "<ButtonPress-1>", "-x", 10, "-y", y});
    tcl({"event", "generate", ROWS, "<ButtonRelease-1>", "-x", 10, "-y", y});
    settle();
  }

  /// Returns the names in history/.
  std::vector<std::string> history_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path(core::HISTORY_DIR_NAME)))
      names.push_back(entry.path().filename().string());
    // A directory is read in no fixed order; sorting makes the list comparable, and the stamps in
    // the names put the oldest first.
    std::sort(names.begin(), names.end());
    return names;
  }

  /// Returns true if a line equal to `line` was printed since the last take_lines().
  bool printed(const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

// The files are written out of time order, so the order of the rows has to come from their stamps.
// The labels grow with age: the day's name for today and yesterday, weekday and date for five days
// back, and the date with its year for two weeks back.
TEST_F(EarlierVersionsTest, RowsListNewestFirstWithLabelsAndFirstWords) {
  write_snapshot("20261201-080000", note("Old idea"));
  write_snapshot("20261215-091200", note("Shopping list\nmilk"));
  // The first line is blank and the next has runs of spaces; the row shows "Meeting notes", the
  // first line with words and its spaces folded.
  write_snapshot("20261214-180000", note("\n   Meeting   notes  \nagenda"));
  // Brackets, a dollar sign and an open brace all mean something to Tcl, so this shows that a
  // note's words reach the row as plain text.
  write_snapshot("20261210-073000", note("[exec touch canary] $HOME {"));
  // The ending -2 marks a second snapshot with the same stamp; it counts as the newer and is
  // listed above the first.
  write_snapshot("20261215-091200-2", note("Second copy that minute"));
  // Not snapshot names: never listed, never read, never run.
  write_file("history/notes-[exec touch canary].json", note("bad"));
  write_file("history/readme.txt", "hello");
  write_file("history/notes-20261315-091200.json", note("no month 13"));
  start_fixed();
  open();

  ASSERT_TRUE(window_open());
  EXPECT_EQ(tcl({"winfo", "toplevel", WINDOW}), WINDOW);
  EXPECT_EQ(tcl({"winfo", "class", WINDOW}), "Pennywren");
  EXPECT_EQ(tcl({"wm", "title", WINDOW}), "Pennywren: earlier versions");
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "Today 09:12   Second copy that minute",
                        "Today 09:12   Shopping list",
                        "Yesterday 18:00   Meeting notes",
                        "Thu 10 Dec 07:30   [exec touch canary] $HOME {",
                        "1 Dec 2026 08:00   Old idea",
                    }));
  // Had the bracketed words run as a command, touch would have left this file in the working
  // directory.
  EXPECT_FALSE(std::filesystem::exists("canary"));
  EXPECT_FALSE(exists("canary"));
  // The newest is chosen and shown.
  EXPECT_EQ(chosen(), "0");
  EXPECT_EQ(preview(), "Second copy that minute\n");
  EXPECT_EQ(restore_state(), "normal");
  // The rows have the focus from the start, so the arrow keys, Return and Escape work without a
  // click.
  EXPECT_EQ(tcl({"focus"}), ROWS);
  EXPECT_TRUE(take_lines().empty());
}

TEST_F(EarlierVersionsTest, WindowTakesTheMainWindowsColoursAtOpening) {
  write_snapshot("20261215-091200", note("text"));
  start_fixed();
  // Changed before opening, since the window takes its colours at that moment.
  tcl({"color_change_light"});
  open();
  std::string toolbar = tcl({state.window.toolbar, "cget", "-background"});
  std::string editor_bg = tcl({state.window.textbox, "cget", "-background"});
  std::string editor_fg = tcl({state.window.textbox, "cget", "-foreground"});
  ASSERT_NE(toolbar, editor_bg);  // the light theme tells them apart
  // The window's ground follows the toolbar, while the rows and the preview follow the editor.
  EXPECT_EQ(tcl({WINDOW, "cget", "-background"}), toolbar);
  for (const char* widget : {ROWS, PREVIEW}) {
    SCOPED_TRACE(widget);
    EXPECT_EQ(tcl({widget, "cget", "-background"}), editor_bg);
    EXPECT_EQ(tcl({widget, "cget", "-foreground"}), editor_fg);
  }
  EXPECT_EQ(tcl({RESTORE, "cget", "-foreground"}), editor_fg);
}

TEST_F(EarlierVersionsTest, PreviewIsReadOnlyWithTheLoadTimeFormatting) {
  write_snapshot("20261215-091200",
                 note("Title\nbold italic under strike",
                      {{"heading", {{"1.0", "1.5"}}},
                       {"bold", {{"2.0", "2.4"}}},
                       {"italic", {{"2.5", "2.11"}}},
                       {"underline", {{"2.12", "2.17"}}},
                       {"overstrike", {{"2.18", "2.24"}}},
                       {"heading2", {{"2.0", "2.1"}}},
                       {"heading3", {{"2.1", "2.2"}}}}));
  start_fixed();
  open();

  EXPECT_EQ(preview(), "Title\nbold italic under strike\n");
  EXPECT_EQ(tcl({PREVIEW, "cget", "-state"}), "disabled");
  tcl({PREVIEW, "insert", "1.0", "typed"});  // a disabled text widget ignores it
  tcl({PREVIEW, "delete", "1.0", "end"});
  EXPECT_EQ(preview(), "Title\nbold italic under strike\n");

  struct Expected {
    const char* tag;
    const char* option;
    const char* value;
    const char* range;
  };
  // A tag's name is format_, the kind, then both positions with dots turned into underscores:
  // heading from 1.0 to 1.5 gives format_heading_1_0_1_5. The fonts are compared by name.
  const Expected expected[] = {
      {"format_heading_1_0_1_5", "-font", "FONT_HEADING", "1.0 1.5"},
      {"format_bold_2_0_2_4", "-font", "FONT_BOLD", "2.0 2.4"},
      {"format_italic_2_5_2_11", "-font", "FONT_ITALIC", "2.5 2.11"},
      {"format_underline_2_12_2_17", "-underline", "1", "2.12 2.17"},
      {"format_overstrike_2_18_2_24", "-overstrike", "1", "2.18 2.24"},
      {"format_heading2_2_0_2_1", "-font", "FONT_HEADING2", "2.0 2.1"},
      {"format_heading3_2_1_2_2", "-font", "FONT_HEADING3", "2.1 2.2"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.tag);
    EXPECT_EQ(tcl({PREVIEW, "tag", "cget", e.tag, e.option}), e.value);
    EXPECT_EQ(tcl({PREVIEW, "tag", "ranges", e.tag}), e.range);
  }
}

TEST_F(EarlierVersionsTest, ChoosingAnotherRowReplacesThePreviewAndItsTags) {
  write_snapshot("20261215-091200", note("newest bold", {{"bold", {{"1.0", "1.6"}}}}));
  write_snapshot("20261215-081200", note("older plain"));
  start_fixed();
  open();
  EXPECT_EQ(tcl({PREVIEW, "tag", "ranges", "format_bold_1_0_1_6"}), "1.0 1.6");

  click_row(1);
  EXPECT_EQ(chosen(), "1");
  EXPECT_EQ(preview(), "older plain\n");
  // Tk lists a tag here even when it covers no text, so the count is 0 only if the old version's
  // tags were deleted and not merely taken off the text.
  std::vector<std::string> tags = tk::call_list(interp, {PREVIEW, "tag", "names"});
  EXPECT_EQ(std::count_if(tags.begin(), tags.end(), [](const std::string& t) { return t.starts_with("format_"); }),
            0);
  // A disabled text widget ignores inserts, so it has to be made writable while it is refilled;
  // this checks that it was locked again afterwards.
  EXPECT_EQ(tcl({PREVIEW, "cget", "-state"}), "disabled");

  click_row(0);
  EXPECT_EQ(chosen(), "0");
  EXPECT_EQ(preview(), "newest bold\n");
}

TEST_F(EarlierVersionsTest, UpAndDownMoveTheChoiceWithinTheRows) {
  write_snapshot("20261215-091200", note("one"));
  write_snapshot("20261215-081200", note("two"));
  write_snapshot("20261215-071200", note("three"));
  start_fixed();
  open();

  struct Step {
    const char* key;
    const char* chosen;
    const char* preview;
  };
  // Each step starts where the one before ended, so the choice goes 0, 1, 2, 2, 1, 0, 0 and their
  // order matters.
  const Step steps[] = {
      {"Down", "1", "two\n"},  {"Down", "2", "three\n"}, {"Down", "2", "three\n"},  // stops at the oldest
      {"Up", "1", "two\n"},    {"Up", "0", "one\n"},     {"Up", "0", "one\n"},      // and at the newest
  };
  for (const Step& step : steps) {
    press(ROWS, step.key);
    EXPECT_EQ(chosen(), step.chosen) << step.key;
    EXPECT_EQ(preview(), step.preview) << step.key;
  }
  // Keys pressed with the preview focused move the choice too.
  press(PREVIEW, "Down");
  EXPECT_EQ(chosen(), "1");
}

TEST_F(EarlierVersionsTest, RestoreLoadsTheVersionAfterKeepingTheOneItReplaces) {
  std::string current = note("current text", {{"bold", {{"1.0", "1.7"}}}});
  // The time given here becomes the name of the snapshot that the restore makes.
  write_note_file(current, at("20261215-130000"));
  write_snapshot("20261215-091200", note("restored text", {{"italic", {{"1.0", "1.8"}}}}));
  start_fixed();
  EXPECT_EQ(editor_text(), "current text\n");
  open();

  tcl({"focus", "-force", ROWS});
  tcl({RESTORE, "invoke"});
  settle();
  EXPECT_FALSE(window_open());
  EXPECT_EQ(editor_text(), "restored text\n");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_italic_1_0_1_8"}), "1.0 1.8");
  std::string loaded = "Note loaded with formatting from: " + path("history/notes-20261215-091200.json");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{loaded}));
  // A restore that went through leaves a snapshot owed; one that failed or was called off does
  // not, as the tests further down check.
  EXPECT_TRUE(state.session->snapshot_owed());
  EXPECT_EQ(tcl({"focus"}), state.window.textbox);
  // The replaced version was kept, under its own time; the note file itself waits for the next save.
  EXPECT_EQ(history_names(),
            (std::vector<std::string>{"notes-20261215-091200.json", "notes-20261215-130000.json"}));
  EXPECT_EQ(read_file("history/notes-20261215-130000.json"), current);
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), current);

  // Undoing the restore is restoring the version it kept, now the newest row.
  open();
  // The kept version is stamped 13:00, later than the restored 09:12, so it is row 0 and already
  // chosen when Return is pressed.
  EXPECT_EQ(rows().front(), "Today 13:00   current text");
  press(ROWS, "Return");
  EXPECT_FALSE(window_open());
  EXPECT_EQ(editor_text(), "current text\n");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_7"}), "1.0 1.7");
}

TEST_F(EarlierVersionsTest, RestoreSavesAPendingEditFirstAndKeepsIt) {
  write_note_file(note("before"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("old"));
  start_fixed();
  tcl({"focus", "-force", state.window.textbox});
  // One character before "end" is the place just in front of Tk's closing newline, so the words
  // join the last line.
  tcl({state.window.textbox, "insert", "end - 1 chars", " and after"});
  ASSERT_TRUE(state.session->save_armed());  // the edit waits for its save
  open();

  press(ROWS, "Return");
  EXPECT_EQ(editor_text(), "old\n");
  std::string edited = note("before and after");
  // The edit was saved before the restore took over the editor, so the history receives the edited
  // text and not the older "before".
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), edited);
  std::vector<std::string> kept;
  // Saving gave the note file a new modification time, and with it a snapshot name the test cannot
  // foretell, so the copy is found by its contents.
  for (const std::string& name : history_names())
    if (read_file(core::join_path(core::HISTORY_DIR_NAME, name)) == edited) kept.push_back(name);
  EXPECT_EQ(kept.size(), 1u);
}

// Nothing is typed here: the restore alone has to count as an unsaved change, or closing would
// leave the old text in the note file.
TEST_F(EarlierVersionsTest, ARestoreWithTheMouseIsSavedAtClose) {
  write_note_file(note("before"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("old"));
  start_fixed();
  open();
  tcl({RESTORE, "invoke"});
  settle();
  // Drops the restore's own lines, so the next check sees only what closing prints.
  take_lines();
  EXPECT_TRUE(storage::flush_for_close(state));
  EXPECT_EQ(take_lines(), (std::vector<std::string>{"Notes with formatting saved to: " + path(core::NOTE_FILE_NAME)}));
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), note("old"));
}

// A restore while the note file will not take the typed words: they go to the history first, or where
// the history cannot take them either, the restore is refused and says so.
class RestoreWhileSavesFail : public EarlierVersionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RestoreWhileSavesFail, KeepsTheTypedWordsOrIsRefused) {
  // False leaves the history folder working; true makes it fail together with the note file.
  bool history_fails = GetParam();
  write_note_file(note("before"), at("20261215-130000"));
  // Made read-only, so the typed words cannot be saved into the note file.
  chmod(path(core::NOTE_FILE_NAME).c_str(), 0444);
  write_snapshot("20261215-091200", note("old"));
  start_fixed();
  // Switched on only after the start, so starting the program is not affected.
  counting.fail_snapshot_write = history_fails;
  tcl({state.window.textbox, "insert", "end - 1 chars", " typed"});
  open();
  press(ROWS, "Return");
  std::vector<std::string> printed = take_lines();
  // The history took the words, so the restore may replace them in the editor; exactly one
  // snapshot must hold them.
  if (!history_fails) {
    EXPECT_EQ(editor_text(), "old\n");
    int kept = 0;
    for (const std::string& name : history_names())
      if (read_file(core::join_path(core::HISTORY_DIR_NAME, name)) == note("before typed")) ++kept;
    EXPECT_EQ(kept, 1);
    return;
  }
  // Neither place could take the words, so the editor is their only copy and has to keep them.
  EXPECT_EQ(editor_text(), "before typed\n");
  ASSERT_FALSE(printed.empty());
  // Only the last line is checked, as the failed save may have printed lines of its own before it.
  EXPECT_TRUE(printed.back().starts_with("Not loaded: your unsaved text could not be kept: ")) << printed.back();
  // The window closes even when the restore is refused.
  EXPECT_FALSE(window_open());
}

// Runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(HistoryTakesThemOrNot, RestoreWhileSavesFail, ::testing::Bool());

TEST_F(EarlierVersionsTest, RestoreFromAnotherViewShowsTheEditor) {
  write_snapshot("20261215-091200", note("restored"));
  start_fixed();
  // Leaves the editor for another view, so the restore has to bring it back.
  app::set_current_view(state, "settings");
  take_lines();
  open();
  press(ROWS, "Return");
  EXPECT_EQ(editor_text(), "restored\n");
  EXPECT_EQ(state.views.current, "textbox");
  // The order is part of the check: the note is loaded first, then the view changes to it.
  EXPECT_EQ(take_lines(), (std::vector<std::string>{
                              "Note loaded with formatting from: " + path("history/notes-20261215-091200.json"),
                              "Current view set to: textbox",
                          }));
}

// Unlike the refused restore above, no text is unsaved here. The note file still holds "current",
// so failing to keep a snapshot costs nothing yet and is only reported.
TEST_F(EarlierVersionsTest, AFailedSnapshotIsReportedAndTheRestoreStillHappens) {
  write_note_file(note("current"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("restored"));
  start_fixed();
  open();
  counting.fail_snapshot_write = true;
  press(ROWS, "Return");
  std::vector<std::string> printed_lines = take_lines();
  ASSERT_EQ(printed_lines.size(), 2u);
  EXPECT_TRUE(printed_lines[0].starts_with("Error keeping an earlier version: ")) << printed_lines[0];
  EXPECT_NE(printed_lines[0].find("Simulated disk full"), std::string::npos) << printed_lines[0];
  EXPECT_EQ(printed_lines[1], "Note loaded with formatting from: " + path("history/notes-20261215-091200.json"));
  EXPECT_EQ(editor_text(), "restored\n");
  // The failed write left nothing behind in the folder, neither a snapshot nor a temporary file.
  EXPECT_EQ(history_names(), (std::vector<std::string>{"notes-20261215-091200.json"}));
}

TEST_F(EarlierVersionsTest, ASnapshotGoneBeforeTheRestoreLeavesTheEditorAlone) {
  write_note_file(note("current"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("vanishing"));
  start_fixed();
  open();
  // Removed after the window has listed and previewed it, so the restore is the first step to find
  // it missing.
  std::filesystem::remove(path("history/notes-20261215-091200.json"));
  press(ROWS, "Return");
  EXPECT_TRUE(window_open());
  EXPECT_EQ(editor_text(), "current\n");
  std::vector<std::string> printed_lines = take_lines();
  ASSERT_EQ(printed_lines.size(), 1u);
  EXPECT_TRUE(printed_lines[0].starts_with("Error loading note: ")) << printed_lines[0];
  // The row stays in the list but is marked, and the button goes dead, so the same restore is not
  // offered again.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Today 09:12   (unreadable)"}));
  EXPECT_EQ(restore_state(), "disabled");
  EXPECT_FALSE(state.session->snapshot_owed());
  // The current note was not kept either: a version that cannot be loaded replaces nothing, so no
  // snapshot is made.
  EXPECT_EQ(history_names(), (std::vector<std::string>{}));
}

TEST_F(EarlierVersionsTest, EscapeClosesWithoutChangingAnything) {
  write_note_file(note("current"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("old"));
  start_fixed();
  open();
  press(ROWS, "Escape");
  EXPECT_FALSE(window_open());
  EXPECT_EQ(editor_text(), "current\n");
  EXPECT_TRUE(take_lines().empty());
  EXPECT_FALSE(state.session->snapshot_owed());
  // No snapshot is made for just looking; only a restore adds one.
  EXPECT_EQ(history_names(), (std::vector<std::string>{"notes-20261215-091200.json"}));
}

TEST_F(EarlierVersionsTest, WithNoSnapshotsItSaysSoAndOffersNoRestore) {
  struct Case {
    const char* name;
    bool make_history;  // history/ exists, holding only names that are not snapshots
  };
  // Both rounds use the same running program, so the second also shows that each opening lists the
  // folder afresh.
  for (const Case& c : {Case{"no history folder", false}, Case{"only other names", true}}) {
    SCOPED_TRACE(c.name);
    if (c.make_history) {
      std::filesystem::create_directories(path(core::HISTORY_DIR_NAME));
      // Begins and ends like a snapshot's name but has no stamp in between, so it is not listed.
      write_file("history/notes-latest.json", note("x"));
    }
    // The interpreter is null only in the first round; the program must not be started twice.
    if (!state.interp) start_fixed();
    open();
    ASSERT_TRUE(window_open());
    EXPECT_EQ(tcl({app::EARLIER_VERSIONS_EMPTY, "cget", "-text"}), "No earlier versions yet.");
    // The list is not made at all when there is nothing to show, so the keys below are sent to the
    // window itself.
    EXPECT_EQ(tcl({"winfo", "exists", ROWS}), "0");
    EXPECT_EQ(restore_state(), "disabled");
    // With no row to act on, Return and Down must do nothing, and so print nothing.
    press(WINDOW, "Return");
    press(WINDOW, "Down");
    EXPECT_TRUE(take_lines().empty());
    press(WINDOW, "Escape");
    EXPECT_FALSE(window_open());
  }
}

TEST_F(EarlierVersionsTest, AListingFailureIsShownInTheWindow) {
  write_snapshot("20261215-091200", note("old"));
  start_fixed();
  counting.fail_history_listing = true;
  open();
  ASSERT_TRUE(window_open());
  std::string text = tcl({app::EARLIER_VERSIONS_EMPTY, "cget", "-text"});
  // A folder that cannot be read must not look like an empty history, so the message differs and
  // gives the reason.
  EXPECT_TRUE(text.starts_with("Earlier versions cannot be listed: Simulated listing failure")) << text;
  EXPECT_EQ(restore_state(), "disabled");
}

TEST_F(EarlierVersionsTest, UnreadableSnapshotsShowAsSuchAndCannotBeRestored) {
  write_note_file(note("current"), at("20261215-130000"));
  write_snapshot("20261215-091200", "not json at all");
  // The byte 0xff cannot occur in UTF-8, so this file has the shape of a note but its text is not
  // valid.
  write_snapshot("20261215-081200", std::string("{\"content\": \"bad \xff") + " byte\\n\", \"formatting\": []}");
  // Sound JSON, but a list where a note has to be an object.
  write_snapshot("20261215-071200", "[1, 2, 3]");
  write_snapshot("20261215-061200", note("fine"));
  std::filesystem::create_directories(path("history/notes-20261215-051200.json"));  // a folder, not a file
  start_fixed();
  open();

  EXPECT_EQ(rows(), (std::vector<std::string>{
                        "Today 09:12   (unreadable)",
                        "Today 08:12   (unreadable)",
                        "Today 07:12   (unreadable)",
                        "Today 06:12   fine",
                        "Today 05:12   (unreadable)",
                    }));
  // This file could be read but holds no note, so the preview explains that in place of a system
  // error.
  EXPECT_EQ(preview(), "(unreadable)\nThis earlier version is not a whole note and cannot be restored.\n");
  EXPECT_EQ(restore_state(), "disabled");
  // The disabled button is not enough, because Return reaches the restore by another way and has
  // to be refused as well.
  press(ROWS, "Return");
  EXPECT_TRUE(window_open());
  EXPECT_EQ(editor_text(), "current\n");
  EXPECT_TRUE(take_lines().empty());

  // Three steps from row 0 reach row 3, the one whole note, and the button comes back to life.
  for (int i = 0; i < 3; ++i) press(ROWS, "Down");
  EXPECT_EQ(preview(), "fine\n");
  EXPECT_EQ(restore_state(), "normal");
  press(ROWS, "Down");
  EXPECT_EQ(restore_state(), "disabled");
  // A file that cannot be read at all shows the system's reason.
  std::string folder = path("history/notes-20261215-051200.json");
  EXPECT_TRUE(preview().starts_with("(unreadable)\n")) << preview();
  // The system's reason names the path, which tells this case from a file that was read but holds
  // no note.
  EXPECT_NE(preview().find(folder), std::string::npos) << preview();
  tcl({RESTORE, "invoke"});  // a disabled button runs nothing
  EXPECT_EQ(editor_text(), "current\n");
}

TEST_F(EarlierVersionsTest, AThousandSnapshotsOpenReadingOnlyTheRowsOnShow) {
  std::filesystem::create_directories(path(core::HISTORY_DIR_NAME));
  const int count = 1000;
  // Entry 0 is an hour before now and each next one ten minutes older, so entry 1 is stamped 12:50
  // and entry i ends up in row i.
  for (int i = 0; i < count; ++i)
    write_file(core::join_path(core::HISTORY_DIR_NAME, core::snapshot_name(now - 3600 - std::int64_t{i} * 600, 1)),
               note("entry " + std::to_string(i)));
  start_fixed();
  open();

  std::vector<std::string> listed = rows();
  ASSERT_EQ(listed.size(), static_cast<size_t>(count));
  // Each row shows the first words of its file, so filling them all at opening would take a
  // thousand reads.
  EXPECT_LT(counting.snapshot_reads, 40);  // the rows on show and the preview, not the whole history
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(listed[i].ends_with("   entry " + std::to_string(i))) << listed[i];
  // The last row is out of sight, so it has its time but not yet its words.
  EXPECT_EQ(listed.back().find("entry"), std::string::npos) << listed.back();
  EXPECT_EQ(chosen(), "0");  // filling in kept the choice

  // Scrolling to the end reads the rows that come on show there.
  tcl({ROWS, "yview", "moveto", "1.0"});
  settle();
  listed = rows();
  EXPECT_TRUE(listed.back().ends_with("   entry 999")) << listed.back();
  // Row 500 was jumped over and never came on show, so its file is still unread.
  EXPECT_EQ(listed[500].find("entry"), std::string::npos) << listed[500];
  // The counter runs on from the opening, so this leaves about as much again for the rows at the
  // end.
  EXPECT_LT(counting.snapshot_reads, 80);
  EXPECT_EQ(chosen(), "0");
}

TEST_F(EarlierVersionsTest, ControlHOpensTheWindowWithoutDeletingAndRaisesAnOpenOne) {
  write_note_file(note("abc"), at("20261215-130000"));
  write_snapshot("20261215-091200", note("one"));
  write_snapshot("20261215-081200", note("two"));
  start_fixed();
  // The cursor stands right after the "c", the letter Tk's own Control+H would delete, so the text
  // shows whether that binding ran.
  tcl({state.window.textbox, "mark", "set", "insert", "end - 1 chars"});
  tcl({"focus", "-force", state.window.textbox});
  tcl({"event", "generate", state.window.textbox, "<Control-h>"});
  settle();
  ASSERT_TRUE(window_open());
  EXPECT_EQ(editor_text(), "abc\n");  // Control+H is not BackSpace here

  // With Caps Lock on, the same key opens it too.
  press(ROWS, "Escape");
  ASSERT_FALSE(window_open());
  tcl({"focus", "-force", state.window.textbox});
  // Caps Lock turns the keysym into a capital H, which a binding for the small letter alone would
  // miss. The state is 2 | 4 = 6.
  tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "H", "-state", 2 | 4});  // Lock, Control
  settle();
  ASSERT_TRUE(window_open());
  EXPECT_EQ(editor_text(), "abc\n");

  // Opening again keeps the window as it is.
  press(ROWS, "Down");
  tcl({app::OPEN_EARLIER_VERSIONS_COMMAND});
  settle();
  // A window built anew would choose row 0, so finding row 1 still chosen shows that the open one
  // was kept.
  EXPECT_EQ(chosen(), "1");
  int windows = 0;
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.top}))
    if (child == WINDOW) ++windows;
  EXPECT_EQ(windows, 1);
}

TEST_F(EarlierVersionsTest, AWindowThatCannotBeBuiltIsNotLeftHalfMade) {
  write_snapshot("20261215-091200", note("one"));
  start_fixed();
  // The rows' variable cannot take a list while it is an array.
  tcl({"array", "set", "::pw_earlier_versions_rows", tk::make_list({"a", "b"})});
  // Building stops partway at that variable, and the parts made before it must go too.
  open();
  EXPECT_FALSE(window_open());
  tcl({"unset", "::pw_earlier_versions_rows"});
  // Had the failed attempt left the window's path in use, this opening could not make a complete
  // window.
  open();
  EXPECT_TRUE(window_open());
  EXPECT_EQ(preview(), "one\n");
}

}  // namespace
