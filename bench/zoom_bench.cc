// One zoom step of the program's editor holding the 1 MiB, 10,000-range note, against Tk resizing the
// same fonts by itself: `font configure` of copies of the program's named fonts, which a bare text
// widget holding the same text and tags shows. The program starts for real in this process with the
// note in its data directory (spelling off, links and list looks on); the bare widget sits in a
// second top-level window of the same interpreter, with fonts of its own so that a step of one side
// lays out only that side's text. A step of the program is Control+plus or Control+minus sent through
// `event generate -when now` (the zoom stores itself in preferences.json as it does for a person),
// then the idle work it left (the redraw); the bare side sets the same sizes. Between steps, untimed,
// both widgets finish laying out their whole text, so each step starts from a settled widget.
//
// Usage: bench_zoom [STEPS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_events.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/data_files.h"
#include "core/format_kinds.h"
#include "core/note_file.h"
#include "editing/line_marks.h"
#include "raw_tcl.h"
#include "state/app_state.h"
#include "state/zoom.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

using bench::pump_until;

/// Allowed ratio of the program's step to Tk's own.
constexpr double TARGET_RATIO = 1.5;
/// The bare text widget and what its fonts' names begin with.
constexpr const char* BARE_WINDOW = ".bare_zoom";
constexpr const char* BARE_TEXT = ".bare_zoom.text";
constexpr const char* BARE_FONT_PREFIX = "Bare";

/// One font the step resizes: the program's, the bare widget's copy and its size at 100 %.
struct StepFont {
  std::string program;
  std::string bare;
  int size;
};

/// Returns the program's fonts a step resizes (the editor's and the loaded tags'), with their bare copies made.
std::vector<StepFont> copy_fonts(Tcl_Interp* interp) {
  std::vector<std::string> names = {app::EDITOR_TEXT_FONT};
  for (const core::FormatKind& kind : core::FORMAT_KINDS)
    if (!kind.load_font.empty()) names.emplace_back(kind.load_font);
  std::vector<StepFont> fonts;
  for (const std::string& name : names) {
    std::string bare = BARE_FONT_PREFIX + name;
    std::vector<tk::Arg> words;
    words.emplace_back("font");
    words.emplace_back("create");
    words.emplace_back(bare);
    for (const std::string& option : tk::call_list(interp, {"font", "configure", name})) words.emplace_back(option);
    tk::call_words(interp, words);
    fonts.push_back({name, bare, std::stoi(tk::call(interp, {"font", "configure", name, "-size"}))});
  }
  return fonts;
}

/// Builds the bare widget as a plain Tk program would: the program editor's options, the note inserted and
/// tagged with raw calls, each tag then given the bare copy of its font.
void build_bare_editor(Tcl_Interp* interp, const bench::BenchNote& note) {
  tk::call(interp, {"toplevel", BARE_WINDOW});
  tk::call(interp, {"wm", "geometry", BARE_WINDOW, "400x450+0+0"});
  tk::call(interp, {"text", BARE_TEXT, "-wrap", "word", "-background", "#171717", "-foreground", "#DCE4EE",
                    "-insertbackground", "#DCE4EE", "-borderwidth", 0, "-highlightthickness", 0, "-padx", 6,
                    "-pady", 6, "-undo", 1, "-font", std::string(BARE_FONT_PREFIX) + app::EDITOR_TEXT_FONT});
  tk::call(interp, {"pack", BARE_TEXT, "-side", "left", "-fill", "both", "-expand", 1});
  bench::Words words = bench::make_words(BARE_TEXT);
  bench::load_floor(interp, words, note, true);
  for (const bench::BenchRange& range : note.ranges) {
    const core::FormatKind* kind = core::find_kind(range.kind);
    if (kind == nullptr || kind->load_font.empty()) continue;
    tk::call(interp, {BARE_TEXT, "tag", "configure", range.tag, "-font",
                      std::string(BARE_FONT_PREFIX) + std::string(kind->load_font)});
  }
}

