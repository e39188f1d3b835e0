// Resident memory with a large note loaded: the program against the bare
// window (bare_window.c) holding the same text and tags. Each side runs in a
// fresh process of this same binary, so neither pays for the other or for the
// driver: the program starts for real (start_app, writer thread, file watch)
// with the note in its data directory; the bare side builds the window with
// the Tcl/Tk C API and reads the text and the ranges from plain files. Both
// wait for the window to be mapped and the editor's layout to be complete, then
// read their own VmRSS. The program's side then saves once and reads it again.
// With the 1 MiB note, the program with spelling on is measured against the
// same program with it off plus what the dictionary alone adds to a process.
//
// Usage: bench_memory [RUNS]                  (runs under a display)
//        bench_memory --child pennywren|bare|spelling-on|spelling-off|dictionary DIR
//                                            (one side, one line of numbers)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <malloc.h>
#include <tk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/spell_checker.h"
#include "editing/line_marks.h"
#include "editing/spelling.h"
#include "core/history.h"
#include "state/app_state.h"
#include "app/startup.h"
#include "bare_window.h"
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

/// Allowed ratio of the program's resident size to the bare window's.
constexpr double TARGET_RATIO = 1.2;
/// The bare side's files: the editor's text as it is, and one range per line ("kind start end tag").
constexpr const char* TEXT_FILE = "note.txt";
constexpr const char* RANGES_FILE = "ranges.txt";

/// What one child measured, in KiB; -1 where its side has no such figure.
struct Sample {
  long loaded = -1;           // resident size with the note loaded and laid out
  long heap_used = -1;        // malloc'd and not freed (arenas and mapped blocks), loaded
  long heap_free = -1;        // freed but still held by malloc, loaded
  long saved = -1;            // resident size after one save (the bare side: the save's raw reads)
  long heap_used_saved = -1;  // malloc'd and not freed, after the save
  long heap_free_saved = -1;  // freed but still held by malloc, after the save
  long trimmed = -1;          // resident size once malloc_trim gave back what malloc kept, at the end
  long peak = -1;             // peak resident size over the whole run
};

/// How many numbers a child prints.
constexpr int SAMPLE_FIELDS = 8;

/// Reads malloc's own account: bytes in use and bytes freed but kept, in KiB.
void heap_kib(long* used, long* kept) {
  struct mallinfo2 info = mallinfo2();
  *used = static_cast<long>((info.uordblks + info.hblkhd) / 1024);
  *kept = static_cast<long>(info.fordblks / 1024);
}

/// Handles events until the editor is mapped, lets the start-up timers run, and finishes its layout.
bool settle_window(Tcl_Interp* interp, const std::string& textbox) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (tk::call(interp, {"winfo", "ismapped", textbox}) != "1") {
    if (std::chrono::steady_clock::now() > deadline) return false;
    tk::pump_events(10);
  }
  tk::pump_events(300);
  tk::call(interp, {textbox, "count", "-update", "-ypixels", "1.0", "end"});
  tk::call(interp, {"update"});
  return true;
}

/// Takes the figures after the save, gives malloc's kept memory back, and prints one line for the driver.
void finish_sample(Sample& s) {
  s.saved = bench::resident_kib();
  heap_kib(&s.heap_used_saved, &s.heap_free_saved);
  s.peak = bench::peak_resident_kib();
  malloc_trim(0);
  s.trimmed = bench::resident_kib();
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", s.loaded, s.heap_used, s.heap_free, s.saved, s.heap_used_saved,
              s.heap_free_saved, s.trimmed, s.peak);
  std::fflush(stdout);
}

