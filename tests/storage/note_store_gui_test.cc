// Saving and loading the note through the real editor.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "core/console.h"
#include "app/startup.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "core/failing_disk.h"
#include "storage/note_store.h"

namespace {

namespace fs = std::filesystem;

// The console line of a successful save is this prefix followed by the full path; tests compare
// the whole line, so a change of wording in the program must be repeated here.
const std::string SAVED_PREFIX = "Notes with formatting saved to: ";
const std::string DECODE_ERROR = "Error decoding JSON file. The file might be corrupted.";

// Runs the real editor on a fake clock, so a delayed save falls due when a test calls advance(),
// not while the test is running. The clock is switched to fake after the base SetUp().
struct NoteStoreTest : GuiTest {
  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
  }
  // Sends just the release. Tk's text widget inserts characters on the key press, so the "a" does
  // not end up in the text.
  void release_key() { tcl({"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "a"}); }
  // Appends text as a user at the end of the note would. "end -1c" is the place before the closing
  // newline that Tk keeps, so " more" typed after "before" gives "before more" on the same line.
  // The insertion bypasses the keyboard, hence the key release after it.
  void type(const std::string& text) {
    tcl({state.window.textbox, "insert", "end -1c", text});
    release_key();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    // A directory iterator gives names in no specified order; sorting makes the result comparable
    // with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(NoteStoreTest, FirstRunStartsEmptySilentlyAndSavesAfterTheFirstKeyRelease) {
  start();
  // Tk's text widget keeps a newline of its own at the end, so an empty editor reads as one
  // newline, not as an empty string.
  EXPECT_EQ(editor_text(), "\n");
  EXPECT_TRUE(take_lines().empty());
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
  type("Hello");
  // Checks both sides of the 300 ms delay: nothing at 299 ms, the save at exactly 300 ms.
  advance(299);
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
  EXPECT_TRUE(take_lines().empty());
  advance(1);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED_PREFIX + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), "{\n  \"content\": \"Hello\\n\",\n  \"formatting\": []\n}");
}

TEST_F(NoteStoreTest, TenKeyReleasesGiveOneSaveThreeHundredMillisecondsAfterTheLast) {
  start();
  // The text is in before the releases; only the releases may arm the save.
  tcl({state.window.textbox, "insert", "1.0", "released"});
  // An insertion arms a save by itself, as the test of changes every 100 ms below relies on. That
  // save is dropped here so that the timing measured comes from the key releases alone.
  forget_pending_save();
  for (int i = 0; i < 10; ++i) {
    release_key();
    drain();
    // Leaves before the clock moves, so the 299 + 1 ms below count from the last release. The
    // releases come at 0, 100, ... 900 ms and the save at 1200 ms, well before the two-second
    // ceiling could force one.
    if (i == 9) break;
    advance(100);
    ASSERT_TRUE(take_lines().empty()) << "after release " << i + 1;
  }
  advance(299);
  EXPECT_TRUE(take_lines().empty());
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
  advance(1);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED_PREFIX + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), "{\n  \"content\": \"released\\n\",\n  \"formatting\": []\n}");
  // A save left over from one of the earlier releases would show up in this time.
  advance(5000);
  EXPECT_TRUE(take_lines().empty());
}

