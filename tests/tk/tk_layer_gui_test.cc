// The typed layer over Tcl/Tk: arguments stay data, text survives the
// boundary, errors carry Tk's message, callbacks and timers work.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tcl.h>

#include "tk/call.h"
#include "tk/callback.h"
#include "tk/event_loop.h"
#include "tk/image.h"
#include "tk/interp.h"
#include "tk/obj.h"
#include "tk/timer.h"
#include "tk/utf.h"
#include "widgets/editor.h"

namespace {

struct TkLayerTest : ::testing::Test {
  Tcl_Interp* interp = nullptr;
  void SetUp() override { interp = tk::create_interp(); }
  void TearDown() override { tk::delete_interp(interp); }
};

TEST_F(TkLayerTest, TextSurvivesTheBoundaryByteForByte) {
  std::string nul("a\0b", 3);
  const std::string samples[] = {"plain", "caf\xC3\xA9", "\xF0\x9F\x98\x80 emoji", nul, "\xEF\xBF\xBF",
                                 "\xF4\x8F\xBF\xBF", "[exec touch canary] $x {y} \\"};
  tk::call(interp, {"text", ".t"});
  for (const std::string& sample : samples) {
    tk::call(interp, {".t", "delete", "1.0", "end"});
    tk::call(interp, {".t", "insert", "1.0", sample});
    EXPECT_EQ(tk::call(interp, {".t", "get", "1.0", "end -1c"}), sample);
    EXPECT_EQ(tk::text_of(tk::make_string(sample)), sample);
  }
  // Tcl counts a character beyond U+FFFF as two.
  tk::call(interp, {".t", "delete", "1.0", "end"});
  tk::call(interp, {".t", "insert", "1.0", "\xF0\x9F\x98\x80x"});
  EXPECT_EQ(tk::call(interp, {".t", "get", "1.2", "1.3"}), "x");
}

TEST_F(TkLayerTest, ArgumentsAreNeverEvaluated) {
  std::string canary = std::filesystem::temp_directory_path() / "pennywren-canary";
  std::filesystem::remove(canary);
  tk::call(interp, {"set", "value", "[exec touch " + canary + "]"});
  EXPECT_EQ(tk::call(interp, {"set", "value"}), "[exec touch " + canary + "]");
  EXPECT_FALSE(std::filesystem::exists(canary));
}

TEST_F(TkLayerTest, ErrorsCarryTkMessage) {
  try {
    tk::call(interp, {"text", ".t"});
    tk::call(interp, {".t", "tag", "add", "x", "nonsense", "1.0"});
    FAIL() << "no error";
  } catch (const tk::TclError& error) {
    EXPECT_STREQ(error.what(), "bad text index \"nonsense\"");
  }
  EXPECT_THROW(tk::call(interp, {"no_such_command"}), tk::TclError);
}

TEST_F(TkLayerTest, ListsComeBackAsWords) {
  EXPECT_EQ(tk::call_list(interp, {"list", "a b", "{c", ""}), (std::vector<std::string>{"a b", "{c", ""}));
  tk::Obj list = tk::make_list({"cmd", "path with [brackets] and {braces}"});
  EXPECT_EQ(tk::split_list(interp, list), (std::vector<std::string>{"cmd", "path with [brackets] and {braces}"}));
}

TEST_F(TkLayerTest, CommandsReceiveTheirArgumentsAndReportExceptions) {
  std::vector<std::string> got;
  tk::create_command(interp, "pw_test_record", [&](const std::vector<std::string>& args) { got = args; });
  tk::call(interp, {"pw_test_record", "one", "t\xC3\xA9", "$x"});
  EXPECT_EQ(got, (std::vector<std::string>{"one", "t\xC3\xA9", "$x"}));
  tk::create_command(interp, "pw_test_throw", [](const auto&) { throw std::runtime_error("it broke"); });
  EXPECT_THROW(tk::call(interp, {"pw_test_throw"}), tk::TclError);
}

TEST(TkObj, TakesMovesAndGivesBackOneReference) {
  Tcl_Obj* raw = Tcl_NewStringObj("held", -1);
  Tcl_IncrRefCount(raw);  // the test's own reference keeps the object alive throughout
  EXPECT_EQ(raw->refCount, 1);
  {
    tk::Obj first(raw);
    EXPECT_EQ(raw->refCount, 2);
    EXPECT_EQ(tk::ref_count(first), 2);
    tk::Obj second(std::move(first));
    EXPECT_EQ(raw->refCount, 2);  // a move takes no reference
    EXPECT_FALSE(first);
    EXPECT_EQ(tk::ref_count(first), 0);
    {
      tk::Obj shared = second.share();
      EXPECT_EQ(raw->refCount, 3);
    }
    EXPECT_EQ(raw->refCount, 2);
    tk::Obj assigned;
    assigned = std::move(second);
    EXPECT_EQ(raw->refCount, 2);
    assigned = tk::make_string("other");  // gives the first object back
    EXPECT_EQ(raw->refCount, 1);
  }
  EXPECT_EQ(raw->refCount, 1);
  Tcl_DecrRefCount(raw);
}

TEST_F(TkLayerTest, ResultsAndListsAreOwnedOnce) {
  tk::Obj result = tk::call_obj(interp, {"list", "a", "b"});
  EXPECT_EQ(tk::ref_count(result), 1);  // the interpreter's result was reset
  tk::Obj list = tk::make_list({"x", "y"});
  EXPECT_EQ(tk::ref_count(list), 1);
  // An object passed as an argument is shared for the call and given back after it.
  tk::call(interp, {"llength", list});
  EXPECT_EQ(tk::ref_count(list), 1);
}

TEST_F(TkLayerTest, AnExceptionEscapingATimerIsReportedNotFatal) {
  std::vector<std::string> reported;
  tk::report_background_errors(interp, [&](std::string_view message) { reported.emplace_back(message); });
  int after = 0;
  tk::start_timer(1, [] { throw std::runtime_error("timer broke"); });
  tk::start_timer(5, [&] { ++after; });
  tk::pump_events(60);
  EXPECT_EQ(reported, (std::vector<std::string>{"timer broke"}));
  EXPECT_EQ(after, 1);  // the loop goes on
  tk::report_background_errors(interp, {});
}

TEST_F(TkLayerTest, AWatchedDescriptorCallsBackWhenReadableUntilItGoes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  {
    tk::FdWatch watch(fds[0], [&] {
      char byte;
      if (read(fds[0], &byte, 1) == 1) ++calls;
    });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    while (calls == 0) tk::wait_for_event();
    EXPECT_EQ(calls, 1);
  }
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  tk::pump_events(30);
  EXPECT_EQ(calls, 1);  // no handler once the watch is gone
  close(fds[0]);
  close(fds[1]);
}

// A handler may end its own watch (a watched thing that is gone): what it captured stays alive
// until it returns, and the watch never calls it again.
TEST_F(TkLayerTest, AHandlerMayDestroyItsOwnWatch) {
  struct Capture {
    explicit Capture(bool* gone) : gone(gone) {}
    ~Capture() { *gone = true; }
    bool* gone;
  };
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  bool capture_gone = false;
  bool capture_alive_after_reset = false;
  int calls = 0;
  std::unique_ptr<tk::FdWatch> watch;
  watch = std::make_unique<tk::FdWatch>(
      fds[0], [&watch, &calls, &capture_alive_after_reset, &capture_gone,
               capture = std::make_shared<Capture>(&capture_gone)] {
        ++calls;
        watch.reset();
        // Reads the handler's own capture after its watch is gone.
        capture_alive_after_reset = !*capture->gone;
      });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  while (calls == 0) tk::wait_for_event();
  EXPECT_TRUE(capture_alive_after_reset);
  EXPECT_TRUE(capture_gone);  // freed once the handler returned
  tk::pump_events(30);        // the byte is still unread: a live handler would run again
  EXPECT_EQ(calls, 1);
  close(fds[0]);
  close(fds[1]);
}

// A watch that owns its descriptor closes it once the loop has let go of it, whether the handler
// or someone else ends the watch; the ended peer then no longer reaches the loop, which goes idle.
TEST_F(TkLayerTest, AnOwningWatchClosesItsDescriptorWhenItGoes) {
  for (bool from_handler : {true, false}) {
    SCOPED_TRACE(from_handler ? "ended by its handler" : "ended after its handler");
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    int calls = 0;
    std::unique_ptr<tk::FdWatch> watch;
    watch = std::make_unique<tk::FdWatch>(tk::OwnedFd(fds[0]), [&] {
      ++calls;
      if (from_handler) watch.reset();
    });
    EXPECT_EQ(watch->fd(), fds[0]);
    close(fds[1]);  // the peer hangs up: fds[0] reads as end-of-file from now on
    while (calls == 0) tk::wait_for_event();
    watch.reset();
    EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
    int events = 0;
    while (events < 1000 && Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) ++events;
    EXPECT_LT(events, 1000) << "the event loop keeps finding work";
  }
}

TEST_F(TkLayerTest, TimersRunOnceAndCanBeCancelled) {
  int ran = 0;
  tk::TimerId kept = tk::start_timer(20, [&] { ++ran; });
  tk::TimerId cancelled = tk::start_timer(20, [&] { ran += 100; });
  EXPECT_TRUE(tk::timer_pending(kept));
  EXPECT_TRUE(tk::cancel_timer(cancelled));
  tk::pump_events(100);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(tk::timer_pending(kept));
  EXPECT_FALSE(tk::cancel_timer(kept));  // already ran: nothing to do
}

}  // namespace

