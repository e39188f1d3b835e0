// The note survives full disks, read-only directories and files in the way;
// nothing a file holds is ever run; huge and odd notes load or fail with their
// line and leave an editor that still types and saves.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/views.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "robustness/private_mounts.h"
#include "core/note_file.h"
#include "storage/note_store.h"
#include "storage/notes_list.h"
#include "core/settings_file.h"
#include "tk/callback.h"

namespace {

namespace fs = std::filesystem;

const std::string SAVED = "Notes with formatting saved to: ";
const std::string LOADED = "Note loaded with formatting from: ";
const std::string SAVE_ERROR = "Error saving note: ";
const std::string LOAD_ERROR = "Error loading note: ";
const std::string DECODE_ERROR = "Error decoding JSON file. The file might be corrupted.";

/// Returns the note file bytes of an unformatted note.
std::string note_bytes(const std::string& content) { return core::write_note_json({content, {}}); }

/// Shared by the suites below: typing, saving, reading back, and mounts undone at the end.
struct RobustnessTest : GuiTest {
  std::vector<std::string> mounts;  // undone in reverse order
  bool made_read_only = false;      // the data directory's mode was taken away

  // Saves and start-up's raise run on the fake clock.
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }

  void TearDown() override {
    drain();  // work left for idle time, while the state exists (the base cancels start-up's raise timer)
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) robustness::unmount(*it);
    if (made_read_only) chmod(dir.c_str(), 0755);
    GuiTest::TearDown();
  }

  /// Adds text at the end of the editor and releases a key, as typing does.
  void type(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "a"});
  }

  /// Types, moves the fake clock past the save's delay (the save runs then, whatever the note's size),
  /// and returns the console lines.
  std::vector<std::string> type_and_wait(const std::string& text) {
    type(text);
    advance(450);
    return take_lines();
  }

  /// Adds text at the end of the editor and saves at once; returns the console lines.
  std::vector<std::string> type_and_save(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    storage::save_note(state);
    return take_lines();
  }

  /// Returns the names in the data directory, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  /// Returns what a save of the editor as it is now must write (no formatting).
  std::string expected_file() { return note_bytes(editor_text()); }

  /// Clicks the theme button of the given position in the theme table.
  void choose_theme(size_t index) { tcl({state.window.theme_button_widgets.at(index), "invoke"}); }
};

// ---------------------------------------------------------------- faults

using FaultTest = RobustnessTest;

TEST_F(FaultTest, AFullDiskKeepsThePreviousFilesAndTheNextSaveWritesEverything) {
  if (std::string why = robustness::mount_tmpfs(dir, "1m"); !why.empty())
    GTEST_SKIP() << "needs a 1 MiB tmpfs to fill: " << why;
  mounts.push_back(dir);
  const std::string before = note_bytes("before");
  write_file(core::NOTE_FILE_NAME, before);
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{LOADED + path(core::NOTE_FILE_NAME)});
  const std::string settings = read_file(core::SETTINGS_FILE_NAME);
  const std::string no_space = "No space left on device: '";

  // A note larger than the whole file system: the write fails part-way.
  std::string big;
  while (big.size() < 1536 * 1024) big += "a line of a note that no longer fits on the disk\n";
  tcl({state.window.textbox, "insert", "end -1c", big});
  EXPECT_EQ(type_and_wait("!"), std::vector<std::string>{SAVE_ERROR + no_space + path(core::NOTE_FILE_NAME) + "'"});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), before);
  EXPECT_EQ(files(),
            (std::vector<std::string>{core::HISTORY_DIR_NAME, core::NOTE_FILE_NAME, core::SETTINGS_FILE_NAME}));

  // A disk with no byte left: even the settings file's one line fails.
  {
    std::ofstream filler(path("filler"), std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  EXPECT_EQ(type_and_wait("?"), std::vector<std::string>{SAVE_ERROR + no_space + path(core::NOTE_FILE_NAME) + "'"});
  choose_theme(1);
  EXPECT_EQ(take_lines(),
            std::vector<std::string>{"Error saving theme: " + no_space + path(core::SETTINGS_FILE_NAME) + "'"});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), before);
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), settings);
  EXPECT_EQ(files(), (std::vector<std::string>{"filler", core::HISTORY_DIR_NAME, core::NOTE_FILE_NAME,
                                               core::SETTINGS_FILE_NAME}));

  // Room again: the next save writes all that was typed meanwhile.
  fs::remove(path("filler"));
  ASSERT_EQ(robustness::remount_tmpfs(dir, "16m", false), "");
  EXPECT_EQ(type_and_wait("."), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(editor_text(), "before" + big + "!?.\n");
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), expected_file());
  choose_theme(1);
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), core::write_settings_json("dark"));
}