// A pause of 300 ms saves; changes that keep coming are saved no later than
// 2 s after the oldest unsaved one.
TEST_F(NoteStoreTest, ChangesEveryHundredMillisecondsAreSavedAtLeastEveryTwoSeconds) {
  // Save times follow from two limits: 300 ms after the latest change, or 2000 ms after the oldest
  // unsaved one, whichever comes first. With 50 changes, the first save is at 2000; the change at
  // 2000 starts a new period that ends at 4000; the last change, at 4900, is saved at 5200. With
  // 16, the last change is at 1500, giving 1800. With 18, it is at 1700, so both limits meet at
  // 2000 and one save must result. With 21, the change at 2000 comes just after the save and needs
  // its own at 2300.
  struct Case {
    const char* name;
    int changes;                    // one every 100 ms, the first at 0
    std::vector<std::int64_t> saves;  // when each save happens, from the first change
  } cases[] = {
      {"steady typing for five seconds", 50, {2000, 4000, 5200}},
      {"a burst of one and a half seconds", 16, {1800}},
      {"a burst whose pause ends at the ceiling", 18, {2000}},
      {"a change just after the ceiling's save", 21, {2000, 2300}},
  };
  start();
  std::int64_t first = 0;
  std::vector<std::int64_t> saves;
  // Replaces the sink to note the fake time at which each line is printed; any line other than the
  // save message fails the test. The lambda holds references to the locals above, so it must be
  // replaced before this test returns.
  core::set_sink([&](std::string_view line) {
    EXPECT_EQ(line, SAVED_PREFIX + path(core::NOTE_FILE_NAME));
    saves.push_back(fake_timers.now_ms() - first);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying the editor is a change too. Its pending save is dropped so that the oldest unsaved
    // change of the case is its first "x", at time 0.
    tcl({state.window.textbox, "delete", "1.0", "end"});
    forget_pending_save();
    saves.clear();
    // The fake clock runs on from case to case, so save times are taken relative to this moment.
    first = fake_timers.now_ms();
    for (int i = 0; i < c.changes; ++i) {
      tcl({state.window.textbox, "insert", "end", "x"});
      advance(100);
    }
    // Long enough for the last pending save, and for a surplus one to be noticed.
    advance(5000);
    EXPECT_EQ(saves, c.saves);
    EXPECT_EQ(read_file(core::NOTE_FILE_NAME),
              "{\n  \"content\": \"" + std::string(c.changes, 'x') + "\\n\",\n  \"formatting\": []\n}");
  }
  // Collects console lines in the fixture's own list again, and drops the lambda that refers to
  // this test's locals.
  core::set_sink([this](std::string_view line) { lines.emplace_back(line); });
}

TEST_F(NoteStoreTest, ALoadFollowedByASaveGivesBackTheSameFile) {
  // The file is compared byte for byte after the save, so its indentation, key order and entry
  // order must be those the program writes. The final newline of the content becomes the editor's
  // closing newline instead of adding an empty line, otherwise every load and save would lengthen
  // the note.
  const std::string file =
      "{\n  \"content\": \"Hi there\\nsecond line\\n\",\n  \"formatting\": [\n    {\n      \"type\": \"bold\",\n"
      "      \"ranges\": [\n        [\n          \"1.0\",\n          \"1.2\"\n        ]\n      ]\n    },\n"
      "    {\n      \"type\": \"heading2\",\n      \"ranges\": [\n        [\n          \"2.0\",\n"
      "          \"2.6\"\n        ]\n      ]\n    }\n  ]\n}";
  write_file(core::NOTE_FILE_NAME, file);
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Note loaded with formatting from: " + path(core::NOTE_FILE_NAME)});
  EXPECT_EQ(editor_text(), "Hi there\nsecond line\n");
  // A loaded range gets a tag named after its type, start and end, with the dots turned into
  // underscores: bold from 1.0 to 1.2 becomes format_bold_1_0_1_2.
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_bold_1_0_1_2", "-font"}), "FONT_BOLD");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_heading2_2_0_2_6", "-font"}), "FONT_HEADING2");
  storage::save_note(state);
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), file);
}

