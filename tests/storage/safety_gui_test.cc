// Paths on which notes used to be lost without a trace: another program
// writing the note, saves that fail where nobody reads the console, saves on
// the writer thread, odd entries of the data directory and legacy text.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/views.h"
#include "core/data_files.h"
#include "core/forwarding_disk.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
#include "tk/event_loop.h"
#include "widgets/banner.h"

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string RELOADED = "Note reloaded after another program changed it: ";
const std::string CONFLICT = "Kept the version another program wrote at: ";

/// Returns the note file bytes of an unformatted note.
std::string note_bytes(const std::string& content) { return core::write_note_json({content, {}}); }

/// Replaces `path` whole the way sync clients and editors do: a new file renamed over it.
void write_as_another_program(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".other";
  {
    std::ofstream out(temp, std::ios::binary);
    out << bytes;
  }
  fs::rename(temp, path);
}

/// How far the fake clock moves for a save armed by a change or a key to run (past its delay).
constexpr int PAST_SAVE_DELAY_MS = 500;

struct SafetyTest : GuiTest {
  // Saves, the note watch's settling and start-up's raise run on the fake clock.
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  // No save is still running on the writer when the test's folder goes, and work left for idle time runs
  // while the state exists (the base cancels start-up's raise timer).
  void TearDown() override {
    storage::wait_for_saves(state);
    drain();
    GuiTest::TearDown();
  }

  /// Starts with `content` saved as the note, watching the file as the program does.
  void start_with_note(const std::string& content) {
    write_file(core::NOTE_FILE_NAME, note_bytes(content));
    start();
    storage::watch_note_file(state);
    take_lines();
  }


  /// Returns the names in the data directory that start with `prefix`.
  std::vector<std::string> files_starting(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
    return names;
  }

  std::string banner() { return widgets::banner_text(interp, state.window.save_banner); }

  /// Handles events until the note watch has seen the note file change, then moves the fake clock just
  /// past the watch's settling: the look at the file that follows has run, and a save armed at or after
  /// the change has not. False when the watch saw nothing.
  bool outside_change_settled() {
    if (!pump_until([&] { return state.session->outside_change_settling(); })) return false;
    for (int waited = 0; state.session->outside_change_settling() && waited < 10000; waited += 10) advance(10);
    return !state.session->outside_change_settling();
  }
};

TEST_F(SafetyTest, AnOutsideWriteWhileIdleIsReloadedKeepingTheCursor) {
  start_with_note("first line\nsecond line\n");
  tcl({state.window.textbox, "mark", "set", "insert", "2.3"});
  write_as_another_program(path("notes.json"), note_bytes("FIRST\nsecond line, longer now\nthird\n"));
  ASSERT_TRUE(outside_change_settled());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "FIRST\nsecond line, longer now\nthird\n");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "2.3");
  EXPECT_FALSE(state.session->save_armed()) << "a reload is not an edit";
}

TEST_F(SafetyTest, ABurstOfOutsideWritesGivesOneReloadAndOurOwnSavesNone) {
  start_with_note("start\n");
  for (int i = 0; i < 10; ++i) write_as_another_program(path("notes.json"), note_bytes("version " + std::to_string(i) + "\n"));
  ASSERT_TRUE(outside_change_settled());
  ASSERT_FALSE(lines.empty());
  advance(1000);  // anything more would show up here
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "version 9\n");
  // The program's own save is not taken for another program's: the watch sees it, and the look that
  // follows finds the file as the save left it.
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_FALSE(lines.empty());
  ASSERT_TRUE(outside_change_settled());
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
}

TEST_F(SafetyTest, AnOutsideWriteWhileASaveIsPendingKeepsBothVersions) {
  start_with_note("ours\n");
  tcl({state.window.textbox, "insert", "end -1c", " and more"});  // arms the save
  write_as_another_program(path("notes.json"), note_bytes("theirs\n"));
  ASSERT_TRUE(outside_change_settled());
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_GE(lines.size(), 2u);
  std::vector<std::string> printed = take_lines();
  std::vector<std::string> conflicts = files_starting("notes-conflict-");
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_TRUE(conflicts[0].ends_with(".json"));
  EXPECT_EQ(printed, (std::vector<std::string>{CONFLICT + path(conflicts[0]), SAVED + path(core::NOTE_FILE_NAME)}));
  EXPECT_EQ(read_file(conflicts[0]), note_bytes("theirs\n"));
  EXPECT_EQ(core::read_note_json(read_file(core::NOTE_FILE_NAME)).content, "ours and more\n");
}