namespace {

TEST_F(TkLayerTest, APhotoHoldsThePixelsGivenRowByRow) {
  // Two rows of two: opaque red, see-through green; half-clear blue, opaque white.
  const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 255};
  tk::create_photo(interp, "pw_test_photo", 2, 2, rgba);
  EXPECT_EQ(tk::call(interp, {"image", "width", "pw_test_photo"}), "2");
  EXPECT_EQ(tk::call(interp, {"image", "height", "pw_test_photo"}), "2");
  EXPECT_EQ(tk::call(interp, {"pw_test_photo", "get", 0, 0}), "255 0 0");
  EXPECT_EQ(tk::call(interp, {"pw_test_photo", "get", 1, 1}), "255 255 255");
  EXPECT_EQ(tk::call(interp, {"pw_test_photo", "transparency", "get", 0, 0}), "0");
  EXPECT_EQ(tk::call(interp, {"pw_test_photo", "transparency", "get", 1, 0}), "1");
  EXPECT_EQ(tk::call(interp, {"pw_test_photo", "transparency", "get", 0, 1}), "0");
  // Too few bytes for the size is refused before Tk reads past them.
  EXPECT_THROW(tk::create_photo(interp, "pw_short_photo", 2, 3, rgba), std::invalid_argument);
  EXPECT_EQ(tk::call(interp, {"image", "names"}).find("pw_short_photo"), std::string::npos);
}

