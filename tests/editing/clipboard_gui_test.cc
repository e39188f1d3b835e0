// Copy and paste with formats in the main editor: what a copy offers as text
// and as HTML, the snapshot it keeps, pastes of other programs' HTML (offered
// by a real xclip process) and of the program's own copies, plain pastes, and
// what a save writes afterwards.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context_menu.h"
#include "app/toolbar.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "x_input.h"

// POSIX leaves this declaration to the program. xclip is given the test's own environment, and
// with it the DISPLAY to connect to.
extern char** environ;

namespace {

// Bits of the X event state as `event generate -state` takes them; they are joined with | for a
// key pressed with both.
constexpr int SHIFT = 1;
constexpr int CONTROL = 4;

/// Runs xclip with `args`, its standard input and output the given files ("" for /dev/null); returns its
/// process id.
pid_t spawn_xclip(const std::vector<std::string>& args, const std::string& input, const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child, so the test's own standard input and output stay as they are.
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = {"xclip"};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into `words`, which must not grow or change from here until the spawn. The
  // list has to end in a null pointer.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Returns an error number instead of setting errno, and `pid` means something only when that
  // number is 0.
  int failed = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

/// Every format range of a saved note as "kind start end", sorted.
std::vector<std::string> saved_ranges(const nlohmann::json& note) {
  std::vector<std::string> out;
  for (const auto& entry : note.at("formatting"))
    for (const auto& range : entry.at("ranges"))
      out.push_back(entry.at("type").get<std::string>() + " " + range[0].get<std::string>() + " " +
                    range[1].get<std::string>());
  // The order is that of text, not of numbers: "bold 1.11 1.12" comes before "bold 1.4 1.7".
  // Expected lists must be written the same way.
  std::sort(out.begin(), out.end());
  return out;
}

struct ClipboardTest : GuiTest {
  std::vector<pid_t> offers;  // xclip processes this test started to offer the clipboard

  void SetUp() override {
    GuiTest::SetUp();
    // With the clock under the test's control, a save that waits for its delay happens when a test
    // calls advance().
    use_fake_time();
  }

  void TearDown() override {
    for (pid_t pid : offers) {
      // An xclip that has already ended stays a child not yet waited for, so its process id cannot
      // have passed to another process.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    GuiTest::TearDown();
  }

  /// Starts on a note holding `text` (without the closing newline) and `formatting` (JSON), focused.
  void start_on(const std::string& text, const char* formatting = "[]") {
    // The text widget ends its content with a newline, and so does a saved note; adding it here
    // lets tests compare against their text plus "\n".
    nlohmann::json note{{"content", text + "\n"}, {"formatting", nlohmann::json::parse(formatting)}};
    write_file(core::NOTE_FILE_NAME, note.dump());
    start();
    tcl({"update"});
    // Tk sends generated key events to the window with the focus, so without it press() would not
    // reach the editor.
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    // Drops what starting printed, so that later calls return the test's own lines.
    take_lines();
  }

  void press(const char* keysym, int modifiers = 0) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
    drain();
  }

  void select(const char* from, const char* to) {
    // Adding the tag would only extend an earlier selection, so that one is taken off first.
    tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
    tcl({state.window.textbox, "tag", "add", "sel", from, to});
    // In Tk the selection and the cursor are independent, so the cursor has to be moved as well.
    tcl({state.window.textbox, "mark", "set", "insert", to});
  }

  void put_cursor(const char* at) {
    // A selection left in place would be replaced by what is typed or pasted next.
    tcl({state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
    tcl({state.window.textbox, "mark", "set", "insert", at});
  }

  nlohmann::json saved() {
    // Saves at once instead of waiting for the timer, then reads the file back, so tests see what
    // is on disk and not the state in memory.
    storage::save_note(state);
    return nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  }

  /// What this program serves as `type` on the CLIPBOARD, asked as any program would ask.
  std::string served(const char* type) {
    // Throws when the clipboard has no owner or its owner does not offer `type`;
    // offer_with_xclip() relies on this while it waits.
    return tcl({"selection", "get", "-selection", "CLIPBOARD", "-type", type});
  }

  /// Reads the clipboard as `type` with a real xclip process, serving its requests meanwhile.
  std::string read_with_xclip(const char* type) {
    std::string out = path("xclip-out");
    pid_t pid = spawn_xclip({"-selection", "clipboard", "-o", "-t", type}, "", out);
    EXPECT_GT(pid, 0) << "xclip could not start";
    int status = 0;
    // This process owns the clipboard and must answer xclip's request, so a blocking wait would
    // leave each waiting for the other. WNOHANG lets events be served between the looks.
    EXPECT_TRUE(pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000)) << "xclip did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return read_file("xclip-out");
  }

  /// Has a real xclip process offer `bytes` as `type` on the CLIPBOARD, and waits until it does.
  void offer_with_xclip(const char* type, const std::string& bytes) {
    write_file("xclip-in", bytes);
    // -quiet keeps xclip in the foreground; otherwise it would fork, and this process id would not
    // be that of the process holding the clipboard.
    pid_t pid = spawn_xclip({"-quiet", "-selection", "clipboard", "-t", type, "-i", path("xclip-in")}, "", "");
    ASSERT_GT(pid, 0) << "xclip could not start";
    // Added only once the id is known to be positive: TearDown signals each entry, and kill() with
    // -1 would reach every process the user may signal.
    offers.push_back(pid);
    // xclip takes the clipboard some time after it starts. Until then the request for TARGETS, the
    // list of types on offer, may fail, which counts as "not yet".
    bool offered = pump_until([&] {
      try {
        std::string targets = served("TARGETS");
        return targets.find(type) != std::string::npos;
      } catch (const std::exception&) {
        return false;
      }
    }, 20000);
    ASSERT_TRUE(offered) << "xclip did not take the clipboard";
  }
};

// What a copy of a formatted selection offers.
struct CopyCase {
  const char* name;
  const char* text;
  const char* formatting;
  const char* from;
  const char* to;
  std::string plain;
  std::string html;  // the body's part of the document
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

const CopyCase COPY_CASES[] = {
    {"bold_inside", "plain bold end", R"([{"type":"bold","ranges":[["1.6","1.10"]]}])", "1.0", "1.14",
     "plain bold end", "<p>plain <strong>bold</strong> end</p>\n"},
    {"a_range_cut_by_the_selection", "plain bold end", R"([{"type":"bold","ranges":[["1.6","1.10"]]}])", "1.8",
     "1.14", "ld end", "<p><strong>ld</strong> end</p>\n"},
    {"formats_outside_stay_out", "one two", R"([{"type":"italic","ranges":[["1.0","1.3"]]}])", "1.4", "1.7", "two",
     "<p>two</p>\n"},
    {"heading_and_lines", "Title\nfirst\nsecond", R"([{"type":"heading","ranges":[["1.0","1.5"]]}])", "1.0", "3.6",
     "Title\nfirst\nsecond", "<h1>Title</h1>\n<p>first<br>\nsecond</p>\n"},
    {"several_kinds_over_lines", "ab\ncd",
     R"([{"type":"underline","ranges":[["1.1","2.1"]]},{"type":"overstrike","ranges":[["2.0","2.2"]]}])", "1.0",
     "2.2", "ab\ncd", "<p>a<u>b</u><br>\n<s><u>c</u>d</s></p>\n"},
    {"markup_in_the_text_stays_text", "<b>&amp;</b>", "[]", "1.0", "1.14", "<b>&amp;</b>",
     "<p>&lt;b&gt;&amp;amp;&lt;/b&gt;</p>\n"},
    {"characters_beyond_the_basic_plane", "\U0001F600 b\u00e9", R"([{"type":"bold","ranges":[["1.3","1.5"]]}])", "1.0",
     "1.5", "\U0001F600 b\u00e9", "<p>\U0001F600 <strong>b\u00e9</strong></p>\n"},
};

struct CopyCaseTest : ClipboardTest, ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyCaseTest, OffersTextAndHtml) {
  const CopyCase& c = GetParam();
  start_on(c.text, c.formatting);
  select(c.from, c.to);
  press("c", CONTROL);
  // The text widget itself must own the clipboard, which is how it can answer for more than one
  // type.
  EXPECT_EQ(tcl({"selection", "own", "-selection", "CLIPBOARD"}), state.window.textbox);
  EXPECT_EQ(served("UTF8_STRING"), c.plain);
  EXPECT_EQ(served("text/html"),
            "<html><head><meta charset=\"utf-8\"></head><body>" + c.html + "</body></html>");
  // A copy changes nothing in the note.
  EXPECT_EQ(saved().at("content"), std::string(c.text) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyCaseTest, ::testing::ValuesIn(COPY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, AnotherProgramReadsTheCopyAsTextAndHtml) {
  start_on("caf\u00e9 bold", R"([{"type":"bold","ranges":[["1.5","1.9"]]}])");
  select("1.0", "1.9");
  press("c", CONTROL);
  // served() asks from within the program; here the answer has to pass through the X server to
  // another process.
  EXPECT_EQ(read_with_xclip("UTF8_STRING"), "caf\u00e9 bold");
  EXPECT_EQ(read_with_xclip("text/html"),
            "<html><head><meta charset=\"utf-8\"></head><body><p>caf\u00e9 <strong>bold</strong></p>\n</body></html>");
}

TEST_F(ClipboardTest, ALargeCopyReachesAnotherProgramWhole) {
  std::string line(99, 'x');
  std::string text;
  // About 300,000 bytes in all, an amount X programs pass on in several pieces. The two-byte
  // character on each seventh line shifts the bytes after it, so a piece may end inside a
  // character.
  for (int i = 0; i < 3000; ++i) text += line + (i % 7 == 0 ? "\u00e9\n" : "\n");
  // start_on() adds the closing newline itself.
  text.pop_back();
  start_on(text, R"([{"type":"bold","ranges":[["1.0","1.5"]]}])");
  // Everything but the widget's own final newline.
  select("1.0", "end - 1 chars");
  press("c", CONTROL);
  EXPECT_EQ(read_with_xclip("UTF8_STRING"), text);
  std::string html = read_with_xclip("text/html");
  EXPECT_TRUE(html.starts_with("<html><head><meta charset=\"utf-8\"></head><body><p><strong>xxxxx</strong>"));
  EXPECT_TRUE(html.ends_with("</p>\n</body></html>"));
}

// A change to the note after a copy, before anything asks for what was copied.
struct ChangeCase {
  const char* name;
  std::function<void(ClipboardTest&)> change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

// The table is built before any test object exists, so each change gets the running test as an
// argument instead of capturing it.
const ChangeCase CHANGE_CASES[] = {
    {"a_format_toggled", [](ClipboardTest& t) {
       // The italic covers the whole copied text, so HTML built only when asked for would carry
       // it.
       t.select("1.0", "1.7");
       app::toggle_format(t.state, "italic");
     }},
    {"a_format_taken_off", [](ClipboardTest& t) {
       // Takes bold off "on" alone; HTML built late would have only the "e" in bold.
       t.select("1.0", "1.2");
       app::toggle_format(t.state, "bold");
     }},
    {"typing", [](ClipboardTest& t) {
       t.put_cursor("1.1");
       t.press("x");
     }},
    {"everything_deleted", [](ClipboardTest& t) { t.tcl({t.state.window.textbox, "delete", "1.0", "end"}); }},
    {"another_note_loaded", [](ClipboardTest& t) {
       t.write_file(core::NOTE_FILE_NAME, R"({"content":"other\n","formatting":[]})");
       // Loading puts another text and other formats into the same widget, so the copy may not
       // depend on either.
       storage::load_note(t.state);
     }},
};

struct ChangeCaseTest : ClipboardTest, ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeCaseTest, TheCopyKeepsWhatWasSelected) {
  start_on("one two", R"([{"type":"bold","ranges":[["1.0","1.3"]]}])");
  select("1.0", "1.7");
  press("c", CONTROL);
  GetParam().change(*this);
  EXPECT_EQ(served("UTF8_STRING"), "one two");
  EXPECT_EQ(served("text/html"),
            "<html><head><meta charset=\"utf-8\"></head><body><p><strong>one</strong> two</p>\n</body></html>");
  // The program's own paste brings the same formats.
  tcl({state.window.textbox, "delete", "1.0", "end"});
  // The note is empty now, so the bold found after the paste can only have come from the copy.
  put_cursor("1.0");
  press("v", CONTROL);
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), "one two\n");
  EXPECT_EQ(saved_ranges(note), (std::vector<std::string>{"bold 1.0 1.3"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeCaseTest, ::testing::ValuesIn(CHANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, CutTakesTheTextAwayInOneUndoStep) {
  start_on("keep cut this", R"([{"type":"bold","ranges":[["1.5","1.8"]]}])");
  // Selects "cut this" and leaves the space before it, hence "keep " below.
  select("1.5", "1.13");
  press("x", CONTROL);
  EXPECT_EQ(saved().at("content"), "keep \n");
  EXPECT_EQ(served("text/html"),
            "<html><head><meta charset=\"utf-8\"></head><body><p><strong>cut</strong> this</p>\n</body></html>");
  // A single undo has to bring back both the text and its bold range.
  press("z", CONTROL);
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), "keep cut this\n");
  EXPECT_EQ(saved_ranges(note), (std::vector<std::string>{"bold 1.5 1.8"}));
}

TEST_F(ClipboardTest, NothingSelectedCopiesNothing) {
  start_on("one");
  tcl({"clipboard", "clear"});
  // Put there by Tk's own clipboard command; it would be lost if a copy or cut with nothing
  // selected took the clipboard.
  tcl({"clipboard", "append", "before"});
  put_cursor("1.1");
  press("c", CONTROL);
  press("x", CONTROL);
  EXPECT_EQ(served("UTF8_STRING"), "before");
  EXPECT_EQ(saved().at("content"), "one\n");
}

// A paste of HTML another program offers.
struct PasteCase {
  const char* name;
  const char* text;  // the note before
  const char* from;  // the selection, or the cursor when `to` is null
  const char* to;
  std::string html;
  std::string content;               // the note after (closing newline included)
  std::vector<std::string> ranges;  // every range after, as saved_ranges() writes them
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

const PasteCase PASTE_CASES[] = {
    {"formats_at_the_cursor", "ab", "1.1", nullptr, "<b>B</b><i>I</i>", "aBIb\n", {"bold 1.1 1.2", "italic 1.2 1.3"}},
    {"lines_and_a_heading", "x", "1.1", nullptr, "<h2>Head</h2><p>body <u>u</u></p>", "xHead\nbody u\n",
     {"heading2 1.1 1.5", "underline 2.5 2.6"}},
    {"a_browser_document", "", "1.0", nullptr,
     "<html><head><meta charset=\"utf-8\"><style>b{}</style><script>alert(1)</script></head>"
     "<body><!--StartFragment--><strong>caf&eacute;</strong> &amp; <em>more</em><!--EndFragment--></body></html>",
     "caf\u00e9 & more\n", {"bold 1.0 1.4", "italic 1.7 1.11"}},
    {"replaces_the_selection", "one two three", "1.4", "1.7", "<s>2</s>", "one 2 three\n", {"overstrike 1.4 1.5"}},
    {"a_selection_to_the_end", "one\ntwo", "2.0", "end", "<b>2</b>", "one\n2\n", {"bold 2.0 2.1"}},
    {"no_formats_of_the_text_around", "bold", "1.2", nullptr, "<i>x</i>", "boxld\n", {"italic 1.2 1.3"}},
};

struct PasteCaseTest : ClipboardTest, ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteCaseTest, BringsInTheFormatsInOneUndoStep) {
  const PasteCase& c = GetParam();
  start_on(c.text);
  if (c.to != nullptr) {
    select(c.from, c.to);
  } else {
    put_cursor(c.from);
  }
  offer_with_xclip("text/html", c.html);
  forget_pending_save();
  press("v", CONTROL);
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), c.content);
  EXPECT_EQ(saved_ranges(note), c.ranges);
  // One undo has to remove the pasted text and its formats together, and bring back a replaced
  // selection.
  press("z", CONTROL);
  note = saved();
  EXPECT_EQ(note.at("content"), std::string(c.text) + "\n");
  EXPECT_EQ(saved_ranges(note), std::vector<std::string>{});
  // With Shift held the key gives the capital letter, so redo arrives as "Z" with both modifiers.
  press("Z", CONTROL | SHIFT);
  note = saved();
  EXPECT_EQ(note.at("content"), c.content);
  EXPECT_EQ(saved_ranges(note), c.ranges);
}

INSTANTIATE_TEST_SUITE_P(Cases, PasteCaseTest, ::testing::ValuesIn(PASTE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, APasteArmsTheSave) {
  start_on("a");
  put_cursor("1.1");
  offer_with_xclip("text/html", "<b>b</b>");
  // Drops a save already waiting, so the one seen below can only have been armed by the paste.
  forget_pending_save();
  press("v", CONTROL);
  take_lines();
  advance(60000);
  std::vector<std::string> printed = take_lines();
  EXPECT_NE(std::find(printed.begin(), printed.end(), "Notes with formatting saved to: " + state.filepath),
            printed.end());
  // Reads the file directly: saved() would write the note itself and hide a save that never
  // happened.
  nlohmann::json note = nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  EXPECT_EQ(note.at("content"), "ab\n");
  EXPECT_EQ(saved_ranges(note), (std::vector<std::string>{"bold 1.1 1.2"}));
}

TEST_F(ClipboardTest, PlainPastesLeaveTheFormatsOut) {
  start_on("ab");
  offer_with_xclip("text/html", "<b>B</b><i>I</i>");
  put_cursor("1.1");
  press("V", CONTROL | SHIFT);
  nlohmann::json note = saved();
  // HTML is all the program offers: its text comes in.
  EXPECT_EQ(note.at("content"), "aBIb\n");
  EXPECT_EQ(saved_ranges(note), std::vector<std::string>{});
}

TEST_F(ClipboardTest, OwnCopiesPasteWithTheirFormats) {
  start_on("one two", R"([{"type":"bold","ranges":[["1.0","1.3"]]},{"type":"heading3","ranges":[["1.4","1.7"]]}])");
  // Takes "e tw": a bold "e", a plain space and "tw" in heading3. Pasted at column 7, they give
  // bold 1.7 to 1.8 and heading3 1.9 to 1.11.
  select("1.2", "1.6");
  press("c", CONTROL);
  put_cursor("1.7");
  press("v", CONTROL);
  nlohmann::json note = saved();
  EXPECT_EQ(note.at("content"), "one twoe tw\n");
  EXPECT_EQ(saved_ranges(note), (std::vector<std::string>{"bold 1.0 1.3", "bold 1.7 1.8", "heading3 1.4 1.7",
                                                          "heading3 1.9 1.11"}));  // sorted as text
  // The plain key and the context menu's entry paste the text alone.
  put_cursor("1.0");
  // The four plain characters at the start move each range by four columns, so bold 1.0 to 1.3
  // becomes 1.4 to 1.7; the paste at the end moves none.
  press("V", CONTROL | SHIFT);
  // Brings the entries up to date first, since Tk ignores `invoke` on a disabled entry.
  app::update_context_menu(state);
  put_cursor("end");
  tcl({app::CONTEXT_MENU, "invoke", app::MENU_PASTE_PLAIN_TEXT});
  note = saved();
  EXPECT_EQ(note.at("content"), "e twone twoe twe tw\n");
  EXPECT_EQ(saved_ranges(note), (std::vector<std::string>{"bold 1.11 1.12", "bold 1.4 1.7", "heading3 1.13 1.15",
                                                          "heading3 1.8 1.11"}));
}

TEST_F(ClipboardTest, TextWithoutHtmlPastesAsBefore) {
  start_on("ab");
  put_cursor("1.1");
  {
    // The block ends this offer before Tk's own clipboard commands take over below.
    ForeignClipboard clipboard("x\u00e9y");
    press("v", CONTROL);
  }
  tcl({"clipboard", "clear"});
  tcl({"clipboard", "append", "Z"});
  // The cursor was left behind the first paste, so "Z" comes after the "y" and before the old "b".
  press("v", CONTROL);
  EXPECT_EQ(saved().at("content"), "ax\u00e9yZb\n");
}

TEST_F(ClipboardTest, HtmlBeyondTheLimitsSaysSoInOneLine) {
  start_on("");
  std::string html;
  // 300 elements, none of them closed, go 44 beyond the 256 named in the message. The text inside
  // must still arrive, and the message must come once, not once for each element.
  for (int i = 0; i < 300; ++i) html += "<i>";
  html += "deep";
  offer_with_xclip("text/html", html);
  press("v", CONTROL);
  EXPECT_EQ(take_lines(), (std::vector<std::string>{
                              "Pasted only part of the clipboard's text: formats nested deeper than 256 elements left out"}));
  EXPECT_EQ(saved().at("content"), "deep\n");
}

TEST_F(ClipboardTest, ATakenClipboardIsNoLongerServed) {
  start_on("one");
  select("1.0", "1.3");
  press("c", CONTROL);
  // Tk's clipboard command takes the clipboard from the text widget, so the HTML of the earlier
  // copy may no longer be given out or pasted.
  tcl({"clipboard", "clear"});
  tcl({"clipboard", "append", "other"});
  EXPECT_THROW(served("text/html"), tk::TclError);
  // Also clears the selection of "one", which the paste would otherwise replace.
  put_cursor("1.3");
  press("v", CONTROL);
  EXPECT_EQ(saved().at("content"), "oneother\n");
}

}  // namespace