TEST_F(SafetyTest, AVanishedNoteIsNotReloadedAndTheNextSaveWritesItAgain) {
  start_with_note("kept\n");
  fs::remove(path("notes.json"));
  ASSERT_TRUE(outside_change_settled());
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  EXPECT_EQ(editor_text(), "kept\n");
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, "kept!\n");
}

TEST_F(SafetyTest, KeysThatChangeNothingSaveTheFilesOwnBytesWithoutReadingTheEditor) {
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " of a long note\n";
  start_with_note(big);
  storage::enable_background_saves(state);
  std::string before = read_file("notes.json");
  std::uint64_t reads = state.session->editor_reads();
  tcl({"focus", "-force", state.window.textbox});
  for (int i = 0; i < 10; ++i) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "Down"});
    tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "Down"});
  }
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));  // the writer's save comes back
  storage::wait_for_saves(state);
  EXPECT_EQ(state.session->editor_reads(), reads) << "no key changed the note";
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")}) << "the save still happens";
  EXPECT_EQ(read_file("notes.json"), before);
  EXPECT_FALSE(storage::holds_unsaved_work(state));

  // A key that does change the note is saved from the editor.
  tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "x"});
  tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "x"});
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  storage::wait_for_saves(state);
  EXPECT_EQ(state.session->editor_reads(), reads + 1);
}

TEST_F(SafetyTest, AnArrowKeyDuringAnOutsideWriteEndsInAReload) {
  start_with_note("ours\nsecond\n");
  storage::enable_background_saves(state);
  tcl({"focus", "-force", state.window.textbox});
  tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "Down"});
  tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "Down"});
  write_as_another_program(path("notes.json"), note_bytes("theirs\n"));
  ASSERT_TRUE(outside_change_settled());
  advance(PAST_SAVE_DELAY_MS);  // past the armed save too
  storage::wait_for_saves(state);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "theirs\n");
  EXPECT_EQ(files_starting("notes-conflict-"), std::vector<std::string>{});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), note_bytes("theirs\n"));
}

TEST_F(SafetyTest, ALinkedNoteIsReloadedWhenItsTargetIsWrittenElsewhere) {
  std::string elsewhere = fs::path(dir).parent_path() / "synced";
  fs::create_directories(elsewhere);
  std::string target = elsewhere + "/real-notes.json";
  { std::ofstream(target, std::ios::binary) << note_bytes("first\n"); }
  fs::create_symlink(target, path(core::NOTE_FILE_NAME));
  start();
  storage::watch_note_file(state);
  take_lines();
  EXPECT_EQ(editor_text(), "first\n");
  write_as_another_program(target, note_bytes("written by the sync client\n"));
  ASSERT_TRUE(outside_change_settled());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "written by the sync client\n");
}

TEST_F(SafetyTest, AFailedSaveShowsTheBannerUntilASaveSucceeds) {
  start_with_note("text\n");
  fs::remove(path(core::NOTE_FILE_NAME));
  fs::create_directory(path(core::NOTE_FILE_NAME));  // a folder in the note's place
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(take_lines()[0].starts_with("Error saving note: "));
  EXPECT_EQ(banner(), "Not saved: a folder stands where the note file should be. Your text is still here.");
  EXPECT_EQ(tcl({"pack", "slaves", "."}),
            tcl({"list", state.window.toolbar, state.window.save_banner, state.window.editor_view}))
      << "the banner sits below the view, which shrinks";
  EXPECT_TRUE(state.session->holds_unsaved_edits()) << "the work is still owed to the file";

  fs::remove(path(core::NOTE_FILE_NAME));
  storage::save_pending_changes(state);  // as closing the window does
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(banner(), "");
}

TEST_F(SafetyTest, ThePlainReasonOfAFullDiskOrAReadOnlyNote) {
  start_with_note("text\n");
  chmod(path(core::NOTE_FILE_NAME).c_str(), 0444);
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  advance(PAST_SAVE_DELAY_MS);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Error saving note: the file is read-only: '" + path("notes.json") + "'"});
  EXPECT_EQ(banner(), "Not saved: the note file is marked read-only. Your text is still here.");
  EXPECT_EQ(core::read_note_json(read_file(core::NOTE_FILE_NAME)).content, "text\n");
}