TEST(TkInterp, TheApplicationIsRegisteredUnderTheNameGiven) {
  Tcl_Interp* named = tk::create_interp(nullptr, "pw-named");
  std::string name = tk::call(named, {"tk", "appname"});
  // Tk adds " #2" when another application on the display holds the name.
  EXPECT_EQ(name.substr(0, 8), "pw-named");
  std::vector<std::string> registered = tk::call_list(named, {"winfo", "interps"});
  EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end());
  EXPECT_EQ(tk::call(named, {"winfo", "class", "."}), "Pw-named");
  tk::delete_interp(named);
}

TEST_F(TkLayerTest, NoOtherProgramCanSendScriptsOnceSendIsDisabled) {
  std::string name = tk::call(interp, {"tk", "appname"});
  std::vector<std::string> before = tk::call_list(interp, {"winfo", "interps"});
  EXPECT_NE(std::find(before.begin(), before.end(), name), before.end());
  tk::disable_send(interp);
  EXPECT_EQ(tk::call(interp, {"info", "commands", "send"}), "");
  std::vector<std::string> after = tk::call_list(interp, {"winfo", "interps"});
  EXPECT_EQ(std::find(after.begin(), after.end(), name), after.end());
}

}  // namespace

namespace {

TEST_F(TkLayerTest, AnEscapedCallbackErrorIsReportedInOneLineNotADialog) {
  std::vector<std::string> reported;
  tk::report_background_errors(interp, [&](std::string_view message) { reported.emplace_back(message); });
  tk::create_command(interp, "pw_test_fail", [](const auto&) { throw std::runtime_error("it broke"); });
  tk::call(interp, {"after", "idle", "pw_test_fail"});
  while (reported.empty()) tk::wait_for_event();
  EXPECT_EQ(reported, std::vector<std::string>{"it broke"});
  EXPECT_EQ(tk::call(interp, {"winfo", "children", "."}), "");  // no error dialog
  tk::report_background_errors(interp, {});
  // Without a reporter of the program's own, the line goes to standard error.
  testing::internal::CaptureStderr();
  tk::report_internal_error("it broke");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Pennywren internal error: it broke\n");
}

}  // namespace

