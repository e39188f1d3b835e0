// Save and load of a 1 MiB note with 10,000 format ranges, against the floor
// of the raw Tk calls they cannot do without: reading the text, the tag
// names and each tag's ranges for a save; emptying the editor, inserting the
// text and adding each range for a load. Also the part of a save that stays on
// the UI thread once a writer thread takes the rest, and what a history
// snapshot adds to a save. For a 5 MB note with 250,000 ranges, the part of a
// save that stays on the UI thread, and a key handled while the writer works.
//
// Usage: bench_storage [REPETITIONS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/startup.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/atomic_write.h"
#include "core/console.h"
#include "core/disk.h"
#include "core/format_kinds.h"
#include "core/history.h"
#include "core/note_file.h"
#include "raw_tcl.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

using bench::BenchNote;
using bench::BenchRange;
using bench::time_ms;

/// Allowed ratio of a whole inline save to its floor.
constexpr double WHOLE_SAVE_TARGET = 2.0;
/// Allowed ratio of a save's UI-thread part to the floor: reading the editor is all it should do.
constexpr double UI_SAVE_TARGET = 1.2;
/// Allowed ratio of a save taking a snapshot to one that does not: one file copy at most.
constexpr double SNAPSHOT_TARGET = 2.0;
/// Allowed ratio of a load to its floor.
constexpr double LOAD_TARGET = 1.5;

/// Lets the editor finish its layout work so that no operation pays for the one before.
void settle(app::AppState& state) {
  tk::call(state.interp, {state.window.textbox, "count", "-update", "-ypixels", "1.0", "end"});
  tk::drain_events();
}

/// Empties the editor and forgets its format tags, as at start-up. Marked as a load's change, so it
/// arms no save of its own and leaves no undo step.
void clear_editor(app::AppState& state) {
  state.changes.begin_load();
  tk::call(state.interp, {state.window.textbox, "delete", "1.0", "end"});
  for (const std::string& tag : tk::call_list(state.interp, {state.window.textbox, "tag", "names"}))
    if (core::is_format_tag(tag)) tk::call(state.interp, {state.window.textbox, "tag", "delete", tag});
  state.changes.end_load();
  settle(state);
}

/// Exits with a message when the editor does not hold the note and its last range.
void check_editor(app::AppState& state, const BenchNote& note, const char* after) {
  bool same_text = tk::call(state.interp, {state.window.textbox, "get", "1.0", "end"}) == note.text;
  const BenchRange& last = note.ranges.back();
  bool same_tag = tk::call(state.interp, {state.window.textbox, "tag", "ranges", last.tag}) == last.start + " " + last.end;
  std::string font = tk::call(state.interp, {state.window.textbox, "tag", "cget", last.tag, "-font"});
  bool same_look = font == core::find_kind(last.kind)->load_font;
  if (!same_text || !same_tag || !same_look) {
    std::fprintf(stderr, "bench_storage: the editor does not hold the note after %s\n", after);
    std::exit(1);
  }
}

/// Exits with a message unless the console printed exactly one line starting with `expected`.
void expect_line(std::vector<std::string>& lines, const char* expected) {
  if (lines.size() != 1 || !lines[0].starts_with(expected)) {
    std::fprintf(stderr, "bench_storage: expected one line \"%s...\", got %zu:\n", expected, lines.size());
    for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
    std::exit(1);
  }
  lines.clear();
}

/// Returns how many entries history/ holds (0 when it is missing).
size_t history_count(const app::AppState& state) {
  std::error_code ignored;
  std::filesystem::path dir = core::history_dir(state.data_dir);
  if (!std::filesystem::is_directory(dir, ignored)) return 0;
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir, ignored),
                                           std::filesystem::directory_iterator()));
}

/// Every measurement of one note, in milliseconds.
struct Timings {
  std::vector<double> save_app, save_floor, ui_save_app, ui_save_floor, snapshot_save, plain_save;
  std::vector<double> load_app, load_floor, fresh_app, fresh_floor;
  std::vector<double> json_write, json_read, file_write, file_copy, writer_wait;
};

/// Times the program's operation and its baseline in turn, the order alternating between repetitions.
template <typename App, typename Floor>
void time_pair(int rep, App&& app_op, Floor&& floor_op, std::vector<double>& app_ms, std::vector<double>& floor_ms) {
  for (int k = 0; k < 2; ++k) {
    if ((k == 0) == (rep % 2 == 0))
      app_ms.push_back(app_op());
    else
      floor_ms.push_back(floor_op());
  }
}

/// Prints a row of a program's operation against its baseline.
void print_row(const std::string& measure, const std::vector<double>& app_ms, const std::vector<double>& floor_ms,
               double target, const bench::NoteSize& size = bench::ONE_MIB_NOTE) {
  std::printf("row\t%s (%s)\t%.3f\t%.3f\tms\t%.2f\n", measure.c_str(), size.label, bench::median(app_ms),
              bench::median(floor_ms), target);
}