/// The program's side: real start-up with the note in `dir`, then one save.
int run_pennywren_side(const char* argv0, const std::string& dir) {
  core::set_sink([](std::string_view) {});
  Tcl_Interp* interp = tk::create_interp(argv0);
  static app::AppState state;  // never torn down: the process ends right after its line
  app::start_app(state, interp, core::real_env(), dir);
  storage::enable_background_saves(state);
  storage::watch_note_file(state);
  if (!settle_window(interp, state.window.textbox)) return 1;
  Sample s;
  s.loaded = bench::resident_kib();
  heap_kib(&s.heap_used, &s.heap_free);
  storage::save_note(state);
  storage::wait_for_saves(state);
  tk::pump_events(400);  // the file watch sees the program's own write and lets it be
  tk::call(interp, {"update"});
  finish_sample(s);
  std::_Exit(0);
}

/// The program's side with the marks on and spelling on or off (its preferences beside `dir`), once the
/// whole note is marked.
int run_spelling_side(const char* argv0, const std::string& dir, bool on) {
  bench::private_preferences(dir + "/../spelling-" + (on ? "on" : "off"), on ? bench::SPELLING_ON : bench::SPELLING_OFF);
  core::set_sink([](std::string_view) {});
  Tcl_Interp* interp = tk::create_interp(argv0);
  static app::AppState state;  // never torn down: the process ends right after its line
  app::start_app(state, interp, core::real_env(), dir);
  storage::enable_background_saves(state);
  if (!settle_window(interp, state.window.textbox)) return 1;
  std::vector<std::function<void()>> after_paint = std::move(state.views.after_first_paint);
  for (const std::function<void()>& step : after_paint) step();
  editing::start_spelling(state);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while ((!state.spelling->ready() || state.marks->busy()) && std::chrono::steady_clock::now() < deadline)
    tk::pump_events(10);
  if (state.spelling->on() != on) return 1;
  tk::call(interp, {"update"});
  Sample s;
  s.loaded = bench::resident_kib();
  finish_sample(s);
  std::_Exit(0);
}

/// Enchant alone: the resident memory the US English dictionary adds to a process, in `loaded`.
int run_dictionary_side() {
  std::string config = std::filesystem::temp_directory_path() / "pennywren-bench-enchant";
  setenv("ENCHANT_CONFIG_DIR", config.c_str(), 1);
  std::unique_ptr<core::SpellChecker> checker = core::make_enchant_checker();
  long before = bench::resident_kib();
  std::vector<core::DictionaryFailure> failures;
  checker->use_languages({"en_US"}, &failures);
  if (!failures.empty()) return 1;
  checker->check("warm");
  Sample s;
  s.loaded = bench::resident_kib() - before;
  finish_sample(s);
  std::_Exit(0);
}

/// The bare side: the bare window, the text inserted and each range tagged with raw calls.
int run_bare_side(const char* argv0, const std::string& dir) {
  Tcl_FindExecutable(argv0);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    std::fprintf(stderr, "bench_memory: %s\n", Tcl_GetStringResult(interp));
    return 1;
  }
  bare_first_paint(interp);
  bare_rest_of_window(interp);  // creates the named fonts the tags use
  bench::Words w = bench::make_words(".textbox");
  if (std::filesystem::exists(dir + "/" + TEXT_FILE)) {
    {
      std::string text = bench::read_file(dir + "/" + TEXT_FILE);
      Tcl_DecrRefCount(bench::raw_call(interp, {w.textbox, w.insert, w.first, bench::text_obj(text, text.size() - 1)}));
    }
    std::ifstream ranges(dir + "/" + RANGES_FILE);
    std::string kind, start, end, name;
    while (ranges >> kind >> start >> end >> name) {
      Tcl_Obj* tag = bench::held(bench::text_obj(name, name.size()));
      bench::configure_tag(interp, w, kind, tag);
      Tcl_DecrRefCount(bench::raw_call(
          interp, {w.textbox, w.tag, w.add, tag, bench::text_obj(start, start.size()), bench::text_obj(end, end.size())}));
      Tcl_DecrRefCount(tag);
    }
  }
  if (!settle_window(interp, ".textbox")) return 1;
  Sample s;
  s.loaded = bench::resident_kib();
  heap_kib(&s.heap_used, &s.heap_free);
  bench::save_floor(interp, w);
  tk::call(interp, {"update"});
  finish_sample(s);
  std::_Exit(0);
}