namespace {

// Eight-byte runs of ASCII skip the character-by-character check; what breaks a run may stand at
// any place in it, or in the bytes left over after the last whole run.
TEST(TkUtf, TheQuickCheckFindsWhatBreaksARunWhereverItStands) {
  struct Case {
    const char* name;
    std::string breaker;
    bool same;   // the bytes need no conversion
    bool valid;  // well-formed UTF-8, which survives the boundary
  };
  const Case cases[] = {
      {"NUL", std::string(1, '\0'), false, true},
      {"beyond U+FFFF", "\xF0\x9F\x98\x80", false, true},
      {"malformed", "\xFF", false, false},
      {"lone continuation", "\x80", false, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"two bytes", "\xC3\xA9", true, true},
      {"three bytes", "\xE2\x80\x94", true, true},
      {"DEL", "\x7F", true, true},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= 17; ++at) {
      std::string text = std::string(at, 'a') + c.breaker + std::string(17 - at, 'b');
      EXPECT_EQ(tk::same_in_both_forms(text), c.same) << c.name << " at " << at;
      if (c.valid) {
        EXPECT_EQ(tk::text_of(tk::make_string(text)), text) << c.name << " at " << at;
      }
    }
  }
  EXPECT_TRUE(tk::same_in_both_forms(""));
  EXPECT_TRUE(tk::same_in_both_forms(std::string(64, 'x')));
}

TEST_F(TkLayerTest, AListIsReadInPlaceElementByElement) {
  std::string nul("n\0ul", 4);
  tk::List list(interp, tk::make_list({"format_bold_1", nul, "caf\xC3\xA9", "\xF0\x9F\x98\x80 smile", ""}));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list.text(0), "format_bold_1");
  EXPECT_EQ(list.text(1), nul);
  EXPECT_EQ(list.text(3), "\xF0\x9F\x98\x80 smile");
  EXPECT_EQ(list.text(4), "");
  EXPECT_TRUE(list.starts_with(0, "format_"));
  EXPECT_TRUE(list.starts_with(1, std::string("n\0", 2)));
  EXPECT_FALSE(list.starts_with(1, "nu"));
  EXPECT_TRUE(list.starts_with(2, "caf\xC3\xA9"));
  EXPECT_TRUE(list.starts_with(3, "\xF0\x9F\x98\x80"));
  EXPECT_TRUE(list.starts_with(4, ""));
  EXPECT_FALSE(list.starts_with(4, "x"));
  // An element handed on stays the same word.
  EXPECT_EQ(tk::call(interp, {"string", "length", list.obj(1)}), "4");
  EXPECT_EQ(tk::call(interp, {"string", "length", list.obj(3)}), "8");  // the emoji counts as two

  EXPECT_THROW(tk::List(interp, tk::make_string("{unbalanced")), tk::TclError);
}

TEST_F(TkLayerTest, AWordSetFindsWordsInEitherFormAndAddsNewOnes) {
  std::string nul("n\0ul", 4);
  tk::WordSet set(tk::List(interp, tk::make_list({"sel", nul, "\xF0\x9F\x98\x80"})));
  EXPECT_TRUE(set.contains(tk::make_string(nul)));
  EXPECT_TRUE(set.contains(tk::make_string("\xF0\x9F\x98\x80")));
  EXPECT_FALSE(set.contains(tk::make_string("n")));
  EXPECT_FALSE(set.insert(tk::make_string("sel")));
  EXPECT_TRUE(set.insert(tk::make_string("caf\xC3\xA9")));
  EXPECT_FALSE(set.insert(tk::make_string("caf\xC3\xA9")));  // the added word outlives the object given
  EXPECT_TRUE(set.contains(tk::make_string("caf\xC3\xA9")));
}