TEST_F(FaultTest, AReadOnlyDataDirectoryKeepsEveryFileAndTheNextSaveWritesEverything) {
  const std::string before = note_bytes("before");
  const std::string settings = core::write_settings_json("green");
  std::string reason;
  if (geteuid() == 0) {
    // Permission bits do not stop root: a read-only file system does.
    if (std::string why = robustness::mount_tmpfs(dir, "8m"); !why.empty())
      GTEST_SKIP() << "root ignores permission bits and a read-only tmpfs cannot be mounted: " << why;
    mounts.push_back(dir);
    write_file(core::NOTE_FILE_NAME, before);
    write_file(core::SETTINGS_FILE_NAME, settings);
    ASSERT_EQ(robustness::remount_tmpfs(dir, "8m", true), "");
    reason = std::strerror(EROFS);
  } else {
    write_file(core::NOTE_FILE_NAME, before);
    write_file(core::SETTINGS_FILE_NAME, settings);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    made_read_only = true;
    reason = std::strerror(EACCES);
  }
  start();
  // The restore cannot rewrite the settings file; the note still loads and the colours are on.
  EXPECT_EQ(take_lines(),
            (std::vector<std::string>{"Error saving theme: " + reason + ": '" + path(core::SETTINGS_FILE_NAME) + "'",
                                      LOADED + path(core::NOTE_FILE_NAME)}));
  EXPECT_EQ(type_and_wait("x"),
            std::vector<std::string>{SAVE_ERROR + reason + ": '" + path(core::NOTE_FILE_NAME) + "'"});
  EXPECT_EQ(type_and_wait("y"),
            std::vector<std::string>{SAVE_ERROR + reason + ": '" + path(core::NOTE_FILE_NAME) + "'"});
  choose_theme(0);
  EXPECT_EQ(take_lines(),
            std::vector<std::string>{"Error saving theme: " + reason + ": '" + path(core::SETTINGS_FILE_NAME) + "'"});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), before);
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), settings);
  EXPECT_EQ(files(), (std::vector<std::string>{core::NOTE_FILE_NAME, core::SETTINGS_FILE_NAME}));

  if (made_read_only)
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  else
    ASSERT_EQ(robustness::remount_tmpfs(dir, "8m", false), "");
  EXPECT_EQ(type_and_wait("z"), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(editor_text(), "beforexyz\n");
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), expected_file());
}

TEST_F(FaultTest, ANoteFileThatIsADirectoryIsLeftAloneUntilItGoes) {
  fs::create_directory(path(core::NOTE_FILE_NAME));
  write_file("notes.json/inside.txt", "not ours");
  start();
  take_lines();
  tcl({state.window.textbox, "insert", "1.0", "typed while blocked"});
  const std::string blocked = SAVE_ERROR + std::strerror(EISDIR) + ": '" + path(core::NOTE_FILE_NAME) + "'";
  for (const char* key : {"1", "2", "3"}) EXPECT_EQ(type_and_wait(key), std::vector<std::string>{blocked}) << key;
  EXPECT_TRUE(fs::is_directory(path(core::NOTE_FILE_NAME)));
  EXPECT_EQ(read_file("notes.json/inside.txt"), "not ours");
  EXPECT_EQ(files(), (std::vector<std::string>{core::NOTE_FILE_NAME, core::SETTINGS_FILE_NAME}));

  fs::remove_all(path(core::NOTE_FILE_NAME));
  EXPECT_EQ(type_and_wait("4"), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), note_bytes("typed while blocked1234\n"));
}

// ---------------------------------------------------------------- hostile input

/// Counts every run of a command named in hostile data, and of exec, open and source.
struct HostileInputTest : RobustnessTest {
  int canary_calls = 0;
  std::vector<std::string> canary_words;  // what the canary was called with
  fs::path before_cwd = fs::current_path();

