// The note session without a window: a fake editor, fake time, a disk that fails on demand and a
// wall clock that stands still. What it writes, when, and what it keeps when it cannot write.
#include "storage/note_session.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/console.h"
#include "core/failing_disk.h"
#include "core/history.h"
#include "core/kept_copy.h"
#include "core/kept_text.h"
#include "core/note_file.h"
#include "fake_timers.h"
#include "state/editor_changes.h"

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string SAVE_FAILED = "Error saving note: ";
const std::string LOADED = "Note loaded with formatting from: ";
const std::string RELOADED = "Note reloaded after another program changed it: ";
const std::string CONFLICT = "Kept the version another program wrote at: ";
const std::string KEPT = "Kept your unsaved note at: ";

/// The system under a wall clock that stands still a day before the test began: what the session
/// names or dates by the clock is told apart from what the system's clock would give.
struct FixedTimeEnv : core::Env {
  explicit FixedTimeEnv(core::Disk& disk) : disk_(disk) {}
  core::Disk& disk() override { return disk_; }
  std::int64_t now_s() override { return now; }
  bool start_thread(std::function<void()>, std::thread*, core::Error* err) override {
    *err = core::Error{core::NO_CODE, "no threads in these tests"};
    return false;
  }

  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) - 24 * 60 * 60;

 private:
  core::Disk& disk_;
};

/// An editor that holds its note as plain data, and remembers what the banner would show.
struct FakeEditor : storage::NoteEditor {
  core::NoteData note;
  std::string cursor_at = "1.0";
  std::optional<std::string> save_failure;  // what the banner says about the latest save
  std::vector<std::string> notices;         // the other banners shown, in order

  core::NoteData read_note() override { return note; }
  void load_plan(const core::NotePlan& plan) override {
    note.content = plan.status == core::NoteReadStatus::not_object ? "" : plan.content;
    note.formatting.clear();
  }
  void load_text(const std::string& text) override { note = {text, {}}; }
  std::string cursor() override { return cursor_at; }
  void set_cursor(const std::string& position) override { cursor_at = position; }
  void show_save_failure(const std::optional<core::Error>& err) override {
    save_failure = err ? std::optional<std::string>(err->text) : std::nullopt;
  }
  void show_load_refused(const core::Error& err) override { notices.push_back("refused: " + err.text); }
  void show_deleted_outside() override { notices.push_back("deleted outside"); }
};

std::string note_bytes(const std::string& content) { return core::write_note_json({content, {}}); }

struct NoteSessionTest : ::testing::Test {
  std::string dir;  // the data directory
  core::DataPaths paths;
  FailingDisk disk;
  FixedTimeEnv env{disk};
  FakeTimers timers;
  app::EditorChanges changes;
  FakeEditor* editor = nullptr;  // owned by the session
  std::unique_ptr<storage::NoteSession> session;
  std::vector<std::string> lines;  // console lines printed so far
  std::int64_t started_ms = 0;     // the fake clock when the session started
  std::vector<std::int64_t> saved_at_ms;  // when each save's line was printed, from the start

  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-session-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base + "/Pennywren";
    fs::create_directories(dir);
    paths = {dir, dir + "/notes.json", dir + "/settings.json"};
    core::set_sink([this](std::string_view line) {
      lines.emplace_back(line);
      if (line.starts_with(SAVED)) saved_at_ms.push_back(timers.now - started_ms);
    });
  }

  void TearDown() override {
    session.reset();
    core::set_sink({});
    std::error_code ignored;
    fs::remove_all(fs::path(dir).parent_path(), ignored);
  }

  /// Starts a session on the data directory and loads the note, as start-up does.
  void start() {
    auto fake = std::make_unique<FakeEditor>();
    editor = fake.get();
    session = std::make_unique<storage::NoteSession>(std::move(fake), env, timers, paths, changes);
    session->load();
    started_ms = timers.now;
    take_lines();
  }

  /// Types at the end of the note as the keyboard does: the change, then the key's release.
  void type(const std::string& text) {
    std::string& content = editor->note.content;
    content.insert(content.ends_with('\n') ? content.size() - 1 : content.size(), text);
    changes.text_changed();
    session->save_debounced();
  }

  /// Moves the fake clock to `ms` after the start, running the timers that fall due.
  void advance_to(std::int64_t ms) { timers.advance(started_ms + ms - timers.now); }

  std::vector<std::string> take_lines() { return std::exchange(lines, {}); }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string content_of(const std::string& name) const { return core::read_note_json(read_file(name)).content; }

  /// Replaces the note file as another program does: a new file renamed over it.
  void write_as_another_program(const std::string& content) const {
    write_file("notes.json.theirs", note_bytes(content));
    fs::rename(path("notes.json.theirs"), path("notes.json"));
  }

  /// The names in the data directory that start with `prefix`.
  std::vector<std::string> names_starting(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
    return names;
  }
};