// Questions in the listed order are answered by looking ahead; any other order, a word added, and a
// set grown well past its first size still find every word once.
TEST_F(TkLayerTest, AWordSetAnswersInAnyOrderAsItGrows) {
  std::vector<std::string> listed;
  for (int i = 0; i < 40; ++i) listed.push_back("w" + std::to_string(i));
  tk::WordSet set(tk::List(interp, tk::make_list(listed)));
  for (int i = 1; i < 40; i += 2) EXPECT_FALSE(set.insert(tk::make_string(listed[i]))) << listed[i];
  for (int i = 38; i >= 0; i -= 2) EXPECT_FALSE(set.insert(tk::make_string(listed[i]))) << listed[i];
  EXPECT_FALSE(set.contains(tk::make_string("w40")));
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(set.insert(tk::make_string("new" + std::to_string(i))));
  for (int i = 499; i >= 0; i -= 7) EXPECT_FALSE(set.insert(tk::make_string("new" + std::to_string(i))));
  for (const std::string& word : listed) EXPECT_TRUE(set.contains(tk::make_string(word))) << word;
  EXPECT_FALSE(set.contains(tk::make_string("new500")));
  EXPECT_FALSE(set.contains(tk::make_string("")));
  EXPECT_TRUE(set.insert(tk::make_string("")));
  EXPECT_TRUE(set.contains(tk::make_string("")));

  tk::WordSet empty(tk::List(interp, tk::make_list(std::vector<std::string>{})));
  EXPECT_FALSE(empty.contains(tk::make_string("x")));
  EXPECT_TRUE(empty.insert(tk::make_string("x")));
  EXPECT_TRUE(empty.insert(tk::make_string("y")));
  EXPECT_FALSE(empty.insert(tk::make_string("x")));
}

struct EditorSeamTest : TkLayerTest {
  widgets::Editor editor;
  void SetUp() override {
    TkLayerTest::SetUp();
    tk::call(interp, {"text", ".t"});
    tk::call(interp, {"font", "create", "PW_TEST_FONT", "-size", "14"});
    editor = widgets::Editor{interp, ".t", ""};
  }
  std::string cget(const std::string& tag, const char* option) {
    return tk::call(interp, {".t", "tag", "cget", tag, option});
  }
};

// Tag names and text come back as UTF-8 whatever Tcl holds them as: NUL and characters beyond
// U+FFFF in a name, and positions counted past such characters.
TEST_F(EditorSeamTest, TagSpansReadNamesAndPositionsAcrossNulAndEmoji) {
  std::string nul_name("format_bold_\0x", 14);
  std::string emoji_name = "format_italic_\xF0\x9F\x98\x80";
  widgets::editor_replace_text(editor, std::string("a\0b\xF0\x9F\x98\x80" "cd\nef\n", 13), "format_");
  widgets::editor_add_tag(editor, nul_name, {{"1.0", "1.2"}, {"2.0", "2.1"}});
  widgets::editor_add_tag(editor, emoji_name, {{"1.3", "1.6"}});
  widgets::editor_add_tag(editor, "other", {{"1.0", "1.1"}});
  widgets::editor_add_tag(editor, "format_empty", {{"1.0", "1.1"}});
  widgets::editor_remove_tag(editor, "format_empty", {"1.0", "1.1"});

  std::vector<widgets::TagSpans> spans = widgets::editor_tag_spans(editor, "format_");
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].tag, nul_name);
  EXPECT_EQ(spans[0].spans, (std::vector<widgets::TextSpan>{{"1.0", "1.2"}, {"2.0", "2.1"}}));
  EXPECT_EQ(spans[1].tag, emoji_name);
  EXPECT_EQ(spans[1].spans, (std::vector<widgets::TextSpan>{{"1.3", "1.6"}}));
  EXPECT_EQ(spans[2].tag, "format_empty");
  EXPECT_TRUE(spans[2].spans.empty());
  EXPECT_EQ(widgets::editor_text(editor), std::string("a\0b\xF0\x9F\x98\x80" "cd\nef\n", 13));
  EXPECT_EQ(widgets::editor_tag_spans(editor, "format_italic_\xF0\x9F\x98\x80").size(), 1u);
}

