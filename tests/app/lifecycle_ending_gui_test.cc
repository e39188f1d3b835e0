// How the program ends when the system ends it, in this process: a real signal
// through the program's own signal pipe, and the display connection lost at
// logout. Either way the typed words reach the disk (or a kept copy), and the
// exit status says whether they were kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/lifecycle.h"
#include "core/console.h"
#include "core/note_file.h"
#include "gui_fixture.h"
#include "storage/note_store.h"

// Xlib's macros (None, Success, ...) clash with GoogleTest's names: include it last.
#include <X11/Xlib.h>
#include <tk.h>

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string KEPT = "Kept your unsaved note at: ";
const std::string LOST = "Your unsaved note could not be kept anywhere: ";

/// Returns the note file bytes of an unformatted note.
std::string note_bytes(const std::string& content) { return core::write_note_json({content, {}}); }

/// Where the typed words can go when the program ends.
enum class Room {
  note_file,  // the note file takes them
  elsewhere,  // the note file is read-only; the data directory takes a kept copy
  nowhere,    // the note file is read-only and no folder takes a copy
};

struct EndingTest : GuiTest {
  app::Lifecycle life;

  // Saves run on the fake clock: a typed word's save is armed, never due, when the end comes.
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  void TearDown() override {
    // The default handlers come back before anything else can send a signal; then the writer goes idle.
    life.signal_watch.reset();
    life.signals.reset();
    storage::wait_for_saves(state);
    drain();
    GuiTest::TearDown();
  }

  /// Starts with "mine" saved as the note, and leaves the typed words `room` says somewhere to go.
  void start_with_note(Room room) {
    write_file("notes.json", note_bytes("mine\n"));
    start();
    if (room == Room::nowhere) {
      // A folder below a plain file can never be made.
      std::string plain = fs::path(dir).parent_path() / "a-file";
      std::ofstream(plain) << "x";
      state.session->set_unsaved_note_dirs({plain + "/unsaved"});
    }
    if (room != Room::note_file) chmod(path("notes.json").c_str(), 0444);
    take_lines();
  }

  /// Types at the end of the note as the keyboard does: the change, then the key's release (which arms
  /// the save on the fake clock).
  void type(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    storage::save_note_debounced(state);
  }

  /// The contents of the kept copies in the data directory.
  std::vector<std::string> kept_copies() const {
    std::vector<std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().starts_with("notes-unsaved-"))
        contents.push_back(core::read_note_json(read_file(entry.path().filename().string())).content);
    return contents;
  }

  /// Checks where the typed words went: the note file, a kept copy, or nowhere (the file as it was).
  void expect_kept(Room room, const std::string& typed) {
    EXPECT_EQ(core::read_note_json(read_file("notes.json")).content, room == Room::note_file ? typed : "mine\n");
    EXPECT_EQ(kept_copies(), room == Room::elsewhere ? std::vector<std::string>{typed} : std::vector<std::string>{});
  }
};

/// True once no main window is left: the program's event loop ends there.
bool main_window_closed() { return Tk_GetNumMainWindows() == 0; }

// ---------------------------------------------------------------- signals

struct SignalCase {
  const char* name;
  int signal;
  bool on_writer;  // saves run on the writer thread, and the typed words' save was handed to it
  Room room;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

struct SignalTest : EndingTest, ::testing::WithParamInterface<SignalCase> {};

// The signal comes from outside (kill, not raise: any of the process's threads may take it). The
// handler only writes to the pipe; the event loop then saves what is pending and closes the window.
TEST_P(SignalTest, SavesWhatIsPendingClosesTheWindowAndSetsTheExitStatus) {
  const SignalCase& c = GetParam();
  start_with_note(c.room);
  if (c.on_writer) storage::enable_background_saves(state);
  app::end_on_signals(state, life);
  ASSERT_NE(life.signals, nullptr) << "without the program's handler the signal would end the test";
  type(" typed");
  // On the writer the armed save runs now and is handed over: the signal may come while it is written.
  if (c.on_writer) advance(500);

  testing::internal::CaptureStderr();
  ASSERT_EQ(kill(getpid(), c.signal), 0);
  bool closed = pump_until(main_window_closed);
  std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(closed) << "the signal did not close the window";

  storage::wait_for_saves(state);
  expect_kept(c.room, "mine typed\n");
  std::vector<std::string> printed = take_lines();
  switch (c.room) {
    case Room::note_file:
      EXPECT_EQ(printed, std::vector<std::string>{SAVED + path("notes.json")});
      EXPECT_EQ(errors, "");
      EXPECT_EQ(state.exit_status, 0);
      break;
    case Room::elsewhere:
      ASSERT_FALSE(printed.empty());
      EXPECT_TRUE(printed.back().starts_with(KEPT + dir + "/notes-unsaved-")) << printed.back();
      EXPECT_EQ(errors, "");
      EXPECT_EQ(state.exit_status, 0);
      break;
    case Room::nowhere:
      EXPECT_TRUE(errors.starts_with(LOST)) << errors;
      EXPECT_EQ(state.exit_status, 1);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalTest,
    ::testing::Values(SignalCase{"Term", SIGTERM, false, Room::note_file},
                      SignalCase{"Hangup", SIGHUP, false, Room::note_file},
                      SignalCase{"Interrupt", SIGINT, false, Room::note_file},
                      SignalCase{"TermWhileTheWriterSaves", SIGTERM, true, Room::note_file},
                      SignalCase{"TermWithTheNoteFileReadOnly", SIGTERM, false, Room::elsewhere},
                      SignalCase{"TermWithNowhereToKeepTheNote", SIGTERM, false, Room::nowhere}),
    [](const auto& info) { return std::string(info.param.name); });

// Logout sends SIGHUP and SIGTERM together, and Control+C is often pressed twice: the signals that
// came before the loop's turn close the window once and save once.
TEST_F(EndingTest, SignalsArrivingTogetherCloseOnce) {
  start_with_note(Room::note_file);
  app::end_on_signals(state, life);
  ASSERT_NE(life.signals, nullptr);
  type(" typed");
  testing::internal::CaptureStderr();
  // raise() runs the handler on this thread before it returns: all three are in the pipe at the next turn.
  ASSERT_EQ(std::raise(SIGHUP), 0);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  bool closed = pump_until(main_window_closed);
  drain();
  std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(closed);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path("notes.json")});
  EXPECT_EQ(errors, "");
  EXPECT_EQ(state.exit_status, 0);
  expect_kept(Room::note_file, "mine typed\n");
}