/// One note size the driver measures: where each side's files are.
struct Case {
  const char* label;
  std::string pennywren_dir;
  std::string bare_dir;
};

/// Writes both sides' files for a note (none for the empty note).
Case prepare_case(const std::string& base, const char* name, const bench::NoteSize* size) {
  Case c{size != nullptr ? size->label : "empty note", base + "/" + name + "/Pennywren", base + "/" + name + "/bare"};
  std::filesystem::create_directories(c.pennywren_dir);
  std::filesystem::create_directories(c.bare_dir);
  if (size == nullptr) return c;
  bench::BenchNote note = bench::make_note(*size);
  bench::write_file(core::join_path(c.pennywren_dir, core::NOTE_FILE_NAME),
                    core::write_note_json(bench::note_data(note)));
  bench::write_file(c.bare_dir + "/" + TEXT_FILE, note.text);
  std::ostringstream ranges;
  for (const bench::BenchRange& range : note.ranges)
    ranges << range.kind << ' ' << range.start << ' ' << range.end << ' ' << range.tag << '\n';
  bench::write_file(c.bare_dir + "/" + RANGES_FILE, ranges.str());
  return c;
}

/// Runs one side in a child process; exits with a message when it fails.
Sample run_child(const std::string& self, const char* side, const std::string& dir) {
  std::string command = "'" + self + "' --child " + side + " '" + dir + "'";
  FILE* out = popen(command.c_str(), "r");
  Sample s;
  int fields = out == nullptr ? 0
                              : std::fscanf(out, "%ld %ld %ld %ld %ld %ld %ld %ld", &s.loaded, &s.heap_used,
                                            &s.heap_free, &s.saved, &s.heap_used_saved, &s.heap_free_saved,
                                            &s.trimmed, &s.peak);
  int status = out == nullptr ? -1 : pclose(out);
  if (fields != SAMPLE_FIELDS || status != 0) {
    std::fprintf(stderr, "bench_memory: the %s side failed on %s\n", side, dir.c_str());
    std::exit(1);
  }
  return s;
}

/// One side's samples of one note.
using Side = std::vector<Sample>;