TEST_F(EditorSeamTest, AStyleIsGivenWhole) {
  widgets::TagStyle all{{"PW_TEST_FONT"}, true, true};
  widgets::editor_style_tag(editor, "t_all", all);
  EXPECT_EQ(cget("t_all", "-font"), "PW_TEST_FONT");
  EXPECT_EQ(cget("t_all", "-underline"), "1");
  EXPECT_EQ(cget("t_all", "-overstrike"), "1");
  widgets::editor_style_tag(editor, "t_desc", {{"-family", "Helvetica", "-size", "9"}, false, true});
  EXPECT_EQ(tk::call_list(interp, {".t", "tag", "cget", "t_desc", "-font"}),
            (std::vector<std::string>{"-family", "Helvetica", "-size", "9"}));
  EXPECT_EQ(cget("t_desc", "-overstrike"), "1");
  EXPECT_EQ(cget("t_desc", "-underline"), "");
  widgets::editor_style_tag(editor, "t_plain", {});
  EXPECT_EQ(widgets::editor_tag_names(editor), (std::vector<std::string>{"sel", "t_all", "t_desc", "t_plain"}));
}

// A load styles only the tags the widget does not define yet: one that exists keeps its own look,
// and a name that comes twice is styled once.
TEST_F(EditorSeamTest, ATagLoaderStylesOnlyNewTags) {
  widgets::editor_replace_text(editor, "one two three\n", "format_");
  widgets::editor_style_tag(editor, "format_bold_old", {{}, false, true});
  std::string nul_tag("format_x_\0", 10);
  widgets::editor_style_tag(editor, nul_tag, {{}, false, true});
  widgets::TagStyle font{{"PW_TEST_FONT"}, false, false};
  widgets::TagStyle underline{{}, true, false};
  {
    widgets::TagLoader loader(editor);
    loader.add("format_bold_old", font, "1.0", "1.3");
    loader.add(nul_tag, font, "1.4", "1.7");
    loader.add("format_bold_new", font, "1.4", "1.7");
    loader.add("format_underline_\xF0\x9F\x98\x80", underline, "1.8", "1.13");
    widgets::editor_style_tag(editor, "format_bold_new", {{}, false, true});  // a look set in between
    loader.add("format_bold_new", font, "1.0", "1.1");
    loader.add("format_plain", {}, "1.0", "1.1");
  }
  EXPECT_EQ(cget("format_bold_old", "-font"), "");
  EXPECT_EQ(cget("format_bold_old", "-overstrike"), "1");
  EXPECT_EQ(cget(nul_tag, "-font"), "");
  EXPECT_EQ(cget("format_bold_new", "-font"), "PW_TEST_FONT");
  EXPECT_EQ(cget("format_bold_new", "-overstrike"), "1");  // kept: the second range did not style it again
  EXPECT_EQ(cget("format_underline_\xF0\x9F\x98\x80", "-underline"), "1");
  EXPECT_EQ(tk::call(interp, {".t", "tag", "ranges", "format_bold_new"}), "1.0 1.1 1.4 1.7");
  EXPECT_EQ(tk::call(interp, {".t", "tag", "ranges", nul_tag}), "1.4 1.7");
  // Tags are made in the order the load meets them, which gives their priority.
  EXPECT_EQ(widgets::editor_tag_names(editor),
            (std::vector<std::string>{"sel", "format_bold_old", nul_tag, "format_bold_new",
                                      "format_underline_\xF0\x9F\x98\x80", "format_plain"}));
  widgets::TagLoader failing(editor);
  EXPECT_THROW(failing.add("format_bad", font, "nonsense", "1.0"), tk::TclError);
}

}  // namespace