// When typing is saved: a pause of the debounce delay saves, each key puts the save off again, and
// typing that never pauses is still saved once its oldest change is two seconds old.
struct TimingCase {
  const char* name;
  std::vector<std::int64_t> keys_at_ms;
  std::vector<std::int64_t> saves_at_ms;
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::int64_t> every_100_ms_until(std::int64_t end_ms) {
  std::vector<std::int64_t> times;
  for (std::int64_t t = 0; t < end_ms; t += 100) times.push_back(t);
  return times;
}

class SaveTiming : public NoteSessionTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(SaveTiming, SavesAfterAPauseOrOnceTheOldestChangeIsTwoSecondsOld) {
  write_file("notes.json", note_bytes("note\n"));
  start();
  ASSERT_EQ(session->debounce_delay(), 300);
  ASSERT_EQ(session->longest_unsaved_ms(), 2000);
  std::string typed;
  for (std::int64_t at : GetParam().keys_at_ms) {
    advance_to(at);
    type("x");
    typed += "x";
    EXPECT_TRUE(session->save_armed());
  }
  advance_to(GetParam().keys_at_ms.back() + 5000);
  EXPECT_EQ(saved_at_ms, GetParam().saves_at_ms);
  EXPECT_EQ(take_lines().size(), GetParam().saves_at_ms.size()) << "nothing but the saves is printed";
  EXPECT_EQ(content_of("notes.json"), "note" + typed + "\n");
  EXPECT_FALSE(session->save_armed());
  EXPECT_FALSE(session->holds_unsaved_work());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTiming,
    ::testing::Values(TimingCase{"OneKey", {0}, {300}},
                      TimingCase{"EachKeyPutsTheSaveOff", {0, 200, 400}, {700}},
                      TimingCase{"APauseSavesEachBurst", {0, 100, 700, 800}, {400, 1100}},
                      TimingCase{"SteadyTypingIsSavedEveryTwoSeconds", every_100_ms_until(3000), {2000, 3200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteSessionTest, AFormatChangeAloneArmsNothingButIsSavedWithTheNextSave) {
  write_file("notes.json", note_bytes("note\n"));
  start();
  editor->note.formatting = {{"bold", {{"1.0", "1.4"}}}};
  changes.format_changed();
  EXPECT_FALSE(session->save_armed()) << "whoever changed the format arms the save";
  EXPECT_TRUE(session->holds_unsaved_edits());
  session->changed();
  advance_to(300);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(core::read_note_json(read_file("notes.json")).ranges.size(), 1u);
  EXPECT_FALSE(session->holds_unsaved_edits());
}

TEST_F(NoteSessionTest, ALoadsOwnChangesAreNoEdits) {
  write_file("notes.json", note_bytes("note\n"));
  start();
  changes.begin_load();
  changes.text_changed();
  changes.end_load();
  EXPECT_FALSE(session->save_armed());
  EXPECT_FALSE(session->holds_unsaved_edits());
  EXPECT_EQ(changes.text_changes(), 0u);
}

// A save that fails keeps the change owed to the file and says so in the banner; the next key's save,
// or closing, writes it once the disk takes it again.
struct RetryCase {
  const char* name;
  bool by_next_key;  // else by closing
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryAfterAFailedSave : public NoteSessionTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryAfterAFailedSave, WritesTheChangeOnceTheDiskTakesItAgain) {
  write_file("notes.json", note_bytes("mine\n"));
  start();
  disk.fail_at = DiskStep::write_all;  // the disk is full
  type(" typed");
  advance_to(300);
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].starts_with(SAVE_FAILED)) << printed[0];
  EXPECT_NE(printed[0].find("No space left on device"), std::string::npos) << printed[0];
  ASSERT_TRUE(editor->save_failure.has_value());
  EXPECT_NE(editor->save_failure->find("No space left on device"), std::string::npos);
  EXPECT_TRUE(session->holds_unsaved_edits()) << "the change is still owed to the file";
  EXPECT_EQ(content_of("notes.json"), "mine\n") << "a torn write never reaches the note";
  EXPECT_EQ(names_starting("notes.json."), std::vector<std::string>{}) << "nor leaves a temporary file";

  disk.fail_at = DiskStep::none;
  if (GetParam().by_next_key) {
    type("!");
    advance_to(600);
  } else {
    EXPECT_TRUE(session->flush_for_close());
  }
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(content_of("notes.json"), GetParam().by_next_key ? "mine typed!\n" : "mine typed\n");
  EXPECT_EQ(editor->save_failure, std::nullopt) << "the banner goes with the first save that works";
  EXPECT_FALSE(session->holds_unsaved_edits());
}

INSTANTIATE_TEST_SUITE_P(Cases, RetryAfterAFailedSave,
                         ::testing::Values(RetryCase{"ByTheNextKey", true}, RetryCase{"ByClosing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A note chosen from the notes list is the editor's note until closing: closing writes it to the note
// file, or, where the note file refuses it, keeps it in a file of its own named by the wall clock.
struct ChosenNoteCase {
  const char* name;
  bool note_file_read_only;
};
void PrintTo(const ChosenNoteCase& c, std::ostream* os) { *os << c.name; }

class ChosenNoteAtClose : public NoteSessionTest, public ::testing::WithParamInterface<ChosenNoteCase> {};

TEST_P(ChosenNoteAtClose, IsWrittenOrKept) {
  write_file("notes.json", note_bytes("mine\n"));
  write_file("other.json", note_bytes("the other note\n"));
  // A minute-old earlier version: no snapshot is due by age.
  std::string snapshot;
  core::Error err;
  ASSERT_TRUE(core::keep_as_snapshot(disk, dir, note_bytes("older\n"), env.now - 60, path("notes.json"), &snapshot,
                                     &err))
      << err.text;
  const utimbuf a_minute_ago{static_cast<std::time_t>(env.now - 60), static_cast<std::time_t>(env.now - 60)};
  ASSERT_EQ(utime(snapshot.c_str(), &a_minute_ago), 0);
  start();
  ASSERT_TRUE(session->load_other_note(path("other.json")));
  EXPECT_EQ(take_lines(), std::vector<std::string>{LOADED + path("other.json")});
  EXPECT_EQ(editor->note.content, "the other note\n");
  EXPECT_FALSE(session->save_armed()) << "loading is no edit";
  EXPECT_TRUE(session->holds_unsaved_edits()) << "but the note file does not hold the editor's note";
  if (GetParam().note_file_read_only) chmod(path("notes.json").c_str(), 0444);

  EXPECT_TRUE(session->flush_for_close());
  std::vector<std::string> printed = take_lines();
  EXPECT_EQ(content_of("other.json"), "the other note\n") << "the chosen file is left as it was";
  EXPECT_FALSE(session->holds_unsaved_edits()) << "a second close has nothing more to do";
  if (!GetParam().note_file_read_only) {
    EXPECT_EQ(printed, std::vector<std::string>{SAVED + path("notes.json")});
    EXPECT_EQ(content_of("notes.json"), "the other note\n");
    std::vector<std::string> snapshots;
    for (const auto& entry : fs::directory_iterator(core::history_dir(dir)))
      snapshots.push_back(core::read_note_json(read_file("history/" + entry.path().filename().string())).content);
    std::sort(snapshots.begin(), snapshots.end());
    EXPECT_EQ(snapshots, (std::vector<std::string>{"mine\n", "older\n"})) << "the version it replaced is kept";
    return;
  }
  std::string kept = "notes-unsaved-" + core::local_stamp(env.now) + ".json";
  ASSERT_FALSE(printed.empty());
  EXPECT_TRUE(printed.front().starts_with(SAVE_FAILED)) << printed.front();
  EXPECT_EQ(printed.back(), KEPT + path(kept));
  EXPECT_EQ(content_of(kept), "the other note\n");
  EXPECT_EQ(content_of("notes.json"), "mine\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChosenNoteAtClose,
                         ::testing::Values(ChosenNoteCase{"WrittenToTheNoteFile", false},
                                           ChosenNoteCase{"KeptBesideIt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program replaced the note file: with unsaved typing in the editor, the next save keeps the
// other program's version beside the note before writing; without, the editor takes the new version.
struct OutsideCase {
  const char* name;
  bool typed_meanwhile;
};
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class AnotherProgramsWrite : public NoteSessionTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(AnotherProgramsWrite, IsKeptAsAConflictCopyOrReloaded) {
  write_file("notes.json", note_bytes("ours\n"));
  start();
  editor->cursor_at = "1.2";
  if (GetParam().typed_meanwhile) type(" and more");
  write_as_another_program("theirs\n");
  session->check_outside_change();  // as the note watch does once the write settles

  if (!GetParam().typed_meanwhile) {
    EXPECT_EQ(take_lines(), std::vector<std::string>{RELOADED + path("notes.json")});
    EXPECT_EQ(editor->note.content, "theirs\n");
    EXPECT_EQ(editor->cursor_at, "1.2") << "the cursor keeps its place";
    EXPECT_FALSE(session->holds_unsaved_edits());
    EXPECT_EQ(names_starting("notes-conflict-"), std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(take_lines(), std::vector<std::string>{}) << "the typed words are not replaced";
  EXPECT_EQ(editor->note.content, "ours and more\n");
  advance_to(300);
  std::vector<std::string> conflicts = names_starting("notes-conflict-");
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{CONFLICT + path(conflicts[0]), SAVED + path("notes.json")}));
  EXPECT_EQ(read_file(conflicts[0]), note_bytes("theirs\n"));
  EXPECT_EQ(content_of("notes.json"), "ours and more\n");

  // The note file is this program's again: a later write of its own is no conflict.
  type("!");
  advance_to(600);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(names_starting("notes-conflict-").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnotherProgramsWrite,
                         ::testing::Values(OutsideCase{"WithTypingMeanwhile", true},
                                           OutsideCase{"WithNothingUnsaved", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