/// Returns the median of one field over the samples, in MiB.
double median_mib(const Side& samples, long Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : samples) values.push_back(static_cast<double>(s.*field) / 1024.0);
  return bench::median(values);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    try {
      if (std::strcmp(argv[2], "pennywren") == 0) return run_pennywren_side(argv[0], argv[3]);
      if (std::strcmp(argv[2], "bare") == 0) return run_bare_side(argv[0], argv[3]);
      if (std::strcmp(argv[2], "spelling-on") == 0) return run_spelling_side(argv[0], argv[3], true);
      if (std::strcmp(argv[2], "spelling-off") == 0) return run_spelling_side(argv[0], argv[3], false);
      if (std::strcmp(argv[2], "dictionary") == 0) return run_dictionary_side();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "bench_memory: %s\n", error.what());
      return 1;
    }
    return 2;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const bench::TempDir temp("bench_memory");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  std::vector<Case> cases = {prepare_case(base, "empty", nullptr), prepare_case(base, "one", &bench::ONE_MIB_NOTE),
                             prepare_case(base, "five", &bench::FIVE_MB_NOTE)};

  std::printf("info\tmemory runs per side and note\t%d\n", runs);
  std::vector<std::pair<Side, Side>> results;  // per case: the program's samples, the bare side's
  for (size_t c = 0; c < cases.size(); ++c) {
    std::vector<Sample> samples[2];
    for (int run = 0; run < runs; ++run) {
      for (int k = 0; k < 2; ++k) {
        int which = (run + k) % 2;  // alternate which side goes first
        if (which == 0) {
          // Every run starts from the note file alone, as a first start would.
          std::error_code ignored;
          std::filesystem::remove_all(core::history_dir(cases[c].pennywren_dir), ignored);
          samples[0].push_back(run_child(self, "pennywren", cases[c].pennywren_dir));
        } else {
          samples[1].push_back(run_child(self, "bare", cases[c].bare_dir));
        }
      }
    }
    results.push_back({samples[0], samples[1]});
  }

  // The empty note first: the two windows alone.
  const Side& empty_app = results[0].first;
  const Side& empty_bare = results[0].second;
  std::printf("info\tmemory, empty note: Pennywren, bare\t%.1f MiB, %.1f MiB\n", median_mib(empty_app, &Sample::loaded),
              median_mib(empty_bare, &Sample::loaded));
  for (size_t c = 1; c < cases.size(); ++c) {
    const char* label = cases[c].label;
    const Side& app = results[c].first;
    const Side& bare = results[c].second;
    auto both = [&](const char* what, long Sample::*field) {
      std::printf("info\t%s: %s\tPennywren %.1f MiB, bare %.1f MiB\n", label, what, median_mib(app, field),
                  median_mib(bare, field));
    };
    std::printf("row\tResident memory, note loaded (%s)\t%.3f\t%.3f\tMiB\t%.2f\n", label,
                median_mib(app, &Sample::loaded), median_mib(bare, &Sample::loaded), TARGET_RATIO);
    both("heap in use, loaded", &Sample::heap_used);
    both("freed but kept by malloc, loaded", &Sample::heap_free);
    // Where the program's extra resident memory goes: its larger window, what malloc keeps of the
    // load's freed buffers, and live heap beyond the bare side's.
    auto extra = [&](long Sample::*field) {
      return (median_mib(app, field) - median_mib(bare, field)) -
             (median_mib(empty_app, field) - median_mib(empty_bare, field));
    };
    double total = median_mib(app, &Sample::loaded) - median_mib(bare, &Sample::loaded);
    double window = median_mib(empty_app, &Sample::loaded) - median_mib(empty_bare, &Sample::loaded);
    std::printf("info\t%s: Pennywren's extra resident\t%.1f MiB: window %.1f, freed but kept %.1f, heap in use %.1f, "
                "other %.1f\n",
                label, total, window, extra(&Sample::heap_free), extra(&Sample::heap_used),
                total - window - extra(&Sample::heap_free) - extra(&Sample::heap_used));
    both("resident after one save (bare: its raw reads)", &Sample::saved);
    both("heap in use after it", &Sample::heap_used_saved);
    both("freed but kept by malloc after it", &Sample::heap_free_saved);
    both("resident after malloc_trim, at the end", &Sample::trimmed);
    both("peak resident", &Sample::peak);
  }

  // Spelling on against off with the 1 MiB note, the whole note marked, and the dictionary alone.
  std::vector<Sample> spelling[3];
  for (int run = 0; run < runs; ++run) {
    for (int k = 0; k < 3; ++k) {
      int which = (run + k) % 3;
      const char* side = which == 0 ? "spelling-on" : which == 1 ? "spelling-off" : "dictionary";
      spelling[which].push_back(run_child(self, side, cases[1].pennywren_dir));
    }
  }
  double on = median_mib(spelling[0], &Sample::loaded);
  double off = median_mib(spelling[1], &Sample::loaded);
  double dictionary = median_mib(spelling[2], &Sample::loaded);
  std::printf("info\tspelling (%s): on, off, the US English dictionary alone\t%.1f MiB, %.1f MiB, %.1f MiB\n",
              cases[1].label, on, off, dictionary);
  std::printf("row\tResident memory, spelling on vs off plus the dictionary (%s)\t%.3f\t%.3f\tMiB\t%.2f\n",
              cases[1].label, on, off + dictionary, TARGET_RATIO);

  return 0;
}
