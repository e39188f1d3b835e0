// The history of the note as saves leave it: a save that keeps an earlier
// version prunes the history after it, start-up prunes it once, and neither
// a failed pruning nor a failed snapshot ever stops the note being saved.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/forwarding_disk.h"
#include "core/history.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string HISTORY_ERROR = "Error keeping an earlier version: ";
constexpr std::int64_t MINUTE = 60;
constexpr std::int64_t DAY = 24 * 60 * MINUTE;

/// A disk that refuses to delete anything in history/ while `refuse_removal` is set.
struct StubbornHistoryDisk : ForwardingDisk {
  bool refuse_removal = false;
  bool remove(const std::string& path, core::Error* err) override {
    if (refuse_removal && path.find("/history/") != std::string::npos) {
      *err = core::system_error(EPERM);
      return false;
    }
    return real.remove(path, err);
  }
};

struct HistoryGuiTest : GuiTest {
  std::int64_t now = std::time(nullptr);
  std::string month_old = core::snapshot_name(now - 40 * DAY, 1);

  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  /// Puts a snapshot named after `time_s` into history/, written then too.
  void put_snapshot(std::int64_t time_s) {
    fs::create_directories(path(core::HISTORY_DIR_NAME));
    std::string name = core::join_path(core::HISTORY_DIR_NAME, core::snapshot_name(time_s, 1));
    write_file(name, core::write_note_json({"then\n", {}}));
    struct timespec times[2] = {{time_s, 0}, {time_s, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0);
  }

  /// Ten snapshots, the newest `newest_age_s` old, and one 40 days old that the age rules delete.
  void put_history(std::int64_t newest_age_s) {
    for (int i = 0; i < 10; ++i) put_snapshot(now - newest_age_s - i * MINUTE);
    put_snapshot(now - 40 * DAY);
  }

  /// The note on disk, last changed a minute ago.
  void put_note(const std::string& content) {
    write_file(core::NOTE_FILE_NAME, core::write_note_json({content, {}}));
    struct timespec times[2] = {{now - MINUTE, 0}, {now - MINUTE, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(core::NOTE_FILE_NAME).c_str(), times, 0), 0);
  }

  /// Types at the end of the note and lets the save run.
  void type_and_save(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    advance(300);
  }

  std::vector<std::string> history() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path(core::HISTORY_DIR_NAME)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Pruning runs after a save that keeps an earlier version, and not after one that keeps none.
TEST_F(HistoryGuiTest, ASaveThatKeepsAnEarlierVersionPrunesTheHistoryAfterIt) {
  struct Case {
    const char* what;
    std::int64_t newest_age_s;  // of the newest snapshot before the save
    bool month_old_stays;
  };
  for (const Case& c : {Case{"a snapshot is due and taken", 10 * MINUTE, false},
                        Case{"the newest is too recent for another", MINUTE, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path(core::HISTORY_DIR_NAME));
    put_history(c.newest_age_s);
    if (state.interp == nullptr) {
      put_note("words\n");
      start();
    }
    take_lines();
    type_and_save("!");
    EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
    std::vector<std::string> names = history();
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(std::binary_search(names.begin(), names.end(), month_old), c.month_old_stays);
  }
}

TEST_F(HistoryGuiTest, PruningAtStartUpDeletesOnlyWhatTheRulesDoNotKeepAndPrintsNothing) {
  put_history(MINUTE);
  write_file("history/readme.txt", "mine");
  put_note("words\n");
  start();
  take_lines();
  for (bool background : {false, true}) {
    SCOPED_TRACE(background ? "on the writer" : "without a writer");
    if (background) {
      put_snapshot(now - 40 * DAY);
      storage::enable_background_saves(state);
    }
    storage::prune_earlier_versions(state);
    storage::wait_for_saves(state);
    std::vector<std::string> names = history();
    EXPECT_EQ(names.size(), 11u);
    EXPECT_FALSE(std::binary_search(names.begin(), names.end(), month_old));
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "readme.txt"));
    EXPECT_EQ(take_lines(), std::vector<std::string>{});
    EXPECT_FALSE(state.session->holds_unsaved_edits());
  }
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), core::write_note_json({"words\n", {}}));
}