  void SetUp() override {
    RobustnessTest::SetUp();
    tk::create_command(interp, "pw_canary", [this](const std::vector<std::string>& args) {
      ++canary_calls;
      for (const std::string& word : args) canary_words.push_back(word);
    });
    for (const char* command : {"exec", "open", "source"})
      tcl({"trace", "add", "execution", command, "enter", "pw_canary"});
    // A substituted $pw_var would read the variable.
    tcl({"set", "pw_var", "1"});
    tcl({"trace", "add", "variable", "pw_var", "read", "pw_canary"});
    // A command in a file name would leave its canary in the working directory.
    fs::current_path(fs::path(dir).parent_path());
  }

  void TearDown() override {
    fs::current_path(before_cwd);
    RobustnessTest::TearDown();
  }

  /// Checks that nothing ran and no canary file appeared anywhere near.
  void expect_nothing_ran() {
    EXPECT_EQ(canary_calls, 0) << ::testing::PrintToString(canary_words);
    fs::path parent = fs::path(dir).parent_path();
    for (const fs::path& place : {fs::path(dir), parent, before_cwd})
      for (const char* name : {"canary", "pw_canary"}) EXPECT_FALSE(fs::exists(place / name)) << place / name;
  }

  /// Returns the list's button that shows `label`, or "".
  std::string list_button(const std::string& label) {
    for (const std::vector<std::string>& row : state.notes_search->rows_made())
      if (tcl({row.front(), "cget", "-text"}) == label) return row.front();
    return "";
  }
};

/// Text that would run something if it were ever evaluated as a script.
const std::vector<std::string> HOSTILE_TEXTS = {
    "[pw_canary]",
    "$pw_var",
    "${pw_var}",
    "[exec touch canary]",
    "[open canary w]",
    "{*}[pw_canary]",
    "}{ [pw_canary] {",
    "\\",
    "\\[pw_canary\\]",
    "\"[pw_canary]\"",
    "; pw_canary",
    "a b\n[pw_canary]\n",
    "",
};

TEST_F(HostileInputTest, ContentTypesThemeAndFileNamesAreOnlyData) {
  // The note: hostile content and one entry per hostile type, each over 1.0-1.3.
  std::string content;  // no final newline, so the editor shows it followed by its own
  for (const std::string& text : HOSTILE_TEXTS) content += text + "|";
  core::NoteData note{content, {}};
  for (const std::string& text : HOSTILE_TEXTS) note.formatting.push_back({text, {{"1.0", "1.3"}}});
  note.formatting.push_back({"bold_[pw_canary]", {{"1.0", "1.3"}}});  // begins with a kind's prefix
  write_file(core::NOTE_FILE_NAME, core::write_note_json(note));
  write_file(core::SETTINGS_FILE_NAME, core::write_settings_json("[pw_canary] $pw_var {*}[exec touch canary]"));

  // Files the list shows and loads: each holds its own name as text, or bytes that are no JSON.
  struct ListedFile {
    std::string name;
    std::string label;
    bool json;
  };
  const std::vector<ListedFile> listed = {
      {"[pw_canary].json", "[pw_canary]", true},
      {"[exec touch canary].json", "[exec touch canary]", true},
      {"$pw_var.json", "$pw_var", true},
      {"{*}[pw_canary].json", "{*}[pw_canary]", true},
      {"-command pw_canary.json", "-command pw_canary", true},
      {"line\n[pw_canary]\nbreak.json", "line\n[pw_canary]\nbreak", true},
      {"}{.json", "}{", true},
      {".json", "", true},
      {"[pw_canary] broken.json", "[pw_canary] broken", false},
  };
  for (const ListedFile& file : listed)
    write_file(file.name, file.json ? note_bytes(file.name) : "{\"content\": [pw_canary]}");

  start();
  // The theme name is unknown: the default theme, silently, stored over the hostile name.
  EXPECT_EQ(take_lines(), std::vector<std::string>{LOADED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), core::write_settings_json("Pennywren"));
  EXPECT_EQ(editor_text(), content + "\n");
  for (const core::FormatEntry& entry : note.formatting)
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", core::format_tag_name(entry.type, "1.0", "1.3")}), "1.0 1.3")
        << entry.type;

  // A save keeps only the tag named with a kind's prefix.
  storage::save_note(state);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), core::write_note_json({content + "\n", {{"bold", {{"1.0", "1.3"}}}}}));

  for (const ListedFile& file : listed) {
    SCOPED_TRACE(file.name);
    app::set_current_view(state, "notes_list");
    take_lines();
    std::string button = list_button(file.label);
    ASSERT_NE(button, "");
    tcl({button, "invoke"});
    std::string outcome = file.json ? LOADED + path(file.name) : DECODE_ERROR;
    EXPECT_EQ(take_lines(), (std::vector<std::string>{outcome, "Current view set to: textbox"}));
    if (file.json) {
      EXPECT_EQ(editor_text(), file.name + "\n");
    }
  }
  expect_nothing_ran();
}

