// Copying all of a 1 MiB note with 10,000 format ranges with Control+C, against
// the plain-text copy Tk's text widget makes (tk_textCopy): both take the same
// selection of the same editor. The program's copy keeps the text and the
// ranges; the HTML is built only when a program asks for it, timed apart.
//
// Usage: bench_clipboard [REPETITIONS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/note_file.h"
#include "state/app_state.h"
#include "state/commands.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"
#include "widgets/editor.h"

namespace {

using bench::time_ms;

/// Allowed ratio of the program's copy to the plain-text copy.
constexpr double COPY_TARGET = 1.2;

/// True when `got` has the size of `expected` and begins as it does. (Read back inside the same
/// program, Tk garbles a character that straddles two of its 4000-byte pieces, its own clipboard's too;
/// other programs get every byte.)
bool same_start(const std::string& got, const std::string& expected) {
  constexpr std::size_t PIECE = 3000;
  return got.size() >= expected.size() - 64 && got.compare(0, PIECE, expected, 0, PIECE) == 0;
}

void fail(const char* what) {
  std::fprintf(stderr, "bench_clipboard: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  const bench::TempDir temp("bench_clipboard");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });

  Tcl_Interp* interp = bench::start_interp("bench_clipboard", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), base + "/Pennywren");
  tk::pump_events(150);  // start-up's own timers run before anything is measured

  bench::BenchNote note = bench::make_note(bench::ONE_MIB_NOTE);
  bench::write_file(state.filepath, core::write_note_json(bench::note_data(note)));
  storage::load_note(state);
  tk::call(interp, {state.window.textbox, "count", "-update", "-ypixels", "1.0", "end"});
  tk::drain_events();
  const std::string& box = state.window.textbox;
  tk::call(interp, {box, "tag", "add", "sel", "1.0", "end - 1 chars"});
  const std::string selected = note.text.substr(0, note.text.size() - 1);

  std::vector<double> copy_ms, plain_ms, html_ms;
  for (int rep = 0; rep < repetitions; ++rep) {
    // Interleaved, each side first in turn.
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == (rep % 2 == 0)) {
        copy_ms.push_back(time_ms([&] { tk::call(interp, {app::COPY_COMMAND}); }));
        if (tk::call(interp, {"selection", "own", "-selection", "CLIPBOARD"}) != box) fail("the copy does not own the clipboard");
        if (rep == 0 && !same_start(tk::call(interp, {"clipboard", "get", "-type", "UTF8_STRING"}), selected))
          fail("the copy holds other text");
        // What a program asking for the HTML waits for (Tk serves it in pieces, as it would to another program).
        std::string html;
        html_ms.push_back(time_ms([&] {
          html = tk::call(interp, {"selection", "get", "-selection", "CLIPBOARD", "-type", "text/html"});
        }));
        if (html.find("<strong>") == std::string::npos) fail("the HTML holds no format");
      } else {
        plain_ms.push_back(time_ms([&] { tk::call(interp, {"tk_textCopy", box}); }));
        if (rep == 0 && !same_start(tk::call(interp, {"clipboard", "get", "-type", "UTF8_STRING"}), selected))
          fail("the plain copy holds other text");
      }
      tk::drain_events();
    }
  }

  std::printf("row\tCopy of all of a note vs a plain-text copy (%s)\t%.3f\t%.3f\tms\t%.2f\n",
              bench::ONE_MIB_NOTE.label, bench::median(copy_ms), bench::median(plain_ms), COPY_TARGET);
  std::printf("info\tclipboard: its HTML, built when a program asks\t%.1f ms\n", bench::median(html_ms));

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