TEST_F(NoteStoreTest, LoadTimeStylesFollowTheKind) {
  // The ranges are one character wide and adjoin without overlapping, so each position tells which
  // entry it came from.
  write_file(core::NOTE_FILE_NAME, R"({"content": "abcdefgh\n", "formatting": [
      {"type": "italic", "ranges": [["1.0", "1.1"]]}, {"type": "underline", "ranges": [["1.1", "1.2"]]},
      {"type": "overstrike", "ranges": [["1.2", "1.3"]]}, {"type": "heading", "ranges": [["1.3", "1.4"]]},
      {"type": "heading3", "ranges": [["1.4", "1.5"]]}, {"type": "bold_x", "ranges": [["1.5", "1.6"]]},
      {"ranges": [["1.6", "1.7"]]}]})");
  start();
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_italic_1_0_1_1", "-font"}), "FONT_ITALIC");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_underline_1_1_1_2", "-underline"}), "1");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_overstrike_1_2_1_3", "-overstrike"}), "1");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_heading_1_3_1_4", "-font"}), "FONT_HEADING");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_heading3_1_4_1_5", "-font"}), "FONT_HEADING3");
  EXPECT_EQ(tcl({"font", "actual", "FONT_HEADING3", "-size"}), "17");
  // An unknown type gets a bare tag; one named with a kind's prefix is saved as that kind.
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_bold_x_1_5_1_6", "-font"}), "");
  // An entry without a type is still tagged, under the name "untyped".
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_untyped_1_6_1_7"}), "1.6 1.7");
  storage::save_note(state);
  std::string saved = read_file(core::NOTE_FILE_NAME);
  // The range of bold_x starts at 1.5, which no other entry does, so finding it under "bold" shows
  // that the prefix decided the saved kind.
  EXPECT_NE(saved.find("\"type\": \"bold\",\n      \"ranges\": [\n        [\n          \"1.5\""), std::string::npos);
  EXPECT_EQ(saved.find("untyped"), std::string::npos);
  // 1.7 is the end of the untyped range alone; its absence shows that the range was left out, not
  // saved under another type.
  EXPECT_EQ(saved.find("\"1.7\""), std::string::npos);
}

TEST_F(NoteStoreTest, EveryCharacterSurvivesSaveAndLoad) {
  std::string text = "emoji \xF0\x9F\x98\x80 nul ";
  // Added separately, because a string built from a literal would end at the zero byte.
  text.push_back('\0');
  for (int c = 1; c < 0x20; ++c) text.push_back(static_cast<char>(c));
  // Holds a command, a variable, an unclosed brace, a backslash and quotes: evaluated as a script
  // instead of passed as one word, this text would change, fail or create the canary file.
  text += "\x7f caf\xC3\xA9 [exec touch canary] $HOME {brace \\ \"quote\"";
  start();
  tcl({state.window.textbox, "insert", "1.0", text});
  storage::save_note(state);
  std::string saved = read_file(core::NOTE_FILE_NAME);
  // The saved file is plain printable ASCII and newlines; control characters, 0x7f and everything
  // beyond ASCII must be escaped.
  for (unsigned char c : saved) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
  // U+1F600 lies above 0xFFFF, so JSON needs a surrogate pair. 0x1F600 - 0x10000 = 0xF600; its
  // upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
  EXPECT_NE(saved.find("\\ud83d\\ude00"), std::string::npos);
  EXPECT_NE(saved.find("\\u0000"), std::string::npos);

  // Empties the editor first, so the text checked below can come from nowhere but the file.
  tcl({state.window.textbox, "delete", "1.0", "end"});
  storage::load_note(state);
  std::string expected = text;
  // Tk keeps a lone carriage return as it is; the editor's own newline ends the text.
  EXPECT_EQ(editor_text(), expected + "\n");
  storage::save_note(state);
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME), saved);
  EXPECT_FALSE(exists("canary"));
}