TEST_F(HistoryGuiTest, APruningFailureIsPrintedOncePerCauseAndTheNoteIsStillSaved) {
  StubbornHistoryDisk stubborn;
  disk = &stubborn;
  put_history(10 * MINUTE);
  put_note("words\n");
  start();
  take_lines();
  stubborn.refuse_removal = true;
  std::string refused =
      HISTORY_ERROR + "Operation not permitted: '" + path(core::join_path(core::HISTORY_DIR_NAME, month_old)) + "'";

  storage::prune_earlier_versions(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{refused});
  type_and_save("!");  // keeps an earlier version, then fails to prune for the same cause
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), core::write_note_json({"words!\n", {}}));
  // A save that keeps no version does not prune: that is no success that makes the cause news again.
  type_and_save("?");
  state.session->snapshot_next_save();
  type_and_save("#");
  EXPECT_EQ(take_lines(),
            (std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME), SAVED + path(core::NOTE_FILE_NAME)}));

  // Once pruning works again, a new failure is news again.
  stubborn.refuse_removal = false;
  storage::prune_earlier_versions(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  put_snapshot(now - 40 * DAY);
  stubborn.refuse_removal = true;
  storage::prune_earlier_versions(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{refused});
}

// A file in place of history/ fails the start-up pruning and every snapshot for one cause: it is printed
// once, by whichever meets it first.
TEST_F(HistoryGuiTest, AHistoryThatIsAFileFailsOnceAndNeverStopsASave) {
  write_file(core::HISTORY_DIR_NAME, "not a folder");
  put_note("words\n");
  start();
  take_lines();
  storage::prune_earlier_versions(state);
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(printed[0].starts_with(HISTORY_ERROR)) << printed[0];

  // Forced snapshots meet the same cause, and print nothing more than the save itself.
  for (const char* typed : {"!", "?"}) {
    state.session->snapshot_next_save();
    type_and_save(typed);
    EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)}) << typed;
  }
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), core::write_note_json({"words!?\n", {}}));
  EXPECT_EQ(read_file(core::HISTORY_DIR_NAME), "not a folder");
}

// The cause the first failure printed is news again once history/ has worked in between.
TEST_F(HistoryGuiTest, AHistoryFailureIsNewsAgainAfterTheHistoryWorked) {
  write_file(core::HISTORY_DIR_NAME, "not a folder");
  put_note("words\n");
  start();
  take_lines();
  state.session->snapshot_next_save();
  type_and_save("!");
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_TRUE(printed[0].starts_with(HISTORY_ERROR)) << printed[0];

  fs::remove(path("history"));
  state.session->snapshot_next_save();
  type_and_save("?");  // a snapshot taken, and the history pruned after it
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  fs::remove_all(path("history"));
  write_file("history", "not a folder");
  state.session->snapshot_next_save();
  type_and_save("#");
  EXPECT_EQ(take_lines(), (std::vector<std::string>{printed[0], SAVED + path(core::NOTE_FILE_NAME)}));
}

// What a write killed halfway left, in the data directory and in history/, is gone once the program has
// started; the user's own files stay.
TEST_F(HistoryGuiTest, StartingRemovesWhatAKilledWriteLeft) {
  std::vector<std::string> leftovers = {"notes.json.tmp-Ab12Cd", "settings.json.tmp-Xy34Zw",
                                        "history/notes.json.tmp-Qr56St",
                                        "history/" + core::snapshot_name(now - DAY, 1) + ".tmp-Uv78Wx"};
  std::vector<std::string> kept = {"notes.json.tmp-mine", "history/readme.txt.tmp-Ab12Cd", "history/readme.txt"};
  fs::create_directories(path(core::HISTORY_DIR_NAME));
  for (const std::string& name : leftovers) write_file(name, "half");
  for (const std::string& name : kept) write_file(name, "mine");
  put_note("words\n");
  start();
  for (const std::string& name : leftovers) EXPECT_FALSE(exists(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(read_file(name), "mine") << name;
}

}  // namespace