/// Prints a line of where some of the time goes.
void print_part(const char* part, const std::vector<double>& ms) {
  std::printf("info\t%s\t%.1f ms\n", part, bench::median(ms));
}

/// Returns the Tk command of the editor itself. The program's change watch renames it aside (as
/// "<path>.pw_inner") and puts a wrapper in its place; the floor calls Tk directly, as a bare
/// program would, so the wrapper's cost stays on the program's side.
std::string raw_widget_command(app::AppState& state) {
  std::string inner = state.window.textbox + ".pw_inner";
  if (tk::call(state.interp, {"info", "commands", inner}) == inner) return inner;
  std::fprintf(stderr, "bench_storage: warning: the editor's own command was not found; the floor goes through %s\n",
               state.window.textbox.c_str());
  return state.window.textbox;
}

/// Times the UI thread's part of a save with the writer on; `meanwhile` runs while the writer works,
/// and the rest of the writer's time goes to `writer_part`.
double time_ui_save(app::AppState& state, std::vector<std::string>& lines, std::vector<double>& writer_part,
                    const std::function<void()>& meanwhile = {}) {
  double took = time_ms([&] { storage::save_note(state); });
  if (meanwhile) meanwhile();
  writer_part.push_back(time_ms([&] { storage::wait_for_saves(state); }));
  expect_line(lines, "Notes with formatting saved");
  settle(state);
  return took;
}

/// Times the raw reads a save needs.
double time_save_floor(app::AppState& state, const bench::Words& words) {
  double took = time_ms([&] { bench::save_floor(state.interp, words); });
  settle(state);
  return took;
}

/// Times save and load of the note; prints its rows.
void bench_note(app::AppState& state, const BenchNote& note, int repetitions, std::vector<std::string>& lines) {
  core::NoteData data = bench::note_data(note);
  std::string bytes = core::write_note_json(data);
  bench::write_file(state.filepath, bytes);
  clear_editor(state);
  storage::load_note(state);
  expect_line(lines, "Note loaded");
  settle(state);
  check_editor(state, note, "the first load");
  // The first save takes the history's first snapshot; from then on one is due only when forced.
  storage::save_note(state);
  expect_line(lines, "Notes with formatting saved");
  if (history_count(state) != 1) {
    std::fprintf(stderr, "bench_storage: the first save kept no snapshot\n");
    std::exit(1);
  }
  if (bench::read_file(state.filepath) != bytes)
    std::fprintf(stderr, "bench_storage: warning: the saved file differs from the loaded one\n");

  bench::Words words = bench::make_words(raw_widget_command(state));
  Timings ms;
  for (int rep = 0; rep < repetitions; ++rep) {
    // The whole save on the calling thread, as tests and a closing window run it.
    time_pair(
        rep,
        [&] {
          double took = time_ms([&] { storage::save_note(state); });
          expect_line(lines, "Notes with formatting saved");
          settle(state);
          return took;
        },
        [&] { return time_save_floor(state, words); }, ms.save_app, ms.save_floor);

    // With the writer thread, as the program runs: the UI thread reads the editor and hands it over.
    storage::enable_background_saves(state);
    time_pair(
        rep, [&] { return time_ui_save(state, lines, ms.writer_wait); },
        [&] { return time_save_floor(state, words); }, ms.ui_save_app, ms.ui_save_floor);
    state.session->stop_background_saves();

    // An inline save that copies the file it replaces into history/ first, against one that does not.
    time_pair(
        rep,
        [&] {
          std::error_code ignored;
          std::filesystem::remove_all(core::history_dir(state.data_dir), ignored);
          double took = time_ms([&] { storage::save_note(state); });
          expect_line(lines, "Notes with formatting saved");
          if (history_count(state) != 1) {
            std::fprintf(stderr, "bench_storage: a save with a snapshot due kept none\n");
            std::exit(1);
          }
          settle(state);
          return took;
        },
        [&] {
          double took = time_ms([&] { storage::save_note(state); });
          expect_line(lines, "Notes with formatting saved");
          if (history_count(state) != 1) {
            std::fprintf(stderr, "bench_storage: a save with no snapshot due kept one\n");
            std::exit(1);
          }
          settle(state);
          return took;
        },
        ms.snapshot_save, ms.plain_save);

    // Loading while the editor holds the note and its tags (a note chosen from the list).
    time_pair(
        rep,
        [&] {
          double took = time_ms([&] { storage::load_note(state); });
          expect_line(lines, "Note loaded");
          settle(state);
          if (rep == 0) check_editor(state, note, "a load");
          return took;
        },
        [&] {
          double took = time_ms([&] { bench::load_floor(state.interp, words, note, false); });
          settle(state);
          if (rep == 0) check_editor(state, note, "the floor's load");
          return took;
        },
        ms.load_app, ms.load_floor);

    // Loading into an empty editor without tags (start-up): every tag is new and needs its look.
    time_pair(
        rep,
        [&] {
          clear_editor(state);
          double took = time_ms([&] { storage::load_note(state); });
          expect_line(lines, "Note loaded");
          settle(state);
          if (rep == 0) check_editor(state, note, "a load into an empty editor");
          return took;
        },
        [&] {
          clear_editor(state);
          double took = time_ms([&] { bench::load_floor(state.interp, words, note, true); });
          settle(state);
          if (rep == 0) check_editor(state, note, "the floor's load into an empty editor");
          return took;
        },
        ms.fresh_app, ms.fresh_floor);

    // Parts of the program's time that no Tk call accounts for.
    std::string written;
    ms.json_write.push_back(time_ms([&] { written = core::write_note_json(data); }));
    ms.json_read.push_back(time_ms([&] { core::read_note_json(bytes); }));
    core::Error err;
    std::string side_file = state.data_dir + "/bench-side-file";
    ms.file_write.push_back(time_ms([&] { core::write_file_atomic(core::real_disk(), side_file, written, &err); }));
    ms.file_copy.push_back(time_ms([&] {
      std::string copy;
      core::Error reason;
      core::real_disk().read_file(state.filepath, &copy, &reason);
      core::write_file_atomic(core::real_disk(), side_file, copy, &err);
    }));
  }

  print_row("Save note, whole save inline", ms.save_app, ms.save_floor, WHOLE_SAVE_TARGET);
  print_row("Save note, UI-thread part (writer on)", ms.ui_save_app, ms.ui_save_floor, UI_SAVE_TARGET);
  print_row("Save inline, snapshot due vs none due", ms.snapshot_save, ms.plain_save, SNAPSHOT_TARGET);
  print_row("Load note, editor holding it", ms.load_app, ms.load_floor, LOAD_TARGET);
  print_row("Load note, empty editor", ms.fresh_app, ms.fresh_floor, LOAD_TARGET);
  std::printf("info\tnote file size\t%.2f MiB\n", bytes.size() / 1048576.0);
  print_part("save: JSON writing", ms.json_write);
  print_part("save: file write, fsync, rename", ms.file_write);
  print_part("save: writer thread's part, seen from the UI", ms.writer_wait);
  std::vector<double> extra;
  for (size_t i = 0; i < std::min(ms.snapshot_save.size(), ms.plain_save.size()); ++i)
    extra.push_back(ms.snapshot_save[i] - ms.plain_save[i]);
  print_part("snapshot: extra time of the save", extra);
  print_part("snapshot: one file copy (read, crash-safe write)", ms.file_copy);
  print_part("load: JSON reading and checking", ms.json_read);
}

