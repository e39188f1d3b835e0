// Paths on which notes used to be lost without a trace: another program
// writing the note, saves that fail where nobody reads the console, saves on
// the writer thread, odd entries of the data directory and legacy text.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/views.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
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

struct SafetyTest : GuiTest {
  void TearDown() override {
    pump(150);  // the raise timer of start-up
    GuiTest::TearDown();
  }

  /// Starts with `content` saved as the note, watching the file as the program does.
  void start_with_note(const std::string& content) {
    write_file("notes.json", note_bytes(content));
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
};

TEST_F(SafetyTest, AnOutsideWriteWhileIdleIsReloadedKeepingTheCursor) {
  start_with_note("first line\nsecond line\n");
  tcl({state.window.textbox, "mark", "set", "insert", "2.3"});
  write_as_another_program(path("notes.json"), note_bytes("FIRST\nsecond line, longer now\nthird\n"));
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "FIRST\nsecond line, longer now\nthird\n");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "2.3");
  EXPECT_FALSE(state.session->save_armed()) << "a reload is not an edit";
}

TEST_F(SafetyTest, ABurstOfOutsideWritesGivesOneReloadAndOurOwnSavesNone) {
  start_with_note("start\n");
  for (int i = 0; i < 10; ++i) write_as_another_program(path("notes.json"), note_bytes("version " + std::to_string(i) + "\n"));
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  pump(600);  // anything more would show up here
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "version 9\n");
  // The program's own save is not taken for another program's.
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  pump(600);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
}

TEST_F(SafetyTest, AnOutsideWriteWhileASaveIsPendingKeepsBothVersions) {
  start_with_note("ours\n");
  tcl({state.window.textbox, "insert", "end -1c", " and more"});  // arms the save
  write_as_another_program(path("notes.json"), note_bytes("theirs\n"));
  ASSERT_TRUE(pump_until([&] { return lines.size() >= 2; }));
  std::vector<std::string> printed = take_lines();
  std::vector<std::string> conflicts = files_starting("notes-conflict-");
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_TRUE(conflicts[0].ends_with(".json"));
  EXPECT_EQ(printed, (std::vector<std::string>{CONFLICT + path(conflicts[0]), SAVED + path("notes.json")}));
  EXPECT_EQ(read_file(conflicts[0]), note_bytes("theirs\n"));
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, "ours and more\n");
}

TEST_F(SafetyTest, AVanishedNoteIsNotReloadedAndTheNextSaveWritesItAgain) {
  start_with_note("kept\n");
  fs::remove(path("notes.json"));
  pump(500);
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  EXPECT_EQ(editor_text(), "kept\n");
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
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
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  storage::wait_for_saves(state);
  EXPECT_EQ(state.session->editor_reads(), reads) << "no key changed the note";
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")}) << "the save still happens";
  EXPECT_EQ(read_file("notes.json"), before);
  EXPECT_FALSE(storage::holds_unsaved_work(state));

  // A key that does change the note is saved from the editor.
  tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "x"});
  tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "x"});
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
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  pump(700);  // past the armed save and the watch's settling
  storage::wait_for_saves(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "theirs\n");
  EXPECT_EQ(files_starting("notes-conflict-"), std::vector<std::string>{});
  EXPECT_EQ(read_file("notes.json"), note_bytes("theirs\n"));
}

TEST_F(SafetyTest, ALinkedNoteIsReloadedWhenItsTargetIsWrittenElsewhere) {
  std::string elsewhere = fs::path(dir).parent_path() / "synced";
  fs::create_directories(elsewhere);
  std::string target = elsewhere + "/real-notes.json";
  { std::ofstream(target, std::ios::binary) << note_bytes("first\n"); }
  fs::create_symlink(target, path("notes.json"));
  start();
  storage::watch_note_file(state);
  take_lines();
  EXPECT_EQ(editor_text(), "first\n");
  write_as_another_program(target, note_bytes("written by the sync client\n"));
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
  EXPECT_EQ(editor_text(), "written by the sync client\n");
}

TEST_F(SafetyTest, AFailedSaveShowsTheBannerUntilASaveSucceeds) {
  start_with_note("text\n");
  fs::remove(path("notes.json"));
  fs::create_directory(path("notes.json"));  // a folder in the note's place
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  EXPECT_TRUE(take_lines()[0].starts_with("Error saving note: "));
  EXPECT_EQ(banner(), "Not saved: a folder stands where the note file should be. Your text is still here.");
  EXPECT_EQ(tcl({"pack", "slaves", "."}),
            tcl({"list", state.window.toolbar, state.window.save_banner, state.window.editor_view}))
      << "the banner sits below the view, which shrinks";
  EXPECT_TRUE(state.session->holds_unsaved_edits()) << "the work is still owed to the file";

  fs::remove(path("notes.json"));
  storage::save_pending_changes(state);  // as closing the window does
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(banner(), "");
}

TEST_F(SafetyTest, ThePlainReasonOfAFullDiskOrAReadOnlyNote) {
  start_with_note("text\n");
  chmod(path("notes.json").c_str(), 0444);
  tcl({state.window.textbox, "insert", "end -1c", "!"});
  ASSERT_TRUE(pump_until([&] { return !lines.empty(); }));
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Error saving note: the file is read-only: '" + path("notes.json") + "'"});
  EXPECT_EQ(banner(), "Not saved: the note file is marked read-only. Your text is still here.");
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, "text\n");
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
  for (const std::string& line : printed) EXPECT_EQ(line, SAVED + path("notes.json"));
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, "save 999\n");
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
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.notes_list_main_frame.inner}))
    if (tcl({"winfo", "class", child}) == "Button" && tcl({child, "cget", "-text"}) == "caf\xEF\xBF\xBD") button = child;
  ASSERT_FALSE(button.empty()) << "listed with a replacement character";
  take_lines();
  tcl({button, "invoke"});
  std::vector<std::string> printed = take_lines();
  ASSERT_FALSE(printed.empty());
  EXPECT_TRUE(printed[0].starts_with("Note loaded with formatting from: ")) << printed[0];
  EXPECT_EQ(editor_text(), "from the odd name\n");
}

TEST_F(SafetyTest, ALegacyNoteWithAByteOrderMarkIsTakenOverWithoutIt) {
  write_file("notes.txt", "\xEF\xBB\xBFold text");
  start();
  EXPECT_EQ(editor_text(), "old text\n");
}

}  // namespace
