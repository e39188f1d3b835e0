// The typed layer over Tcl/Tk: arguments stay data, text survives the
// boundary, errors carry Tk's message, callbacks and timers work.
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tcl.h>

#include "tk/call.h"
#include "tk/callback.h"
#include "tk/event_loop.h"
#include "tk/interp.h"
#include "tk/obj.h"
#include "tk/timer.h"
#include "tk/utf.h"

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
