// A key press in the program's editor holding the 1 MiB, 10,000-range note,
// with spelling (US English) and links on and the whole note marked, against
// the same key in a bare Tk text widget (with its scroll bar) holding the
// same text and tags. The program starts for real in this process with
// the note in its data directory and its writer thread on; the bare widget
// sits in a second top-level window of the same interpreter. Each key is a
// press and a release sent through `event generate -when now`, then the idle
// work they left (the redraw) is run; the two widgets take turns key by key.
//
// Usage: bench_keys [KEYS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "editing/line_marks.h"
#include "editing/spelling.h"
#include "state/app_state.h"
#include "app/startup.h"
#include "bench_events.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/disk.h"
#include "core/note_file.h"
#include "raw_tcl.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

using bench::pump_until;

/// Allowed ratio of the program's key to the bare widget's.
constexpr double TARGET_RATIO = 1.2;
/// Where the cursor types: the middle of the note, inside its formatted lines.
constexpr const char* TYPING_POSITION = "5000.50";
/// The bare text widget and its scroll bar.
constexpr const char* BARE_WINDOW = ".bare_keys";
constexpr const char* BARE_TEXT = ".bare_keys.text";
constexpr const char* BARE_BAR = ".bare_keys.bar";

/// Builds the bare widget as a plain Tk program would: same options as the program's editor, the
/// classic scroll bar wiring, the note inserted and tagged with raw calls.
void build_bare_editor(Tcl_Interp* interp, const bench::BenchNote& note) {
  tk::call(interp, {"toplevel", BARE_WINDOW});
  tk::call(interp, {"wm", "geometry", BARE_WINDOW, "400x450+0+0"});
  tk::call(interp, {"text", BARE_TEXT, "-wrap", "word", "-background", "#171717", "-foreground", "#DCE4EE",
                    "-insertbackground", "#DCE4EE", "-borderwidth", 0, "-highlightthickness", 0, "-padx", 6,
                    "-pady", 6, "-undo", 1, "-font", "TkTextFont", "-yscrollcommand",
                    std::string(BARE_BAR) + " set"});
  tk::call(interp, {"scrollbar", BARE_BAR, "-orient", "vertical", "-width", 9, "-command",
                    std::string(BARE_TEXT) + " yview"});
  tk::call(interp, {"pack", BARE_BAR, "-side", "right", "-fill", "y"});
  tk::call(interp, {"pack", BARE_TEXT, "-side", "left", "-fill", "both", "-expand", 1});
  bench::Words words = bench::make_words(BARE_TEXT);
  bench::load_floor(interp, words, note, true);  // the program created the named fonts the tags use
}

/// Finishes both widgets' layout, puts each cursor at the typing position and shows it.
void prepare_widget(Tcl_Interp* interp, const std::string& path) {
  tk::call(interp, {path, "count", "-update", "-ypixels", "1.0", "end"});
  tk::call(interp, {path, "mark", "set", "insert", TYPING_POSITION});
  tk::call(interp, {path, "see", "insert"});
}

/// Returns the widget's character count.
long char_count(Tcl_Interp* interp, const std::string& path) {
  return std::stol(tk::call(interp, {path, "count", "-chars", "1.0", "end"}));
}

/// Gives the widget the keyboard focus and lets every event that causes settle (not timed).
void focus_on(Tcl_Interp* interp, const std::string& path) {
  tk::call(interp, {"focus", "-force", path});
  tk::call(interp, {"update"});
}

/// Presses and releases "a" in the widget and runs the work it leaves; returns the milliseconds taken.
double type_key(Tcl_Interp* interp, const std::string& path) {
  return bench::time_ms([&] {
    tk::call(interp, {"event", "generate", path, "<KeyPress>", "-keysym", "a", "-when", "now"});
    tk::call(interp, {"event", "generate", path, "<KeyRelease>", "-keysym", "a", "-when", "now"});
    tk::call(interp, {"update", "idletasks"});
    tk::drain_events();
  });
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 300;
  const bench::TempDir temp("bench_keys");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  bench::BenchNote note = bench::make_note(bench::ONE_MIB_NOTE);
  const std::string data_dir = bench::data_dir_with_note(base, note, bench::SPELLING_ON);

  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  Tcl_Interp* interp = bench::start_interp("bench_keys", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), data_dir);
  storage::enable_background_saves(state);
  storage::watch_note_file(state);
  if (lines.empty() || !lines.back().starts_with("Note loaded")) {
    std::fprintf(stderr, "bench_keys: the program did not load the note\n");
    return 1;
  }
  build_bare_editor(interp, note);
  const std::string sides[2] = {state.window.textbox, BARE_TEXT};
  if (!bench::wait_until_mapped(interp, {sides[0], sides[1]})) {
    std::fprintf(stderr, "bench_keys: the editors were not mapped\n");
    return 1;
  }
  tk::pump_events(300);  // start-up's own timers (the raise) run before anything is measured
  // What waits for the first paint runs (the marks of links and list items), then spelling starts; the
  // keys are pressed once the whole note is marked.
  std::vector<std::function<void()>> after_paint = std::move(state.views.after_first_paint);
  state.views.after_first_paint.clear();
  for (const std::function<void()>& step : after_paint) step();
  editing::start_spelling(state);
  if (!pump_until([&] { return state.spelling->ready() && state.spelling->on(); }, 20000)) {
    std::fprintf(stderr, "bench_keys: spelling did not start (is hunspell-en-us installed?)\n");
    return 1;
  }
  if (!pump_until([&] { return !state.marks->busy(); }, 600000)) {
    std::fprintf(stderr, "bench_keys: the note was not marked\n");
    return 1;
  }
  long before[2];
  for (int k = 0; k < 2; ++k) {
    prepare_widget(interp, sides[k]);
    before[k] = char_count(interp, sides[k]);
  }
  tk::call(interp, {"update"});

  std::vector<double> ms[2];
  for (int key = 0; key < keys; ++key) {
    for (int k = 0; k < 2; ++k) {
      int which = (key + k) % 2;  // alternate which widget goes first
      focus_on(interp, sides[which]);
      ms[which].push_back(type_key(interp, sides[which]));
    }
  }
  storage::wait_for_saves(state);
  for (int k = 0; k < 2; ++k) {
    if (char_count(interp, sides[k]) != before[k] + keys) {
      std::fprintf(stderr, "bench_keys: %s did not take every key\n", sides[k].c_str());
      return 1;
    }
  }

  std::printf("info\tkey presses per editor\t%d\n", keys);
  std::printf("info\tkey: 90th percentile, Pennywren, bare widget\t%.2f ms, %.2f ms\n",
              bench::percentile(ms[0], 0.9), bench::percentile(ms[1], 0.9));
  std::printf("row\tKey press and release, handled and drawn, spelling and links on (%s)\t%.3f\t%.3f\tms\t%.2f\n",
              bench::ONE_MIB_NOTE.label, bench::median(ms[0]), bench::median(ms[1]), TARGET_RATIO);

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