// With the pipe gone the handlers are the ones from before: the program leaves nothing behind.
TEST_F(EndingTest, TheHandlersBeforeComeBackWithThePipe) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
  start_with_note(Room::note_file);
  app::end_on_signals(state, life);
  ASSERT_NE(life.signals, nullptr);
  struct sigaction during {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &during), 0);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  life.signal_watch.reset();
  life.signals.reset();
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// ---------------------------------------------------------------- the display

/// Escapes `text` for a regular expression that matches it literally.
std::string literally(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::string_view(".[]()*+?{}|^$\\").find(ch) != std::string_view::npos) out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

struct DisplayCase {
  const char* name;
  Room room;
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

struct DisplayLossTest : EndingTest, ::testing::WithParamInterface<DisplayCase> {
  /// Runs in the child that a death test forks: loses the display as at logout and never returns.
  /// The child shares this test's data directory, but not its connection from here on.
  void lose_display() {
    // The child's console lines go to standard error, which the parent reads.
    core::set_sink([](std::string_view line) { std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data()); });
    app::save_when_display_lost(state);
    // The server is gone: the connection reads as ended and takes no more writes. The descriptor is
    // replaced in this child only, so the parent's connection is left as it was, nothing sent on it.
    int connection = ConnectionNumber(Tk_Display(Tk_MainWindow(interp)));
    int ended = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(ended, connection);
    // The next round trip to the server finds it gone, and Xlib hands over to the program.
    tcl({"winfo", "pointerx", state.window.top});
  }
};

// The display connection breaks while a save is armed: the program saves on the spot (its event loop
// is gone) and ends with the status the close gives.
TEST_P(DisplayLossTest, SavesWhatIsPendingAndExitsWithTheStatusOfTheClose) {
  // The child must be this process as it is: its window, its state and its data directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  const DisplayCase& c = GetParam();
  start_with_note(c.room);
  type(" typed");
  switch (c.room) {
    case Room::note_file:
      EXPECT_EXIT(lose_display(), testing::ExitedWithCode(0), literally(SAVED + path("notes.json")));
      break;
    case Room::elsewhere:
      EXPECT_EXIT(lose_display(), testing::ExitedWithCode(0), literally(KEPT + dir + "/notes-unsaved-"));
      break;
    case Room::nowhere:
      EXPECT_EXIT(lose_display(), testing::ExitedWithCode(1), literally(LOST));
      break;
  }
  expect_kept(c.room, "mine typed\n");
  // The parent's own connection to the display is still whole.
  EXPECT_EQ(tcl({"winfo", "exists", state.window.textbox}), "1");
  tcl({"update"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLossTest, ::testing::Values(DisplayCase{"IntoTheNoteFile", Room::note_file}),
                         [](const auto& info) { return std::string(info.param.name); });

// A save that fails while closing shows no banner: on the lost display, its colours could not be had
// and Tk would abort the process before the note is kept anywhere.
INSTANTIATE_TEST_SUITE_P(WhenTheNoteFileFails, DisplayLossTest,
                         ::testing::Values(DisplayCase{"IntoAKeptCopy", Room::elsewhere},
                                           DisplayCase{"Nowhere", Room::nowhere}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
