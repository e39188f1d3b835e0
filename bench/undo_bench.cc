// Undo of a select-all delete of a 5 MB note with 50,000 format ranges,
// against a load of the same note: both start from the same editor, emptied by
// the delete (its format tags still defined), and both end with the note's
// text and every range back in place.
//
// Usage: bench_undo [REPETITIONS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "app/context_menu.h"
#include "app/startup.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/disk.h"
#include "core/format_kinds.h"
#include "core/note_file.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"
#include "widgets/editor.h"

namespace {

using bench::time_ms;

/// The note: one range on each of its 50,000 lines.
constexpr bench::NoteSize UNDO_NOTE{5000000, 50000, "5 MB, 50,000 ranges"};

/// Allowed ratio of the undo to the load.
constexpr double UNDO_TARGET = 1.5;

/// Lets the editor finish its layout work so that no operation pays for the one before.
void settle(app::AppState& state) {
  tk::call(state.interp, {state.window.textbox, "count", "-update", "-ypixels", "1.0", "end"});
  tk::drain_events();
}

/// Drops the save a change armed: saves are no part of these measures.
void drop_save(app::AppState& state) {
  state.session->cancel_armed_save();
}

/// Exits with a message unless the console printed exactly one line starting with `expected`.
void expect_line(std::vector<std::string>& lines, const char* expected) {
  if (lines.size() != 1 || !lines[0].starts_with(expected)) {
    std::fprintf(stderr, "bench_undo: expected one line \"%s...\", got %zu:\n", expected, lines.size());
    for (const std::string& line : lines) std::fprintf(stderr, "  %s\n", line.c_str());
    std::exit(1);
  }
  lines.clear();
}

/// Exits with a message unless the editor holds exactly the note's text and ranges.
void check_editor(app::AppState& state, const bench::BenchNote& note, bool every_range, const char* after) {
  bool same = widgets::editor_text(state.editor) == note.text;
  if (same && every_range) {
    std::vector<widgets::TagSpans> tags = widgets::editor_tag_spans(state.editor, core::FORMAT_TAG_PREFIX);
    size_t covered = 0;
    for (const widgets::TagSpans& tag : tags) covered += tag.spans.empty() ? 0 : 1;
    same = covered == note.ranges.size();
    for (size_t i = 0; same && i < note.ranges.size(); ++i) {
      const bench::BenchRange& range = note.ranges[i];
      std::string found = tk::call(state.interp, {state.window.textbox, "tag", "ranges", range.tag});
      same = found == range.start + " " + range.end;
    }
  } else if (same) {
    const bench::BenchRange& last = note.ranges.back();
    same = tk::call(state.interp, {state.window.textbox, "tag", "ranges", last.tag}) == last.start + " " + last.end;
  }
  if (!same) {
    std::fprintf(stderr, "bench_undo: the editor does not hold the note after %s\n", after);
    std::exit(1);
  }
}

/// Selects the whole text and deletes the selection, as Ctrl+A then Delete do; returns its time.
double select_all_delete(app::AppState& state) {
  tk::call(state.interp, {state.window.textbox, "tag", "add", "sel", "1.0", "end"});
  double took = time_ms([&] { tk::call(state.interp, {state.window.textbox, "delete", "sel.first", "sel.last"}); });
  drop_save(state);
  if (widgets::editor_text(state.editor) != "\n") {
    std::fprintf(stderr, "bench_undo: the select-all delete left text behind\n");
    std::exit(1);
  }
  settle(state);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  const bench::TempDir temp("bench_undo");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });

  Tcl_Interp* interp = bench::start_interp("bench_undo", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), base + "/Pennywren");
  tk::pump_events(150);  // start-up's own timers run before anything is measured
  lines.clear();

  bench::BenchNote note = bench::make_note(UNDO_NOTE);
  bench::write_file(state.filepath, core::write_note_json(bench::note_data(note)));
  storage::load_note(state);
  expect_line(lines, "Note loaded");
  settle(state);
  check_editor(state, note, true, "the first load");

  std::vector<double> undo_ms, load_ms, delete_ms, redo_ms;
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int k = 0; k < 2; ++k) {
      delete_ms.push_back(select_all_delete(state));
      if ((k == 0) == (rep % 2 == 0)) {
        undo_ms.push_back(time_ms([&] {
          if (!app::undo_note(state)) {
            std::fprintf(stderr, "bench_undo: there was nothing to undo\n");
            std::exit(1);
          }
        }));
        drop_save(state);
        settle(state);
        check_editor(state, note, rep == 0, "the undo");
        if (rep == 0) {
          // Redo deletes again and a second undo puts everything back once more.
          redo_ms.push_back(time_ms([&] { app::redo_note(state); }));
          drop_save(state);
          settle(state);
          if (widgets::editor_text(state.editor) != "\n") {
            std::fprintf(stderr, "bench_undo: the redo left text behind\n");
            std::exit(1);
          }
          app::undo_note(state);
          drop_save(state);
          settle(state);
          check_editor(state, note, true, "an undo after a redo");
        }
      } else {
        load_ms.push_back(time_ms([&] { storage::load_note(state); }));
        expect_line(lines, "Note loaded");
        settle(state);
        check_editor(state, note, rep == 0, "the load");
      }
    }
  }

  std::printf("row\tUndo of a select-all delete vs a load (%s)\t%.3f\t%.3f\tms\t%.2f\n", UNDO_NOTE.label,
              bench::median(undo_ms), bench::median(load_ms), UNDO_TARGET);
  std::printf("info\tundo: the select-all delete it undoes\t%.1f ms\n", bench::median(delete_ms));
  std::printf("info\tundo: a redo of that delete\t%.1f ms\n", bench::median(redo_ms));

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