TEST_F(NoteStoreTest, TheLegacyPlainTextNoteIsTakenOverUntilANoteFileExists) {
  // Uses all three line endings: CR LF, a lone CR and LF each become one newline. The last newline
  // of plain text is kept in addition to the editor's closing one, so the text ends in two, unlike
  // a loaded JSON note.
  write_file("notes.txt", "old line one\r\nold line two\rthree\n");
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Migrated from old note format: " + path("notes.txt")});
  EXPECT_EQ(editor_text(), "old line one\nold line two\nthree\n\n");
  // Taking over the old note writes nothing; the JSON file appears with the first save, and the
  // old file stays beside it.
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
  type("!");
  advance(300);
  EXPECT_TRUE(exists(core::NOTE_FILE_NAME));
  EXPECT_TRUE(exists("notes.txt"));
}

TEST_F(NoteStoreTest, BadNoteFilesPrintTheirLineAndRunNothing) {
  const std::string other = path("other.json");
  const std::string load_error = "Error loading note: ";
  // The expected editor text shows how far each load got. A file that cannot be decoded leaves
  // "kept" in place; one that decodes replaces the text, even if its formatting then proves
  // faulty, and a top-level array leaves the editor empty. Offset 13 in the UTF-8 case counts
  // bytes from 0: the opening quote of the value is byte 12.
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;         // the whole console line
    std::string editor_text;  // what the editor holds afterwards
  } cases[] = {
      {"empty", "", DECODE_ERROR, "kept\n"},
      {"byte-order mark", "\xEF\xBB\xBF{\"content\": \"x\"}", DECODE_ERROR, "kept\n"},
      {"not JSON", "{\"content\": [exec touch canary]}", DECODE_ERROR, "kept\n"},
      {"invalid UTF-8", "{\"content\": \"\xff\"}", load_error + "invalid UTF-8 byte 0xff at offset 13: '" + other + "'", "kept\n"},
      {"top-level array", "[1, 2]", load_error + "the note file does not hold a JSON object", "\n"},
      {"formatting not an array", R"({"content": "abc\n", "formatting": {}})", load_error + "\"formatting\" is not an array", "abc\n"},
      {"range not a pair", R"({"content": "abc\n", "formatting": [{"type": "bold", "ranges": [["1.0"]]}]})",
       load_error + "a range is not a pair of positions (entry 1, range 1)", "abc\n"},
      {"position not a string", R"({"content": "abc\n", "formatting": [{"type": "bold", "ranges": [[1, 2]]}]})",
       load_error + "a position is not a string (entry 1, range 1)", "abc\n"},
      {"position Tk rejects",
       R"({"content": "abc\n", "formatting": [{"type": "bold", "ranges": [["[exec touch canary]", "1.1"]]}]})",
       load_error + "bad text index \"[exec touch canary]\"", "abc\n"},
      {"type with Tcl syntax",
       R"({"content": "$x [exec touch canary] {\n", "formatting": [{"type": "a b [exec touch canary] {$x}", "ranges": [["1.0", "1.2"]]}]})",
       "Note loaded with formatting from: " + other, "$x [exec touch canary] {\n"},
      {"no content", R"({"formatting": []})", "Note loaded with formatting from: " + other, "\n"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("other.json", c.bytes);
    tcl({state.window.textbox, "delete", "1.0", "end"});
    // Puts known text back for each case, so an untouched editor can be told from an emptied one.
    // The fake clock stands still in this loop, so these edits cause no save.
    tcl({state.window.textbox, "insert", "1.0", "kept"});
    take_lines();
    storage::load_note(state, other);
    EXPECT_EQ(take_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(editor_text(), c.editor_text);
    EXPECT_FALSE(exists("canary"));
  }
}

TEST_F(NoteStoreTest, AFaultyEntryKeepsTheRangesBeforeIt) {
  // Entries and ranges are counted from 1 in the message, so "oops" is entry 2, range 2. The good
  // range after it must stay untagged: loading stops at the fault and does not skip over it.
  write_file(core::NOTE_FILE_NAME, R"({"content": "abcdef\n", "formatting": [
      {"type": "bold", "ranges": [["1.0", "1.1"], ["1.2", "1.3"]]},
      {"type": "italic", "ranges": [["1.3", "1.4"], "oops", ["1.5", "1.6"]]}]})");
  start();
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "Error loading note: a range is not a pair of positions (entry 2, range 2)");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_1"}), "1.0 1.1");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_italic_1_3_1_4"}), "1.3 1.4");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "names", "1.5"}), "");
}

