// Typed words that must survive what happens around them: a note chosen from
// the list or a version restored while the words are unsaved, a close while
// saves fail, the note file or its whole folder taken away by another program.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/views.h"
#include "core/data_files.h"
#include "core/history.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/event_loop.h"
#include "widgets/banner.h"

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string LOADED = "Note loaded with formatting from: ";
const std::string REFUSED = "Not loaded: your unsaved text could not be kept: ";
const std::string KEPT = "Kept your unsaved note at: ";

std::string note_bytes(const std::string& content) { return core::write_note_json({content, {}}); }

struct UnsavedTextTest : GuiTest {
  void TearDown() override {
    drain();  // work left for idle time, while the state exists (the base cancels start-up's raise timer)
    GuiTest::TearDown();
  }

  void start_with_note(const std::string& content) {
    write_file(core::NOTE_FILE_NAME, note_bytes(content));
    start();
    forget_pending_save();
    take_lines();
  }

  /// Types at the end of the note as the keyboard does: the change, then the key's release.
  void type(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    storage::save_note_debounced(state);
  }


  std::vector<std::string> names_in(const std::string& folder, const std::string& prefix = "") const {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
    return names;
  }

  /// The contents of the notes kept in history/.
  std::vector<std::string> history_contents() const {
    std::vector<std::string> contents;
    for (const std::string& name : names_in(path(core::HISTORY_DIR_NAME)))
      contents.push_back(core::read_note_json(read_file(core::join_path(core::HISTORY_DIR_NAME, name))).content);
    std::sort(contents.begin(), contents.end(), std::greater<>());
    return contents;
  }