/// For the large note, the part of a save that can keep a key waiting: the UI thread's read of the
/// editor, against the same reads made raw. A key pressed while the writer thread builds and writes
/// the file is handled at once; that is timed too.
void bench_large_save(app::AppState& state, const bench::NoteSize& size, int repetitions,
                      std::vector<std::string>& lines) {
  BenchNote note = bench::make_note(size);
  bench::write_file(state.filepath, core::write_note_json(bench::note_data(note)));
  clear_editor(state);
  storage::load_note(state);
  expect_line(lines, "Note loaded");
  settle(state);
  bench::Words words = bench::make_words(raw_widget_command(state));
  storage::enable_background_saves(state);
  std::vector<double> ui_app, ui_floor, key_during_write, writer_part;
  for (int rep = 0; rep < repetitions; ++rep) {
    time_pair(
        rep,
        [&] {
          return time_ui_save(state, lines, writer_part, [&] {
            // A key goes through the editor's bindings and text change while the writer works.
            key_during_write.push_back(time_ms([&] {
              tk::call(state.interp, {"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", "x"});
              tk::call(state.interp, {"event", "generate", state.window.textbox, "<KeyRelease>", "-keysym", "x"});
            }));
            // The save that key armed is not part of this measure.
            state.session->cancel_armed_save();
          });
        },
        [&] { return time_save_floor(state, words); }, ui_app, ui_floor);
  }
  state.session->stop_background_saves();
  print_row("Save note, UI-thread part (writer on)", ui_app, ui_floor, UI_SAVE_TARGET, size);
  print_part("large save: a key handled while the writer writes", key_during_write);
  print_part("large save: writer thread's part, seen from the UI", writer_part);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  const bench::TempDir temp("bench_storage");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });

  Tcl_Interp* interp = bench::start_interp("bench_storage", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), base + "/Pennywren");
  tk::pump_events(150);  // start-up's own timers run before anything is measured
  lines.clear();

  std::printf("info\tsave/load repetitions\t%d\n", repetitions);
  bench_note(state, bench::make_note(bench::ONE_MIB_NOTE), repetitions, lines);
  bench_large_save(state, bench::FIVE_MB_NOTE, repetitions, lines);

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