TEST_F(HostileInputTest, PositionsReachTheEditorAsIndexesAndNothingElse) {
  enum class Outcome { loads, fails };
  struct Case {
    std::string position;
    Outcome outcome;
  };
  // Tk reads a position as a text index, modifiers and all; anything else is its error.
  const Case cases[] = {
      {"[pw_canary]", Outcome::fails},
      {"$pw_var", Outcome::fails},
      {"{1.0}", Outcome::fails},
      {"1.0 [pw_canary]", Outcome::fails},
      {"1.0;pw_canary", Outcome::fails},
      {"\\", Outcome::fails},
      {"", Outcome::fails},
      {"sel.first", Outcome::fails},
      {"pw_canary.first", Outcome::fails},
      {"end", Outcome::loads},
      {"insert", Outcome::loads},
      {"end-1c", Outcome::loads},
      {"1.0 lineend", Outcome::loads},
      {"1.0 + 2 chars", Outcome::loads},
      {"@0,0", Outcome::loads},
      {"99999999999999999999.0", Outcome::loads},
      {"-5.-5", Outcome::loads},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    write_file("other.json", core::write_note_json({"abcdef", {{"bold", {{"1.0", "1.2"}, {c.position, "1.4"}}}}}));
    take_lines();
    storage::load_note(state, path("other.json"));
    std::vector<std::string> printed = take_lines();
    ASSERT_EQ(printed.size(), 1u);
    if (c.outcome == Outcome::loads)
      EXPECT_EQ(printed[0], LOADED + path("other.json"));
    else
      EXPECT_EQ(printed[0].rfind(LOAD_ERROR, 0), 0u) << printed[0];
    // The range before the faulty one is in place either way, and the editor still saves.
    EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_2"}), "1.0 1.2");
    EXPECT_EQ(type_and_save("!"), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
  }
  expect_nothing_ran();
}

// ---------------------------------------------------------------- huge and odd notes

using HugeNoteTest = RobustnessTest;

TEST_F(HugeNoteTest, HugeNotesLoadAndTheEditorStillTypesAndSaves) {
  struct Case {
    const char* what;
    core::NoteData note;
  };
  // Contents end without a newline: the editor shows each followed by its own.
  std::string wide_text = "10 MiB in two- to four-byte characters, every one of them escaped";
  while (wide_text.size() < (10u << 20)) wide_text += "\ncaf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x90\xA6 na\xC3\xAFve";
  // 100,000 ranges, four on each of 25,000 lines. (Tk keeps a line's tag toggles in a list, so
  // as many on one single line would take it minutes; that is the toolkit's limit, not tested here.)
  core::NoteData many_ranges{"", {}};
  for (int line = 1; line <= 25000; ++line) many_ranges.content += line == 1 ? "xxxxxxxx" : "\nxxxxxxxx";
  for (int kind = 0; kind < 4; ++kind) {
    core::FormatEntry entry{kind % 2 == 0 ? "bold" : "underline", {}};
    for (int line = 1; line <= 25000; ++line) {
      std::string at = std::to_string(line) + ".";
      entry.ranges.push_back({at + std::to_string(2 * kind), at + std::to_string(2 * kind + 1)});
    }
    many_ranges.formatting.push_back(std::move(entry));
  }
  const std::vector<Case> cases = {
      {"10 MiB of escaped text", {wide_text, {{"italic", {{"2.0", "2.4"}, {"99999.0", "99999.3"}}}}}},
      {"100,000 format ranges", many_ranges},
      {"one line of 1 MiB", {std::string(1 << 20, 'w'), {{"heading", {{"1.0", "1.1048576"}}}}}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(core::NOTE_FILE_NAME, core::write_note_json(c.note));
    take_lines();
    storage::load_note(state);
    EXPECT_EQ(take_lines(), std::vector<std::string>{LOADED + path(core::NOTE_FILE_NAME)});
    EXPECT_EQ(editor_text().size(), c.note.content.size() + 1);
    // Typing at the end still works and is saved with everything else.
    EXPECT_EQ(type_and_wait("more"), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
    core::NotePlan saved = core::read_note_json(read_file(core::NOTE_FILE_NAME));
    ASSERT_EQ(saved.status, core::NoteReadStatus::ok) << saved.error;
    EXPECT_EQ(saved.content, c.note.content + "more\n");
    size_t ranges = 0;
    for (const core::FormatEntry& entry : c.note.formatting) ranges += entry.ranges.size();
    EXPECT_EQ(saved.ranges.size(), ranges);
  }
}

TEST_F(HugeNoteTest, OddValuesLoadOrFailWithTheirLineAndTheEditorStaysUsable) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    const char* what;
    std::string bytes;
    std::string line;    // exact, or its start when it ends in ": "
    std::string editor;  // the editor's text afterwards
  };
  const Case cases[] = {
      {"deep nesting in an ignored member", R"({"content": "kept", "junk": )" + deep + "}", LOADED, "kept\n"},
      {"deep nesting in an entry's ignored member",
       R"({"content": "kept", "formatting": [{"x": )" + deep + R"(, "type": "bold", "ranges": [["1.0", "1.2"]]}]})",
       LOADED, "kept\n"},
      {"a number as content", R"({"content": 42})", LOAD_ERROR, "\n"},
      {"null as content", R"({"content": null, "formatting": []})", LOAD_ERROR, "\n"},
      {"null as formatting", R"({"content": "abc", "formatting": null})", LOAD_ERROR, "abc\n"},
      {"null as an entry", R"({"content": "abc", "formatting": [null]})", LOAD_ERROR, "abc\n"},
      {"a number as type", R"({"content": "abc", "formatting": [{"type": 7, "ranges": [["1.0", "1.1"]]}]})",
       LOADED, "abc\n"},
      {"null as type", R"({"content": "abc", "formatting": [{"type": null, "ranges": [["1.0", "1.1"]]}]})",
       LOADED, "abc\n"},
      {"null as ranges", R"({"content": "abc", "formatting": [{"type": "bold", "ranges": null}]})", LOAD_ERROR,
       "abc\n"},
      {"null as a position", R"({"content": "abc", "formatting": [{"type": "bold", "ranges": [[null, "1.1"]]}]})",
       LOAD_ERROR, "abc\n"},
      {"numbers as positions", R"({"content": "abc", "formatting": [{"type": "bold", "ranges": [[1.0, 1.1]]}]})",
       LOAD_ERROR, "abc\n"},
      {"null at the top", "null", LOAD_ERROR, "\n"},
      {"a number at the top", "5", LOAD_ERROR, "\n"},
      {"a number no double holds", "1e999", DECODE_ERROR, "kept\n"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("odd.json", c.bytes);
    tcl({state.window.textbox, "delete", "1.0", "end"});
    tcl({state.window.textbox, "insert", "1.0", "kept"});
    take_lines();
    storage::load_note(state, path("odd.json"));
    std::vector<std::string> printed = take_lines();
    ASSERT_EQ(printed.size(), 1u);
    if (c.line.ends_with(": "))
      EXPECT_EQ(printed[0].rfind(c.line, 0), 0u) << printed[0];
    else
      EXPECT_EQ(printed[0], c.line == LOADED ? LOADED + path("odd.json") : c.line);
    EXPECT_EQ(editor_text(), c.editor);
    EXPECT_EQ(type_and_save("+"), std::vector<std::string>{SAVED + path(core::NOTE_FILE_NAME)});
    EXPECT_EQ(core::read_note_json(read_file(core::NOTE_FILE_NAME)).content,
              c.editor.substr(0, c.editor.size() - 1) + "+\n");
  }
}

}  // namespace