TEST_F(NoteStoreTest, ALoadStripsOldFormatTagsAndReusesExistingTagNames) {
  start();
  tcl({state.window.textbox, "insert", "1.0", "abc"});
  // An unusual font marks the tag as the existing one. The load must take away its old range, 1.0
  // to 1.3, but keep its configuration instead of applying the bold style anew.
  tcl({state.window.textbox, "tag", "configure", "format_bold_1_0_1_1", "-font", "Courier 30"});
  tcl({state.window.textbox, "tag", "add", "format_bold_1_0_1_1", "1.0", "1.3"});
  // Tk does not let the closing newline be deleted, so a tag on it outlives the replacement of the
  // text unless the load removes it.
  tcl({state.window.textbox, "tag", "add", "format_italic_1_0_2_0", "1.0", "end"});  // the closing newline too
  write_file("other.json", R"({"content": "xyz\n", "formatting": [{"type": "bold", "ranges": [["1.0", "1.1"]]}]})");
  storage::load_note(state, path("other.json"));
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_bold_1_0_1_1"}), "1.0 1.1");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", "format_bold_1_0_1_1", "-font"}), "Courier 30");
  EXPECT_EQ(tcl({state.window.textbox, "tag", "ranges", "format_italic_1_0_2_0"}), "");
}

TEST_F(NoteStoreTest, AnUnreadableNoteFileIsKeptBeforeTheFirstSaveOverwritesIt) {
  // The closing brace is missing, so decoding fails although the words are still there to be
  // rescued.
  write_file(core::NOTE_FILE_NAME, "{\"content\": \"precious words\"");
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{DECODE_ERROR});
  type("new");
  advance(300);
  std::vector<std::string> printed = take_lines();
  // The copy must be reported before the save, since the save overwrites the file it is made from.
  // The code below indexes both lines, hence an assertion that stops the test.
  ASSERT_EQ(printed.size(), 2u);
  const std::string kept_prefix = "Kept a copy of the unreadable note file at: " + path("notes.json.unreadable-");
  ASSERT_TRUE(printed[0].starts_with(kept_prefix)) << printed[0];
  EXPECT_EQ(printed[1], SAVED_PREFIX + path(core::NOTE_FILE_NAME));
  // Cuts the message at the test directory to get the path, then takes the file name. The time
  // stamp varies from run to run, so its length is checked, not its digits.
  std::string copy = fs::path(printed[0].substr(printed[0].find(dir))).filename().string();
  EXPECT_EQ(copy.size(), std::string("notes.json.unreadable-YYYYMMDD-HHMMSS").size());
  EXPECT_EQ(read_file(copy), "{\"content\": \"precious words\"");
  // Only the first save keeps a copy.
  type("more");
  advance(300);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED_PREFIX + path(core::NOTE_FILE_NAME)});
}

TEST_F(NoteStoreTest, AFailedSaveKeepsThePreviousFileAndTheNextSaveWritesEverything) {
  FailingDisk failing;
  disk = &failing;
  write_file(core::NOTE_FILE_NAME, R"({"content": "before\n", "formatting": []})");
  start();
  take_lines();
  // Lets a save fail at each step in turn, from creating the temporary file to renaming it;
  // whichever step fails, the previous file must be left as it was.
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::rename}) {
    failing.fail_at = step;
    type(" more");
    advance(300);
    EXPECT_EQ(take_lines(), std::vector<std::string>{"Error saving note: No space left on device: '" +
                                                     path(core::NOTE_FILE_NAME) + "'"});
    EXPECT_EQ(read_file(core::NOTE_FILE_NAME), R"({"content": "before\n", "formatting": []})");
    // No temporary file is left; the history folder the save made for earlier versions stays.
    EXPECT_EQ(files(),
              (std::vector<std::string>{core::HISTORY_DIR_NAME, core::NOTE_FILE_NAME, core::SETTINGS_FILE_NAME}));
  }
  failing.fail_at = DiskStep::none;
  type("!");
  advance(300);
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED_PREFIX + path(core::NOTE_FILE_NAME)});
  // The four failed rounds each added " more" to the editor and lost none of it, so the first save
  // that succeeds writes all four and the "!".
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME),
            "{\n  \"content\": \"before more more more more!\\n\",\n  \"formatting\": []\n}");
}

