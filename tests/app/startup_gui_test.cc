// The main window as start-up leaves it.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup.h"
#include "app/views.h"
#include "core/data_files.h"
#include "core/failing_disk.h"
#include "gui_fixture.h"
#include "tk/event_loop.h"

namespace {

namespace fs = std::filesystem;

TEST_F(GuiTest, TheMainWindowHasItsTitleSizeAndFixedGeometry) {
  use_fake_time();
  start();
  EXPECT_EQ(tcl({"wm", "title", "."}), "Pennywren v0.3.0-alpha.0");
  EXPECT_EQ(tcl({"wm", "resizable", "."}), "0 0");
  // Centred on Xvfb's 1280x800 screen.
  EXPECT_EQ(tcl({"wm", "geometry", "."}), "400x450+440+175");
  wait_mapped(".");
  EXPECT_EQ(tcl({"winfo", "width", "."}), "400");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "450");
  // The window is brought to the front once, and not left above every other window.
  ASSERT_TRUE(state.raise_timer);
  advance(100);
  EXPECT_FALSE(state.raise_timer);
  EXPECT_EQ(tcl({"wm", "attributes", ".", "-topmost"}), "0");
}

TEST_F(GuiTest, TheToolbarShowsItsNineButtonsInOrder) {
  start();
  wait_mapped(state.window.toolbar);
  std::vector<std::pair<int, std::string>> shown;
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.toolbar}))
    shown.emplace_back(std::stoi(tcl({"winfo", "x", child})), tcl({child, "cget", "-text"}));
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> labels;
  for (const auto& item : shown) labels.push_back(item.second);
  EXPECT_EQ(labels, (std::vector<std::string>{"Menu", "\u2699\ufe0f", "B", "I", "U", "H", "H2", "H3", "S"}));
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.toolbar})) {
    EXPECT_GE(std::stoi(tcl({"winfo", "width", child})), 30);
    EXPECT_EQ(tcl({child, "cget", "-background"}), tcl({state.window.toolbar, "cget", "-background"}));
    EXPECT_NE(tcl({"pack", "info", child}).find("-padx 5"), std::string::npos);
  }
  EXPECT_GT(std::stoi(tcl({"winfo", "width", state.window.menu_button})), 30);  // grows with "Menu"
  EXPECT_EQ(tcl({"winfo", "y", state.window.toolbar}), "0");
}

TEST_F(GuiTest, NamedFontsAndBindingsAreRegistered) {
  start();
  struct Font {
    const char* name;
    const char* size;
    const char* weight;
    const char* slant;
  } fonts[] = {{"FONT_BOLD", "12", "bold", "roman"},     {"FONT_ITALIC", "12", "normal", "italic"},
               {"FONT_HEADING", "25", "bold", "roman"},  {"FONT_HEADING2", "20", "bold", "roman"},
               {"FONT_HEADING3", "17", "bold", "roman"}};
  for (const Font& font : fonts) {
    EXPECT_EQ(tcl({"font", "configure", font.name, "-size"}), font.size);
    EXPECT_EQ(tcl({"font", "configure", font.name, "-weight"}), font.weight);
    EXPECT_EQ(tcl({"font", "configure", font.name, "-slant"}), font.slant);
  }
  EXPECT_EQ(tcl({"font", "configure", "button_underlined_font", "-underline"}), "1");
  EXPECT_EQ(tcl({"bind", state.window.textbox, "<KeyRelease>"}), "save_note_debounced");
  EXPECT_EQ(tcl({"bind", state.window.textbox, "<Control-BackSpace>"}), "delete_line");
  EXPECT_EQ(tcl({"bind", ".", "<Control-s>"}), "open_mini");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-wrap"}), "word");
  // With nothing stored, the editor shows the default theme's colours.
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-background"}), "#171717");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-foreground"}), "white");
}

/// Returns how many threads this process has now.
size_t thread_count() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The settings view and the notes list's frame are built after the first paint; a view switch
// that comes sooner builds them itself. Either way they look and print as if built at start-up.
// The work queued for after the paint (the program starts its save writer there) follows them.
struct HiddenViewsTest : GuiTest {
  int later_work_runs = 0;

  /// Runs start-up as the program does, without the fixture's building of the hidden views.
  void start_as_the_program() {
    write_file(core::SETTINGS_FILE_NAME, "{\"theme\": \"dark\"}");
    write_file(core::NOTE_FILE_NAME, "{\"content\": \"words\\n\", \"formatting\": []}");
    size_t threads_before = thread_count();
    app::start_app(state, interp, env.emplace(*disk), dir);
    // A second thread makes every lock in libc and Tk dearer, Tk's start-up with them.
    EXPECT_EQ(thread_count(), threads_before) << "start-up made a thread before the first paint";
    state.views.after_first_paint.push_back([this] { ++later_work_runs; });
    EXPECT_EQ(tcl({"winfo", "exists", state.window.settings_frame}), "0");
    EXPECT_EQ(tcl({"winfo", "exists", ".notes_list_main_frame"}), "0");
    EXPECT_EQ(take_lines(),
              std::vector<std::string>{"Note loaded with formatting from: " + path(core::NOTE_FILE_NAME)});
  }