  static std::string read_file_at(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string content_of(const std::string& name) const { return core::read_note_json(read_file(name)).content; }
  std::string banner() { return widgets::banner_text(interp, state.window.save_banner); }
};

TEST_F(UnsavedTextTest, ANoteChosenWhileASaveIsPendingSavesTheTypedWordsFirst) {
  use_fake_time();
  write_file("other.json", note_bytes("the other note\n"));
  start_with_note("mine\n");
  type(" and more");
  ASSERT_TRUE(state.session->save_armed()) << "within the 300 ms, the save still waits";
  app::load_note_and_return_to_textbox(state, path("other.json"));
  EXPECT_EQ(editor_text(), "the other note\n");
  EXPECT_EQ(content_of("notes.json"), "mine and more\n") << "written before the editor was given the other note";
  EXPECT_FALSE(state.session->save_armed()) << "no earlier save is left to fire over the loaded note";
}

// Each way a load is asked for while the note file will not take the typed words: they go to history/,
// or where that fails too, the load is refused and says so.
struct RefusalCase {
  const char* name;
  bool history_blocked;  // a file stands where history/ would be
};

class LoadWhileSavesFail : public UnsavedTextTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoadWhileSavesFail, KeepsTheTypedWordsOrRefuses) {
  use_fake_time();
  write_file("other.json", note_bytes("the other note\n"));
  start_with_note("mine\n");
  chmod(path(core::NOTE_FILE_NAME).c_str(), 0444);  // every save of the note fails
  if (GetParam().history_blocked) write_file(core::HISTORY_DIR_NAME, "not a folder");
  type(" typed");
  app::load_note_and_return_to_textbox(state, path("other.json"));
  std::vector<std::string> printed = take_lines();
  if (!GetParam().history_blocked) {
    EXPECT_EQ(editor_text(), "the other note\n");
    // Beside the snapshot of the file the failed save would have replaced.
    EXPECT_EQ(history_contents(), (std::vector<std::string>{"mine typed\n", "mine\n"}));
    EXPECT_EQ(printed.back(), "Current view set to: textbox");
    return;
  }
  EXPECT_EQ(editor_text(), "mine typed\n") << "refused: the editor keeps the words";
  ASSERT_GE(printed.size(), 2u);
  EXPECT_TRUE(printed[0].starts_with("Error saving note: ")) << printed[0];
  EXPECT_TRUE(printed[1].starts_with(REFUSED)) << printed[1];
  EXPECT_TRUE(banner().starts_with("Not loaded: your unsaved text could not be kept")) << banner();
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadWhileSavesFail,
                         ::testing::Values(RefusalCase{"IntoHistory", false}, RefusalCase{"Refused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnsavedTextTest, ANoteChosenFromTheListIsSavedAtClose) {
  write_file("other.json", note_bytes("the other note\n"));
  start_with_note("mine\n");
  app::load_note_and_return_to_textbox(state, path("other.json"));
  take_lines();
  EXPECT_TRUE(storage::flush_for_close(state));
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(content_of(core::NOTE_FILE_NAME), "the other note\n");
  EXPECT_EQ(history_contents(), std::vector<std::string>{"mine\n"}) << "the version it replaced is kept";
}

TEST_F(UnsavedTextTest, CloseWithADeletedDataDirectoryMakesItAgain) {
  start_with_note("mine\n");
  type(" typed");
  fs::remove_all(dir);
  EXPECT_TRUE(storage::flush_for_close(state));
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(content_of(core::NOTE_FILE_NAME), "mine typed\n");
  EXPECT_EQ(state.exit_status, 0);
}

// Closing while the note file cannot be written: the note goes to the first place that takes it.
struct CloseCase {
  const char* name;
  std::vector<std::string> places;  // relative to the test's folder; "" is the data directory
  int kept_in;                      // index into places, or -1 when none takes it
};

class CloseWhileSavesFail : public UnsavedTextTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseWhileSavesFail, KeepsTheNoteWhereItCanOrSaysItCouldNot) {
  std::string base = fs::path(dir).parent_path();
  std::ofstream(base + "/a-file") << "x";
  std::vector<std::string> places;
  for (const std::string& place : GetParam().places) places.push_back(place.empty() ? dir : base + "/" + place);
  start_with_note("mine\n");
  state.session->set_unsaved_note_dirs(places);
  chmod(path("notes.json").c_str(), 0444);
  type(" typed");
  bool kept = storage::flush_for_close(state);
  std::vector<std::string> printed = take_lines();
  if (GetParam().kept_in < 0) {
    EXPECT_FALSE(kept);
    EXPECT_EQ(state.exit_status, 1);
    return;
  }
  EXPECT_TRUE(kept);
  EXPECT_EQ(state.exit_status, 0);
  const std::string& place = state.session->unsaved_note_dirs()[GetParam().kept_in];
  std::vector<std::string> copies = names_in(place, "notes-unsaved-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(copies[0].ends_with(".json"));
  EXPECT_EQ(core::read_note_json(read_file_at(place + "/" + copies[0])).content, "mine typed\n");
  EXPECT_EQ(printed.back(), KEPT + place + "/" + copies[0]);
  // A second close (a signal after the window's own) keeps nothing twice.
  EXPECT_TRUE(storage::flush_for_close(state));
  EXPECT_EQ(names_in(place, "notes-unsaved-").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseWhileSavesFail,
    ::testing::Values(CloseCase{"InTheDataDirectory", {"", "state", "home"}, 0},
                      CloseCase{"InTheStateDirectoryMadeForIt", {"a-file/x", "state/Pennywren", "home"}, 1},
                      CloseCase{"InTheHomeDirectory", {"a-file/x", "a-file/y", "home"}, 2},
                      CloseCase{"Nowhere", {"a-file/x", "a-file/y"}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnsavedTextTest, ANoteFileDeletedByAnotherProgramIsKeptAndWrittenAgainOnlyOnAChange) {
  use_fake_time();
  start_with_note("mine\n");
  fs::remove(path(core::NOTE_FILE_NAME));
  storage::check_outside_change(state);  // as the watch does once the deletion settles
  EXPECT_EQ(history_contents(), std::vector<std::string>{"mine\n"}) << "kept at once";
  EXPECT_EQ(banner(), "The note file was deleted by another program; your text is kept in Earlier versions.");
  storage::check_outside_change(state);
  EXPECT_EQ(history_contents().size(), 1u) << "kept once";

  // A key that changes nothing does not bring the file back.
  storage::save_note_debounced(state);
  advance(1000);
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
  EXPECT_EQ(take_lines(), std::vector<std::string>{});

  type("!");
  advance(1000);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(content_of(core::NOTE_FILE_NAME), "mine!\n");
  EXPECT_EQ(banner(), "");
}

TEST_F(UnsavedTextTest, TheDataDirectoryMovedAwayIsMadeAgainByTheNextSaveAndWatchedAgain) {
  use_fake_time();
  start_with_note("mine\n");
  storage::watch_note_file(state);
  std::string moved = fs::path(dir).parent_path() / "moved";
  fs::rename(dir, moved);
  ASSERT_TRUE(pump_until([&] { return !state.session->watching_note_file(); })) << "the watch is given up";
  EXPECT_EQ(core::read_note_json(read_file_at(moved + "/notes.json")).content, "mine\n");

  type(" typed");
  advance(500);  // past the save's delay
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(content_of("notes.json"), "mine typed\n");
  advance(500);  // a second since the watch was given up
  ASSERT_TRUE(state.session->watching_note_file()) << "watched again within a second";

  // The new folder's note is watched: another program's write there is reloaded once it settles.
  std::string temp = path("notes.json.other");
  std::ofstream(temp, std::ios::binary) << note_bytes("theirs\n");
  fs::rename(temp, path("notes.json"));
  ASSERT_TRUE(pump_until([&] { return state.session->outside_change_settling(); })) << "the watch saw the write";
  advance(500);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Note reloaded after another program changed it: " + path("notes.json")});
}

}  // namespace