TEST_F(SafetyTest, TheWriterKeepsOrderAndTheNewestContent) {
  start_with_note("");
  storage::enable_background_saves(state);
  for (int i = 0; i < 1000; ++i) {
    tcl({state.window.textbox, "delete", "1.0", "end"});
    tcl({state.window.textbox, "insert", "1.0", "save " + std::to_string(i)});
    storage::save_note(state);
  }
  storage::wait_for_saves(state);
  std::vector<std::string> printed = take_lines();
  ASSERT_FALSE(printed.empty());
  for (const std::string& line : printed) EXPECT_EQ(line, SAVED + path(core::NOTE_FILE_NAME));
  EXPECT_EQ(core::read_note_json(read_file(core::NOTE_FILE_NAME)).content, "save 999\n");
  forget_pending_save();
}

TEST_F(SafetyTest, AFifoInTheListPrintsItsErrorWithoutBlocking) {
  start_with_note("text\n");
  ASSERT_EQ(mkfifo(path("pipe.json").c_str(), 0644), 0);
  app::load_note_and_return_to_textbox(state, path("pipe.json"));
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0], "Error loading note: not a regular file (a FIFO): '" + path("pipe.json") + "'");
  EXPECT_EQ(editor_text(), "text\n");
}

TEST_F(SafetyTest, AFileNameThatIsNotUtf8IsListedReadablyAndLoads) {
  std::string name = "caf\xE9.json";  // Latin-1, as an old system wrote it
  write_file(name, note_bytes("from the odd name\n"));
  start();
  take_lines();
  app::set_current_view(state, "notes_list");
  std::string button;
  for (const std::vector<std::string>& row : state.notes_search->rows_made())
    if (tcl({row.front(), "cget", "-text"}) == "caf\xEF\xBF\xBD") button = row.front();
  ASSERT_FALSE(button.empty()) << "listed with a replacement character";
  take_lines();
  tcl({button, "invoke"});
  std::vector<std::string> printed = take_lines();
  ASSERT_FALSE(printed.empty());
  EXPECT_TRUE(printed[0].starts_with("Note loaded with formatting from: ")) << printed[0];
  EXPECT_EQ(editor_text(), "from the odd name\n");
}

/// A disk whose flushes on any thread but the one that made it wait while `held`; `entered` tells that one did.
struct HeldDisk : ForwardingDisk {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool entered = false;
  const std::thread::id ui = std::this_thread::get_id();

  bool sync(const core::FileHandle& handle, core::Error* err) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (held && std::this_thread::get_id() != ui) {
      entered = true;
      changed.notify_all();
      changed.wait(lock, [this] { return !held; });
    }
    lock.unlock();
    return real.sync(handle, err);
  }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex);
    held = true;
  }
  void wait_entered() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    held = false;
    changed.notify_all();
  }
};

// Not run yet: the typed words' save waits on the busy writer, and a key that changed nothing then hands
// it a save of the note file's own bytes, which replaces the waiting one. The file keeps the old text,
// and the program counts the words as saved, so closing does not save them either.
struct HeldWriterTest : SafetyTest {
  HeldDisk held;  // outlives the state, which uses it to the end
};

TEST_F(HeldWriterTest, AKeyThatChangedNothingNeverReplacesTypedWordsWaitingOnTheWriter) {
  disk = &held;
  start_with_note("mine\n");
  storage::enable_background_saves(state);
  held.hold();
  struct Release {
    HeldDisk& disk;
    ~Release() { disk.release(); }
  } release_at_end{held};
  tcl({state.window.textbox, "insert", "end -1c", " first"});
  advance(PAST_SAVE_DELAY_MS);
  held.wait_entered();  // the writer is busy with the first save
  tcl({state.window.textbox, "insert", "end -1c", " typed"});
  advance(PAST_SAVE_DELAY_MS);  // this save waits behind it
  storage::save_note_debounced(state);  // an arrow key's release
  advance(PAST_SAVE_DELAY_MS);
  held.release();
  storage::wait_for_saves(state);
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, "mine first typed\n");
  EXPECT_FALSE(storage::holds_unsaved_work(state));
}

TEST_F(SafetyTest, ALegacyNoteWithAByteOrderMarkIsTakenOverWithoutIt) {
  write_file(core::LEGACY_NOTE_FILE_NAME, "\xEF\xBB\xBFold text");
  start();
  EXPECT_EQ(editor_text(), "old text\n");
}

}  // namespace