  /// Waits for the window's map and the idle time after it, then checks what was built.
  void expect_built_in_the_stored_theme() {
    wait_mapped(".");
    while (!state.views.hidden_built && tk::wait_for_event()) {
    }
    ASSERT_TRUE(state.views.hidden_built);
    tk::drain_events();
    EXPECT_EQ(later_work_runs, 1);
    EXPECT_EQ(state.window.theme_button_widgets.size(), 10u);
    EXPECT_EQ(tcl({"winfo", "exists", state.window.website_button}), "1");
    std::vector<std::string> colors = {tcl({state.window.settings_frame, "cget", "-background"}),
                                       tcl({state.window.website_button, "cget", "-foreground"}),
                                       tcl({state.window.notes_list_main_frame.outer, "cget", "-background"})};
    tcl({"color_change_dark"});  // the stored theme, applied again with everything built
    EXPECT_EQ(colors, (std::vector<std::string>{tcl({state.window.settings_frame, "cget", "-background"}),
                                                tcl({state.window.website_button, "cget", "-foreground"}),
                                                tcl({state.window.notes_list_main_frame.outer, "cget", "-background"})}));
    EXPECT_EQ(take_lines(), std::vector<std::string>{});
  }
};

TEST_F(HiddenViewsTest, AreBuiltRightAfterTheFirstPaint) {
  start_as_the_program();
  expect_built_in_the_stored_theme();
}

TEST_F(HiddenViewsTest, AViewSwitchBeforeThenBuildsThemFirst) {
  start_as_the_program();
  app::set_current_view(state, "settings");
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Current view set to: settings"});
  EXPECT_EQ(tcl({"winfo", "manager", state.window.settings_frame}), "pack");
  EXPECT_EQ(later_work_runs, 0);  // it waits for the paint all the same
  expect_built_in_the_stored_theme();
}

/// Counts the flushes of files and of directories; fails the chosen step like FailingDisk.
struct FlushCountingDisk : FailingDisk {
  int file_flushes = 0;
  int dir_flushes = 0;
  bool sync(const core::FileHandle& handle, core::Error* err) override {
    ++file_flushes;
    return FailingDisk::sync(handle, err);
  }
  bool sync_dir(const std::string& path, core::Error* err) override {
    ++dir_flushes;
    return FailingDisk::sync_dir(path, err);
  }
};

// A first start writes the settings file before the window shows, but its flush (a journal commit on
// the first start, dearer than the write) waits for the paint: a crash meanwhile loses no old file.
struct FirstSettingsFileTest : HiddenViewsTest {
  FlushCountingDisk counting;

  /// Starts with a note and no settings file; returns the lines printed after the paint.
  std::vector<std::string> first_start_until_painted() {
    disk = &counting;
    write_file("notes.json", "{\"content\": \"words\\n\", \"formatting\": []}");
    app::start_app(state, interp, env.emplace(*disk), dir);
    EXPECT_EQ(read_file("settings.json"), "{\"theme\": \"Pennywren\"}");
    EXPECT_EQ(counting.file_flushes, 0);
    EXPECT_EQ(take_lines(),
              std::vector<std::string>{"Note loaded with formatting from: " + path(core::NOTE_FILE_NAME)});
    wait_mapped(".");
    while (!state.views.hidden_built && tk::wait_for_event()) {
    }
    tk::drain_events();
    EXPECT_EQ(counting.file_flushes, 1);
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), "{\"theme\": \"Pennywren\"}");
    return take_lines();
  }
};

TEST_F(FirstSettingsFileTest, IsInPlaceAtOnceAndFlushedAfterThePaint) {
  EXPECT_EQ(first_start_until_painted(), std::vector<std::string>{});
  EXPECT_EQ(counting.dir_flushes, 1);
}

TEST_F(FirstSettingsFileTest, AFailedFlushIsReportedOnceThePaintIsDone) {
  counting.fail_at = DiskStep::sync;
  EXPECT_EQ(first_start_until_painted(),
            std::vector<std::string>{"Error saving theme: " + counting.error.text + ": '" + path("settings.json") +
                                     "'"});
  EXPECT_EQ(counting.dir_flushes, 0);
}

TEST_F(GuiTest, APlainFileWhereTheDataDirectoryBelongsStopsStartUp) {
  fs::remove_all(dir);
  std::ofstream(dir) << "in the way";
  EXPECT_THROW(start(), app::StartupError);
}

}  // namespace
