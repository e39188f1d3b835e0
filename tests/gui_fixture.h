// A fixture that starts the real program's windows in a fresh interpreter
// with a private data directory, and records the console lines.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/app_state.h"
#include "core/disk.h"
#include "core/env.h"
#include "fake_timers.h"
#include "storage/note_session.h"
#include "tk/call.h"

/// Runs start-up for one test; files can be prepared in `dir` before start().
struct GuiTest : ::testing::Test {
  std::unique_ptr<core::Disk> own_disk;  // a test's own disk (use_disk), which outlives the state's threads
  std::optional<core::SystemEnv> env;  // over `disk`, made at start-up; it outlives the state
  FakeTimers fake_timers;          // the program's timers after use_fake_time(); they outlive the state
  app::AppState state;
  Tcl_Interp* interp = nullptr;
  core::Disk* disk = &core::real_disk();
  std::string dir;                 // the data directory
  std::vector<std::string> lines;  // console lines printed so far

  void SetUp() override;
  void TearDown() override;

  /// Makes a disk of type `D` from `args` the one start() runs the program on, kept until the state and
  /// its threads are gone; call before start().
  template <typename D, typename... Args>
  D& use_disk(Args&&... args) {
    auto made = std::make_unique<D>(std::forward<Args>(args)...);
    D& kept = *made;
    own_disk = std::move(made);
    disk = own_disk.get();
    return kept;
  }
  /// Puts the program's timers on `fake_timers`; call before start(). Time then moves only by advance().
  void use_fake_time();
  /// Runs every start-up step into `state`.
  void start();
  /// Runs the work that waits for the window's first paint (background saves, the display-only marks),
  /// as once the window has painted; start() leaves it waiting.
  void run_after_first_paint();
  /// Returns the console lines printed since the last call, and forgets them.
  std::vector<std::string> take_lines();
  /// Runs one Tk command on the test's interpreter; returns its result.
  std::string tcl(std::initializer_list<tk::Arg> words);
  /// Handles events for `ms` milliseconds.
  void pump(int ms);
  /// Handles events until `done` holds, for at most `limit_ms` (a bound, not a wait); false at the bound.
  template <typename Done>
  bool pump_until(Done done, int limit_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pump(10);
    }
    return true;
  }
  /// Handles every Tk event that is ready now, without waiting.
  void drain();
  /// Returns the widget with the keyboard focus ("" when none of the program's has it).
  std::string focus();
  /// Presses and releases a key where the focus is, as the keyboard sends it (`modifiers`: the event's
  /// state bits), then handles what it left to do.
  void press_key(const char* keysym, int modifiers = 0);
  /// Handles events, waiting for them, until `widget` is mapped; then handles what is ready (layout included).
  void wait_mapped(const std::string& widget);
  /// Handles ready Tk events, moves fake time `ms` forward (running what falls due), then handles events again.
  void advance(int ms);
  /// Returns the path of `name` in the data directory.
  std::string path(const std::string& name) const;
  /// Writes a file in the data directory.
  void write_file(const std::string& name, const std::string& bytes) const;
  /// Reads a file of the data directory ("" if missing).
  std::string read_file(const std::string& name) const;
  /// Returns true if a file or directory `name` exists in the data directory.
  bool exists(const std::string& name) const;
  /// Drops a save that setting up the test armed, so the test sees only what it does itself.
  void forget_pending_save();
  /// Returns the editor's whole text (with its closing newline).
  std::string editor_text();
};