/// Lays out the widget's whole text, then shows its middle (not timed).
void settle(Tcl_Interp* interp, const std::string& path) {
  tk::call(interp, {path, "count", "-update", "-ypixels", "1.0", "end"});
  tk::call(interp, {"update", "idletasks"});
}

}  // namespace

int main(int argc, char** argv) {
  int steps = argc > 1 ? std::atoi(argv[1]) : 40;
  const bench::TempDir temp("bench_zoom");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  bench::BenchNote note = bench::make_note(bench::ONE_MIB_NOTE);
  const std::string data_dir = bench::data_dir_with_note(base, note, bench::SPELLING_OFF);
  const std::string note_path = core::join_path(data_dir, core::NOTE_FILE_NAME);

  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  Tcl_Interp* interp = bench::start_interp("bench_zoom", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), data_dir);
  storage::enable_background_saves(state);
  if (lines.empty() || !lines.back().starts_with("Note loaded")) {
    std::fprintf(stderr, "bench_zoom: the program did not load the note\n");
    return 1;
  }
  const std::vector<StepFont> fonts = copy_fonts(interp);
  build_bare_editor(interp, note);
  const std::string sides[2] = {state.window.textbox, BARE_TEXT};
  if (!bench::wait_until_mapped(interp, {sides[0], sides[1]})) {
    std::fprintf(stderr, "bench_zoom: the editors were not mapped\n");
    return 1;
  }
  tk::pump_events(300);  // start-up's own timers (the raise) run before anything is measured
  std::vector<std::function<void()>> after_paint = std::move(state.views.after_first_paint);
  state.views.after_first_paint.clear();
  for (const std::function<void()>& step : after_paint) step();
  if (!pump_until([&] { return !state.marks->busy(); }, 600000)) {
    std::fprintf(stderr, "bench_zoom: the note was not marked\n");
    return 1;
  }
  for (const std::string& side : sides) {
    tk::call(interp, {side, "see", "5000.0"});
    settle(interp, side);
  }
  tk::call(interp, {"update"});
  const std::string note_bytes = bench::read_file(note_path);

  std::vector<double> ms[2];
  for (int step = 0; step < steps; ++step) {
    // In and out in turn: 110 %, 100 %, 110 % ...
    const bool in = step % 2 == 0;
    const int percent = in ? 110 : 100;
    for (int k = 0; k < 2; ++k) {
      const int which = (step / 2 + k) % 2;  // alternate which side goes first
      if (which == 0) {
        tk::call(interp, {"focus", "-force", sides[0]});
        tk::call(interp, {"update"});
        ms[0].push_back(bench::time_ms([&] {
          tk::call(interp, {"event", "generate", sides[0], "<KeyPress>", "-keysym", in ? "plus" : "minus", "-state",
                            in ? 5 : 4, "-when", "now"});
          tk::call(interp, {"update", "idletasks"});
        }));
      } else {
        ms[1].push_back(bench::time_ms([&] {
          for (const StepFont& font : fonts)
            tk::call(interp, {"font", "configure", font.bare, "-size",
                              percent == 100 ? font.size : app::zoomed_size(font.size, percent)});
          tk::call(interp, {"update", "idletasks"});
        }));
      }
      settle(interp, sides[which]);
    }
    if (state.zoom->percent() != percent) {
      std::fprintf(stderr, "bench_zoom: the key did not zoom the editor\n");
      return 1;
    }
  }
  storage::wait_for_saves(state);
  if (bench::read_file(note_path) != note_bytes) {
    std::fprintf(stderr, "bench_zoom: zooming changed the note file\n");
    return 1;
  }

  std::printf("info\tzoom steps per editor\t%d\n", steps);
  std::printf("info\tzoom step: 90th percentile, Pennywren, bare widget\t%.2f ms, %.2f ms\n",
              bench::percentile(ms[0], 0.9), bench::percentile(ms[1], 0.9));
  std::printf("row\tZoom step, handled and redrawn (%s)\t%.3f\t%.3f\tms\t%.2f\n", bench::ONE_MIB_NOTE.label,
              bench::median(ms[0]), bench::median(ms[1]), TARGET_RATIO);

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
