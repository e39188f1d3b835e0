// Links in the main editor: marked exactly once typing pauses and after a load
// in slices, never saved, a hand over them, opened with Control+click or from
// the context menu through a stand-in opener on PATH (a real process that
// records what it was given), their address copied to the clipboard.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/data_files.h"
#include "core/opener.h"
#include "editing/line_marks.h"
#include "editing/links.h"
#include "gui_fixture.h"
#include "state/commands.h"
#include "state/display_tags.h"
#include "storage/note_store.h"
#include "tk/call.h"

namespace {

namespace fs = std::filesystem;

struct LinksTest : GuiTest {
  fs::path bin;     // the only folder on PATH, where the stand-in opener goes
  fs::path record;  // each address the stand-in was given, one a line
  std::optional<std::string> saved_path;

  void SetUp() override {
    GuiTest::SetUp();
    bin = fs::path(dir).parent_path() / "bin";
    record = fs::path(dir).parent_path() / "opened";
    fs::create_directories(bin);
    if (const char* path = std::getenv("PATH")) saved_path = path;
    setenv("PATH", bin.c_str(), 1);
  }

  void TearDown() override {
    // Openers still running are waited for, so that none outlives its test.
    if (state.links) pump_until([this] { return state.links->running() == 0; });
    // The copied address must not outlive the test: Tk keeps the clipboard for the display, past this
    // interpreter, and would hand it to a later test's paste from another program.
    tcl({"selection", "clear", "-selection", "CLIPBOARD"});
    GuiTest::TearDown();
    if (saved_path) {
      setenv("PATH", saved_path->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

  /// Puts a stand-in for the system's opener on PATH that appends its one argument to `record`.
  void install_opener() {
    const fs::path opener = bin / std::string(core::opener_program());
    std::ofstream out(opener);
    out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    out.close();
    fs::permissions(opener, fs::perms::owner_all);
  }

  /// Starts on fake time with the marks running and `text` typed into the empty note.
  void start_typed(const std::string& text) {
    use_fake_time();
    start();
    run_after_first_paint();
    settle();  // the empty note's marking after its load
    type("1.0", text);
  }

  void type(const std::string& at, const std::string& text) {
    tcl({state.window.textbox, "insert", at, text});
    drain();
  }

  /// Lets typing pause and every slice of marking run.
  void settle() {
    advance(editing::MARK_PAUSE_MS);
    for (int i = 0; i < 100000 && state.marks->busy(); ++i) advance(editing::MARK_SLICE_GAP_MS);
  }

  std::vector<std::string> link_ranges() {
    return tk::call_list(interp, {state.window.textbox, "tag", "ranges", app::LINK_TAG});
  }

  /// The addresses the stand-in opener recorded, once every opener started has ended and been reaped.
  std::string opened() {
    EXPECT_TRUE(pump_until([this] { return state.links->running() == 0; }));
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  /// Runs a menu entry's command words.
  void run(const std::vector<std::string>& words) {
    std::vector<tk::Arg> args;
    args.reserve(words.size());
    for (const std::string& word : words) args.emplace_back(word);
    tk::call_words(interp, args);
  }

  /// Sends a Control+click (or a pointer move with `motion`) to the middle of the character at `index`.
  void pointer_at(const std::string& index, const char* event) {
    wait_mapped(state.window.textbox);
    std::vector<std::string> box = tk::call_list(interp, {state.window.textbox, "bbox", index});
    ASSERT_EQ(box.size(), 4u) << index << " is not on show";
    int x = std::stoi(box[0]) + std::stoi(box[2]) / 2;
    int y = std::stoi(box[1]) + std::stoi(box[3]) / 2;
    int root_x = std::stoi(tcl({"winfo", "rootx", state.window.textbox}));
    int root_y = std::stoi(tcl({"winfo", "rooty", state.window.textbox}));
    tcl({"event", "generate", state.window.textbox, event, "-x", x, "-y", y, "-rootx", root_x + x, "-rooty",
         root_y + y});
    drain();
  }
};

/// A line typed into the note and the link mark's ranges once typing pauses.
struct MarkCase {
  const char* name;
  std::string text;
  std::vector<std::string> ranges;
};

TEST_F(LinksTest, TypingMarksEachLinkExactlyOnceTypingPauses) {
  const MarkCase cases[] = {
      {"trailing_full_stop_left_out", "see https://example.com.", {"1.4", "1.23"}},
      {"unbalanced_parenthesis_left_out_balanced_kept",
       "(www.example.org/a_(b)) and mailto:me@example.com!",
       {"1.1", "1.22", "1.28", "1.49"}},
      {"columns_count_a_character_beyond_the_bmp_as_two", "\U0001F600 www.a.org", {"1.3", "1.12"}},
      {"tcl_and_shell_syntax_ends_the_link", "[exec rm] https://x.org/$(touch y)", {"1.10", "1.24"}},
      {"bare_names_and_schemes_are_no_links", "example.com and http:// alone", {}},
      {"second_line", "first\nthen http://b.example/x?y=1, done", {"2.5", "2.27"}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    start_typed(c.text);
    advance(editing::MARK_PAUSE_MS - 1);
    EXPECT_TRUE(link_ranges().empty()) << "nothing is marked while typing goes on";
    settle();
    EXPECT_EQ(link_ranges(), c.ranges);
  }
}

TEST_F(LinksTest, EditingALinkMarksItAgain) {
  start_typed("go https://example.com/path now");
  settle();
  ASSERT_EQ(link_ranges(), (std::vector<std::string>{"1.3", "1.27"}));
  // A space typed into it cuts it; the part after the space is no link.
  type("1.22", " ");
  settle();
  EXPECT_EQ(link_ranges(), (std::vector<std::string>{"1.3", "1.22"}));
  // Deleting the scheme leaves no link.
  tcl({state.window.textbox, "delete", "1.3", "1.11"});
  drain();
  settle();
  EXPECT_TRUE(link_ranges().empty());
}

TEST_F(LinksTest, ALoadMarksItsLinksInSlices) {
  constexpr int LINES = 3000;
  std::string text;
  for (int i = 1; i <= LINES; ++i) text += "line " + std::to_string(i) + " https://example.com/" + std::to_string(i) + "\n";
  write_file(core::NOTE_FILE_NAME, nlohmann::json{{"content", text}, {"formatting", nlohmann::json::array()}}.dump());
  use_fake_time();
  start();
  run_after_first_paint();
  EXPECT_TRUE(link_ranges().empty()) << "the load itself marks nothing";
  advance(editing::MARK_SLICE_GAP_MS);
  const std::size_t after_one_slice = link_ranges().size() / 2;
  EXPECT_GT(after_one_slice, 0u);
  EXPECT_LT(after_one_slice, static_cast<std::size_t>(LINES)) << "one slice does not mark the whole note";
  settle();
  std::vector<std::string> ranges = link_ranges();
  ASSERT_EQ(ranges.size(), 2u * LINES);
  EXPECT_EQ(ranges[0], "1.7");
  EXPECT_EQ(ranges[1], "1.28");
  EXPECT_EQ(ranges.back(), std::to_string(LINES) + "." + std::to_string(10 + 20 + 4));
}

TEST_F(LinksTest, LinkMarksAreNeverSavedAsFormatting) {
  start_typed("see www.example.org and mailto:a@b.example");
  settle();
  ASSERT_FALSE(link_ranges().empty());
  storage::save_note(state);
  nlohmann::json note = nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  EXPECT_EQ(note.at("content"), "see www.example.org and mailto:a@b.example\n");
  EXPECT_EQ(note.at("formatting"), nlohmann::json::array());
}

TEST_F(LinksTest, ControlClickOpensTheLinkAndElsewherePlacesTheCursor) {
  install_opener();
  start_typed("go to www.example.org now");
  settle();
  tcl({state.window.textbox, "mark", "set", "insert", "1.0"});
  take_lines();
  pointer_at("1.10", "<Control-Button-1>");
  EXPECT_EQ(opened(), "https://www.example.org\n");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "1.0") << "a click on a link opens it only";
  EXPECT_TRUE(take_lines().empty()) << "opening prints nothing";

  pointer_at("1.2", "<Control-Button-1>");
  EXPECT_EQ(tcl({state.window.textbox, "index", "insert"}), "1.2");
  EXPECT_EQ(opened(), "https://www.example.org\n") << "off a link nothing opens";
  EXPECT_EQ(editor_text(), "go to www.example.org now\n");
}

TEST_F(LinksTest, ThePointerIsAHandOverALink) {
  start_typed("go to www.example.org now");
  settle();
  const std::string usual = tcl({state.window.textbox, "cget", "-cursor"});
  EXPECT_NE(usual, "hand2");
  pointer_at("1.10", "<Motion>");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-cursor"}), "hand2");
  pointer_at("1.23", "<Motion>");
  EXPECT_EQ(tcl({state.window.textbox, "cget", "-cursor"}), usual);
}

TEST_F(LinksTest, TheContextMenuOverALinkOpensItAndCopiesItsAddress) {
  install_opener();
  start_typed("www.example.org and mailto:me@example.com");
  settle();
  struct Case {
    const char* index;
    std::string address;
  };
  const Case cases[] = {{"1.3", "https://www.example.org"}, {"1.30", "mailto:me@example.com"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::vector<app::MenuEntry> entries = state.menu_extras.entries(app::MenuPlace::top, c.index);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, "Open Link");
    EXPECT_EQ(entries[0].command, (std::vector<std::string>{app::OPEN_LINK_COMMAND, c.index}));
    EXPECT_EQ(entries[1].label, "Copy Link Address");
    EXPECT_EQ(entries[1].command, (std::vector<std::string>{app::COPY_LINK_ADDRESS_COMMAND, c.index}));

    tcl({"clipboard", "clear"});
    run(entries[1].command);
    EXPECT_EQ(tcl({"clipboard", "get"}), c.address);
    std::filesystem::remove(record);
    run(entries[0].command);
    EXPECT_EQ(opened(), c.address + "\n");
  }
  EXPECT_TRUE(state.menu_extras.entries(app::MenuPlace::top, "1.16").empty()) << "off a link it adds nothing";
}

TEST_F(LinksTest, ALinkThatCannotBeOpenedIsPrintedWithTheReason) {
  struct Case {
    const char* name;
    bool opener;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"no_opener_on_path", false, "www.example.org",
       "Error opening link: " + std::string(core::opener_program()) + ": No such file or directory"},
      {"no_host", true, "http:///etc/passwd",
       "Error opening link: not a web or mail address that may be opened: http:///etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.opener) install_opener();
    start_typed(c.text);
    settle();
    ASSERT_FALSE(link_ranges().empty());
    take_lines();
    tcl({app::OPEN_LINK_COMMAND, "1.2"});
    EXPECT_EQ(take_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(opened(), "");
  }
}

}  // namespace
