// The zoom of the editors' text: its keys and wheel, its bounds, the fonts it sizes (the editor's, the
// format tags', the mini windows'), and the choice kept in preferences.json, never in the note.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/data_files.h"
#include "app/startup.h"
#include "core/format_kinds.h"
#include "editing/formatting.h"
#include "editing/line_marks.h"
#include "gui_fixture.h"
#include "mini/mini_window.h"
#include "state/display_tags.h"
#include "state/zoom.h"
#include "storage/note_store.h"

namespace {

// Tk's event states: Shift, Control.
constexpr int SHIFT = 1;
constexpr int CONTROL = 4;

/// A note with one range of each format kind, so every kind's tag is made by the load.
constexpr const char* FORMATTED_NOTE =
    R"({"content": "Title\nbold italic under strike\nsmall heads\n", "formatting": [)"
    R"({"type": "heading", "ranges": [["1.0", "1.5"]]}, {"type": "bold", "ranges": [["2.0", "2.4"]]},)"
    R"({"type": "italic", "ranges": [["2.5", "2.11"]]}, {"type": "underline", "ranges": [["2.12", "2.17"]]},)"
    R"({"type": "overstrike", "ranges": [["2.18", "2.24"]]}, {"type": "heading2", "ranges": [["3.0", "3.5"]]},)"
    R"({"type": "heading3", "ranges": [["3.6", "3.11"]]}]})";

struct ZoomTest : GuiTest {
  std::string home;  // HOME and the configuration directory: nothing reaches the user's own preferences
  std::map<std::string, std::optional<std::string>> saved_env;

  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
    home = std::filesystem::path(dir).parent_path() / "home";
    std::filesystem::create_directories(home);
    set_env("HOME", home);
    set_env("XDG_CONFIG_HOME", home + "/config");
  }
  void TearDown() override {
    if (state.marks) state.marks->flush();
    drain();
    GuiTest::TearDown();
    for (const auto& [name, value] : saved_env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void set_env(const std::string& name, const std::string& value) {
    if (saved_env.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_env[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::string preferences_path() const { return home + "/config/Pennywren/preferences.json"; }
  void write_preferences(const std::string& json) {
    std::filesystem::create_directories(std::filesystem::path(preferences_path()).parent_path());
    std::ofstream(preferences_path()) << json;
  }
  /// Returns the whole preferences file ("" when there is none).
  std::string preferences_bytes() {
    std::ifstream in(preferences_path());
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  /// Returns the stored zoom_percent, or null.
  nlohmann::json stored_zoom() {
    std::string bytes = preferences_bytes();
    if (bytes.empty()) return nullptr;
    return nlohmann::json::parse(bytes).value("zoom_percent", nlohmann::json());
  }

  /// Starts on the formatted note, with the editor focused.
  void start_on_note(const char* note = FORMATTED_NOTE) {
    write_file(core::NOTE_FILE_NAME, note);
    start();
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    take_lines();
  }

  /// Presses and releases one key with `state_bits` held in `widget`, which takes the focus; `release`
  /// false leaves the key down.
  void press(const std::string& widget, const char* keysym, int state_bits, bool release = true) {
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, "<KeyPress>", "-keysym", keysym, "-state", state_bits});
    if (release) tcl({"event", "generate", widget, "<KeyRelease>", "-keysym", keysym, "-state", state_bits});
    drain();
  }
  void press(const char* keysym, int state_bits) { press(state.window.textbox, keysym, state_bits); }

  /// Returns the size Tk shows `font` at (a name or a description).
  int shown_size(const std::string& font) { return std::stoi(tcl({"font", "actual", font, "-size"})); }
  /// Returns the main editor's text size as shown.
  int editor_size() { return shown_size(tcl({state.window.textbox, "cget", "-font"})); }
  /// Returns the font a tag shows in.
  std::string tag_font(const std::string& tag) { return tcl({state.window.textbox, "tag", "cget", tag, "-font"}); }

  /// Returns `font actual` of every font the main editor shows: its own and each format tag's.
  std::map<std::string, std::string> shown_fonts() {
    std::map<std::string, std::string> fonts;
    fonts["editor"] = tcl({"font", "actual", tcl({state.window.textbox, "cget", "-font"})});
    for (const std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names"})) {
      std::string font = tag_font(tag);
      if (!font.empty()) fonts[tag] = tcl({"font", "actual", font});
    }
    return fonts;
  }

  /// Returns every tag's name with its ranges.
  std::vector<std::string> tags_and_ranges() {
    std::vector<std::string> out;
    for (const std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names"}))
      out.push_back(tag + ": " + tcl({state.window.textbox, "tag", "ranges", tag}));
    return out;
  }
};

/// One key or wheel turn and the zoom it leads to from 120 %.
struct KeyCase {
  const char* what;
  const char* event;    // "key" or a pattern sent as it is
  const char* keysym;   // for keys
  int state_bits;
  int delta;            // for <MouseWheel>
  int button;           // for <ButtonPress>
  int expected;
};

const KeyCase KEY_CASES[] = {
    // On X11 Control+plus comes as `plus` with Shift held.
    {"Control+plus", "key", "plus", CONTROL | SHIFT, 0, 0, 130},
    {"Control+equal", "key", "equal", CONTROL, 0, 0, 130},
    {"Control+keypad plus", "key", "KP_Add", CONTROL, 0, 0, 130},
    {"Control+minus", "key", "minus", CONTROL, 0, 0, 110},
    {"Control+keypad minus", "key", "KP_Subtract", CONTROL, 0, 0, 110},
    {"Control+0", "key", "0", CONTROL, 0, 0, 100},
    {"Control+keypad 0", "key", "KP_0", CONTROL, 0, 0, 100},
    {"Control+keypad Insert", "key", "KP_Insert", CONTROL, 0, 0, 100},
    {"Control+wheel up", "<MouseWheel>", nullptr, CONTROL, 120, 0, 130},
    {"Control+wheel down", "<MouseWheel>", nullptr, CONTROL, -120, 0, 110},
    {"Control+button 4", "<ButtonPress>", nullptr, CONTROL, 0, 4, 130},
    {"Control+button 5", "<ButtonPress>", nullptr, CONTROL, 0, 5, 110},
    // Without Control the wheel scrolls.
    {"wheel alone", "<MouseWheel>", nullptr, 0, 120, 0, 120},
};

TEST_F(ZoomTest, KeysAndTheWheelStepTheZoomAndStoreIt) {
  start_on_note();
  const int base = editor_size();
  for (const KeyCase& c : KEY_CASES) {
    SCOPED_TRACE(c.what);
    state.zoom->set(120);
    const std::string text = editor_text();
    if (std::string(c.event) == "key") {
      press(c.keysym, c.state_bits);
    } else {
      tcl({"focus", "-force", state.window.textbox});
      if (c.delta != 0)
        tcl({"event", "generate", state.window.textbox, c.event, "-delta", c.delta, "-state", c.state_bits});
      else
        tcl({"event", "generate", state.window.textbox, c.event, "-button", c.button, "-state", c.state_bits, "-x", 5,
             "-y", 5});
      if (c.button != 0)
        tcl({"event", "generate", state.window.textbox, "<ButtonRelease>", "-button", c.button, "-state", c.state_bits,
             "-x", 5, "-y", 5});
      drain();
    }
    EXPECT_EQ(state.zoom->percent(), c.expected);
    EXPECT_EQ(editor_size(), app::zoomed_size(base, c.expected));
    advance(app::ZOOM_STORE_DELAY_MS);
    EXPECT_EQ(stored_zoom(), c.expected);
    EXPECT_EQ(editor_text(), text) << "a zoom key types nothing";
  }
}

TEST_F(ZoomTest, StepsStopAtFiftyAndThreeHundred) {
  start_on_note();
  const int base = editor_size();
  const int heading = shown_size("FONT_HEADING");
  for (int i = 0; i < 30; ++i) press("plus", CONTROL | SHIFT);
  EXPECT_EQ(state.zoom->percent(), 300);
  EXPECT_EQ(editor_size(), app::zoomed_size(base, 300));
  EXPECT_EQ(shown_size("FONT_HEADING"), heading * 3);
  advance(app::ZOOM_STORE_DELAY_MS);
  EXPECT_EQ(stored_zoom(), 300);
  for (int i = 0; i < 30; ++i) press("minus", CONTROL);
  EXPECT_EQ(state.zoom->percent(), 50);
  EXPECT_EQ(editor_size(), app::zoomed_size(base, 50));
  EXPECT_EQ(shown_size("FONT_HEADING"), app::zoomed_size(heading, 50));
  advance(app::ZOOM_STORE_DELAY_MS);
  EXPECT_EQ(stored_zoom(), 50);
}

TEST_F(ZoomTest, ActualSizeBringsBackEveryFontExactlyAsItWas) {
  start_on_note();
  // A tag made by the toolbar, whose font leaves the size to Tk, besides the loaded ones.
  tcl({state.window.textbox, "tag", "add", "sel", "3.0", "3.5"});
  editing::bold_text(state);
  const std::map<std::string, std::string> before = shown_fonts();
  EXPECT_EQ(before.at("editor"), tcl({"font", "actual", "TkTextFont"}));
  EXPECT_EQ(before.at("format_heading_1_0_1_5"), tcl({"font", "actual", "-family Helvetica -size 25 -weight bold"}));
  EXPECT_EQ(before.at("format_bold_3_0_3_5"), tcl({"font", "actual", "-family Helvetica -weight bold -slant roman"}));
  press("plus", CONTROL | SHIFT);
  press("plus", CONTROL | SHIFT);
  const std::map<std::string, std::string> zoomed = shown_fonts();
  ASSERT_EQ(zoomed.size(), before.size());
  for (const auto& [which, font] : before) EXPECT_NE(zoomed.at(which), font) << which << " did not follow the zoom";
  press("0", CONTROL);
  EXPECT_EQ(shown_fonts(), before);
  advance(app::ZOOM_STORE_DELAY_MS);
  EXPECT_EQ(stored_zoom(), 100);
}

TEST_F(ZoomTest, TagsMadeWhileZoomedComeOutZoomed) {
  start_on_note(R"({"content": "plain text here\n", "formatting": []})");
  const int base = editor_size();
  press("plus", CONTROL | SHIFT);
  press("plus", CONTROL | SHIFT);
  ASSERT_EQ(state.zoom->percent(), 120);
  // By the toolbar: bold at Tk's own size, and a heading at its set size.
  tcl({state.window.textbox, "tag", "add", "sel", "1.0", "1.5"});
  editing::bold_text(state);
  EXPECT_EQ(shown_size(tag_font("format_bold_1_0_1_5")), app::zoomed_size(shown_size("-family Helvetica -weight bold"), 120));
  tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  tcl({state.window.textbox, "tag", "add", "sel", "1.6", "1.10"});
  editing::heading_text(state);
  EXPECT_EQ(shown_size(tag_font("format_heading_1_6_1_10")), app::zoomed_size(25, 120));
  // By a load that meets formats the editor had no tag for.
  write_file(core::NOTE_FILE_NAME, FORMATTED_NOTE);
  storage::load_note(state);
  EXPECT_EQ(shown_size(tag_font("format_heading2_3_0_3_5")), app::zoomed_size(20, 120));
  EXPECT_EQ(shown_size(tag_font("format_italic_2_5_2_11")), app::zoomed_size(12, 120));
  EXPECT_EQ(editor_size(), app::zoomed_size(base, 120));
}

TEST_F(ZoomTest, ZoomingLeavesTheNoteItsTagsAndItsFilesAlone) {
  start_on_note();
  const std::string note_bytes = read_file(core::NOTE_FILE_NAME);
  const std::vector<std::string> tags = tags_and_ranges();
  std::vector<std::string> files_before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) files_before.push_back(entry.path());
  forget_pending_save();
  // Key presses alone: the release of any key, Control's own included, arms a save of the note as it is.
  const std::string editor = state.window.textbox;
  for (int i = 0; i < 3; ++i) press(editor, "plus", CONTROL | SHIFT, false);
  press(editor, "minus", CONTROL, false);
  tcl({"event", "generate", editor, "<MouseWheel>", "-delta", 120, "-state", CONTROL});
  press(editor, "0", CONTROL, false);
  press(editor, "plus", CONTROL | SHIFT, false);
  EXPECT_FALSE(storage::holds_unsaved_work(state));
  advance(60000);  // past every save delay
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), note_bytes);
  EXPECT_EQ(tags_and_ranges(), tags);
  std::vector<std::string> files_after;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) files_after.push_back(entry.path());
  EXPECT_EQ(files_after, files_before) << "no earlier version or other file is written";
  EXPECT_EQ(stored_zoom(), 110);
}

TEST_F(ZoomTest, StepsAreStoredOnceTheyPauseOrWhenTheWindowCloses) {
  write_preferences(R"({"spelling": false})");
  start_on_note();
  for (int i = 0; i < 3; ++i) {
    press("plus", CONTROL | SHIFT);
    advance(app::ZOOM_STORE_DELAY_MS - 100);
  }
  EXPECT_EQ(stored_zoom(), nullptr) << "stored while the steps went on";
  advance(100);
  EXPECT_EQ(stored_zoom(), 130);
  press("minus", CONTROL);
  app::close_main_window(state);
  EXPECT_EQ(stored_zoom(), 120) << "a step not yet stored is stored as the window closes";
  EXPECT_EQ(nlohmann::json::parse(preferences_bytes()).value("spelling", true), false) << "other choices kept";
}

/// A stored zoom and the zoom start-up shows.
struct StoredCase {
  const char* what;
  const char* preferences;  // nullptr: no file
  int shown;
};

const StoredCase STORED_CASES[] = {
    {"none stored", nullptr, 100},
    {"a step", R"({"zoom_percent": 130})", 130},
    {"between steps", R"({"zoom_percent": 124})", 120},
    {"below the least", R"({"zoom_percent": 20})", 50},
    {"above the most", R"({"zoom_percent": 1000})", 300},
    {"not a number", R"({"zoom_percent": "big"})", 100},
};

struct StoredZoomTest : ZoomTest, ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredZoomTest, StartUpShowsTheStoredZoomWithoutWritingIt) {
  const StoredCase& c = GetParam();
  if (c.preferences != nullptr) write_preferences(c.preferences);
  const std::string bytes = preferences_bytes();
  start_on_note();
  const int tk_size = std::stoi(tcl({"font", "configure", "TkTextFont", "-size"}));
  EXPECT_EQ(state.zoom->percent(), c.shown);
  EXPECT_EQ(std::stoi(tcl({"font", "configure", app::EDITOR_TEXT_FONT, "-size"})),
            c.shown == 100 ? tk_size : app::zoomed_size(tk_size, c.shown));
  EXPECT_EQ(shown_size(tag_font("format_heading_1_0_1_5")), app::zoomed_size(25, c.shown));
  EXPECT_EQ(preferences_bytes(), bytes) << "start-up stores nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredZoomTest, ::testing::ValuesIn(STORED_CASES), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST_F(ZoomTest, MiniWindowsFollowTheZoom) {
  start_on_note();
  press("plus", CONTROL | SHIFT);
  mini::open_mini(state);
  ASSERT_TRUE(state.mini.textbox);
  const std::string mini = *state.mini.textbox;
  wait_mapped(mini);
  auto mini_font = [&] { return tcl({"font", "actual", tcl({mini, "cget", "-font"})}); };
  auto editor_font = [&] { return tcl({"font", "actual", tcl({state.window.textbox, "cget", "-font"})}); };
  EXPECT_EQ(mini_font(), editor_font()) << "a mini window opened while zoomed";
  // Its own keys zoom both.
  press(mini, "plus", CONTROL | SHIFT);
  EXPECT_EQ(state.zoom->percent(), 120);
  EXPECT_EQ(mini_font(), editor_font());
  EXPECT_EQ(tcl({mini, "get", "1.0", "end-1c"}), "");
  press(mini, "0", CONTROL);
  EXPECT_EQ(state.zoom->percent(), 100);
  EXPECT_EQ(mini_font(), tcl({"font", "actual", "TkTextFont"}));
}

TEST_F(ZoomTest, ListItemsHangUnderTheirTextAtEveryZoom) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  start_on_note(nlohmann::json{{"content", "\u2022 " + words + "\n"}, {"formatting", nlohmann::json::array()}}
                    .dump()
                    .c_str());
  run_after_first_paint();
  state.marks->note_loaded();
  state.marks->flush();
  auto hang = [&] {
    for (const std::string& tag : tk::call_list(interp, {state.window.textbox, "tag", "names", "1.0"}))
      if (tag.starts_with(app::LIST_HANG_TAG_PREFIX)) return tcl({state.window.textbox, "tag", "cget", tag, "-lmargin2"});
    return std::string("none");
  };
  const std::string font = tcl({state.window.textbox, "cget", "-font"});
  EXPECT_EQ(hang(), tcl({"font", "measure", font, "\u2022 "}));
  for (int i = 0; i < 5; ++i) press("plus", CONTROL | SHIFT);
  EXPECT_EQ(hang(), tcl({"font", "measure", font, "\u2022 "}));
  EXPECT_NE(hang(), "none");
}

}  // namespace