TEST_F(NoteStoreTest, ANoteFileThatIsADirectoryFailsToLoadAndToSave) {
  fs::create_directory(path(core::NOTE_FILE_NAME));
  start();
  std::vector<std::string> printed = take_lines();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "Error loading note: not a regular file (a directory): '" + path(core::NOTE_FILE_NAME) + "'");
  type("x");
  advance(300);
  printed = take_lines();
  ASSERT_EQ(printed.size(), 1u);
  // The rename onto the directory fails with the system's reason.
  EXPECT_EQ(printed[0], "Error saving note: Is a directory: '" + path(core::NOTE_FILE_NAME) + "'");
}

TEST_F(NoteStoreTest, ClosingTheWindowRunsAPendingSave) {
  start();
  type("last words");
  app::close_main_window(state);
  // The clock was not advanced after typing, so this save comes from closing the window, not from
  // the delay.
  EXPECT_EQ(take_lines(), std::vector<std::string>{SAVED_PREFIX + path(core::NOTE_FILE_NAME)});
  EXPECT_NE(read_file(core::NOTE_FILE_NAME).find("last words"), std::string::npos);
}

TEST_F(NoteStoreTest, ClosingWithNothingPendingWritesNothing) {
  write_file(core::LEGACY_NOTE_FILE_NAME, "legacy");
  start();
  // Discards the line about taking over the old note. The text it brought in does not count as an
  // unsaved change, so closing must not write a note file.
  take_lines();
  app::close_main_window(state);
  EXPECT_TRUE(take_lines().empty());
  EXPECT_FALSE(exists(core::NOTE_FILE_NAME));
}

TEST_F(NoteStoreTest, ATenMebibyteNoteLoadsAndSaves) {
  // 1023 letters and a newline make 1024 bytes, and 10 * 1024 such lines make 10 MiB.
  std::string line(1023, 'w');
  std::string content;
  for (int i = 0; i < 10 * 1024; ++i) content += line + "\n";
  write_file(core::NOTE_FILE_NAME, "{\"content\": \"" + std::string() + [&] {
    std::string escaped;
    // Newlines are the one character here that JSON needs escaped; the rest is the letter "w".
    for (char c : content) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    return escaped;
  }() + "\", \"formatting\": [{\"type\": \"bold\", \"ranges\": [[\"5000.0\", \"5000.10\"]]}]}");
  start();
  EXPECT_EQ(take_lines(), std::vector<std::string>{"Note loaded with formatting from: " + path(core::NOTE_FILE_NAME)});
  // Tk's "end" is the start of the line after the last one, so 10240 lines give 10241.0; an extra
  // empty line from the load would give 10242.0.
  EXPECT_EQ(tcl({state.window.textbox, "index", "end"}), "10241.0");
  storage::save_note(state);
  std::string saved = read_file(core::NOTE_FILE_NAME);
  // An escaped newline takes two bytes, so the text alone is 10240 * 1025 = 10496000 bytes in the
  // file, more than the 10485760 of 10 MiB.
  EXPECT_GT(saved.size(), 10u * 1024 * 1024);
  EXPECT_NE(saved.find("\"5000.10\""), std::string::npos);
}

}  // namespace
