#include "gui_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/console.h"
#include "app/hidden_views.h"
#include "app/startup.h"
#include "tk/event_loop.h"
#include "tk/interp.h"
#include "tk/timer.h"

void GuiTest::SetUp() {
  std::string base = std::filesystem::temp_directory_path() / "pennywren-gui-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  dir = base + "/Pennywren";
  std::filesystem::create_directories(dir);
  core::set_sink([this](std::string_view line) { lines.emplace_back(line); });
  interp = tk::create_interp();
}

void GuiTest::TearDown() {
  // A settle timer of the note watch must not outlive this test's state.
  // Cancelled on the timers they were started on (Tk's or the fake ones).
  if (state.session) state.session->stop_timers();
  if (state.raise_timer) state.timers->cancel(*state.raise_timer);
  // Work still waiting for a paint may hold a file of a test's own disk, which goes before the state.
  state.views.after_first_paint.clear();
  // The notes search's threads read through the test's disk, which a test fixture may hold.
  state.notes_search.reset();
  tk::delete_interp(interp);
  core::set_sink({});
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path(), ignored);
}

void GuiTest::use_fake_time() { state.timers = &fake_timers; }

void GuiTest::start() {
  app::start_app(state, interp, env.emplace(*disk), dir);
  // The views the first paint does not show are built, as once the window has painted.
  app::build_hidden_views(state);
  tk::drain_events();
}

void GuiTest::run_after_first_paint() {
  std::vector<std::function<void()>> work = std::move(state.views.after_first_paint);
  state.views.after_first_paint.clear();
  for (const std::function<void()>& step : work) step();
  tk::drain_events();
}

std::vector<std::string> GuiTest::take_lines() {
  std::vector<std::string> out;
  out.swap(lines);
  return out;
}

std::string GuiTest::tcl(std::initializer_list<tk::Arg> words) { return tk::call(interp, words); }

void GuiTest::pump(int ms) { tk::pump_events(ms); }

void GuiTest::drain() { tk::drain_events(); }

void GuiTest::wait_mapped(const std::string& widget) {
  while (tcl({"winfo", "ismapped", widget}) != "1" && tk::wait_for_event()) {
  }
  tk::drain_events();
}

void GuiTest::advance(int ms) {
  tk::drain_events();
  fake_timers.advance(ms);
  tk::drain_events();
}

std::string GuiTest::path(const std::string& name) const { return dir + "/" + name; }

void GuiTest::write_file(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path(name), std::ios::binary);
  out << bytes;
}

std::string GuiTest::read_file(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool GuiTest::exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

std::string GuiTest::editor_text() { return tcl({state.window.textbox, "get", "1.0", "end"}); }

void GuiTest::forget_pending_save() { state.session->cancel_armed_save(); }

std::string GuiTest::focus() { return tcl({"focus"}); }

void GuiTest::press_key(const char* keysym, int modifiers) {
  std::string target = focus();
  ASSERT_FALSE(target.empty()) << keysym;
  tcl({"event", "generate", target, "<KeyPress>", "-keysym", keysym, "-state", modifiers});
  tcl({"event", "generate", target, "<KeyRelease>", "-keysym", keysym, "-state", modifiers});
  drain();
  tcl({"update"});
}
