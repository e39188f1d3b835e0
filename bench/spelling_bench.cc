// Spell checking of the 1 MiB, 10,000-range note with the US English
// dictionary. The program starts for real in this process with spelling on
// (its preferences in a private configuration directory) and loads its
// dictionaries as after the first paint; then:
//  - the marking of the whole note in slices from the event loop, as after a
//    load: its longest slice against the 5 ms a slice may take at most;
//  - the whole note checked and marked in one go, from cold (no word known
//    yet), against Enchant alone checking the same words in a plain loop.
//
// Usage: bench_spelling [REPETITIONS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "bench_events.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/data_files.h"
#include "core/disk.h"
#include "core/note_file.h"
#include "core/spell_checker.h"
#include "editing/line_marks.h"
#include "editing/spelling.h"
#include "state/app_state.h"
#include "state/display_tags.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

using bench::pump_until;

using bench::time_ms;

/// The longest a slice of marking may take, in milliseconds.
constexpr double SLICE_BUDGET_MS = 5.0;
/// Allowed ratio of the whole check and marking to Enchant's own loop over the same words.
constexpr double CHECK_TARGET = 2.0;

/// Returns every word of the note that spelling checks, as the marking pass finds them.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    for (core::WordRange& word : core::words_to_check(std::string_view(text).substr(start, end - start)))
      words.push_back(std::move(word.text));
    start = end + 1;
  }
  return words;
}

/// Returns how many ranges the misspelled words' tag has.
std::size_t marked_count(app::AppState& state) {
  return tk::call_list(state.interp, {state.window.textbox, "tag", "ranges", app::MISSPELLED_TAG}).size() / 2;
}

int fail(const char* why) {
  std::fprintf(stderr, "bench_spelling: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  const bench::TempDir temp("bench_spelling");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  bench::BenchNote note = bench::make_note(bench::ONE_MIB_NOTE);
  const std::string data_dir = bench::data_dir_with_note(base, note, bench::SPELLING_ON);

  // Enchant alone: the dictionary's load, and the same words checked in a plain loop.
  std::vector<std::string> words = words_of(note.text);
  std::unique_ptr<core::SpellChecker> plain = core::make_enchant_checker();
  std::vector<core::DictionaryFailure> failures;
  double load_ms = time_ms([&] { plain->use_languages({"en_US"}, &failures); });
  if (!failures.empty()) return fail(("no US English dictionary: " + failures[0].reason).c_str());
  std::size_t wrong = 0;
  std::vector<double> loop_ms;
  for (int i = 0; i < repetitions; ++i) {
    wrong = 0;
    loop_ms.push_back(time_ms([&] {
      for (const std::string& word : words) wrong += plain->check(word) ? 0 : 1;
    }));
  }

  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  Tcl_Interp* interp = bench::start_interp("bench_spelling", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), data_dir);
  if (!bench::wait_until_mapped(interp, {state.window.textbox}))
    return fail("the editor was not mapped");
  tk::pump_events(300);  // start-up's own timers (the raise) run before anything is measured

  // The dictionaries load as after the first paint; the whole note is then marked in slices.
  state.marks->take_longest_slice_us();
  editing::start_spelling(state);
  if (!pump_until([&] { return state.spelling->ready(); }, 20000)) return fail("the dictionaries did not load");
  if (!state.spelling->on()) return fail("spelling is off");
  double sliced_ms = time_ms([&] { pump_until([&] { return !state.marks->busy(); }, 600000); });
  std::vector<double> longest_ms = {static_cast<double>(state.marks->take_longest_slice_us()) / 1000.0};
  std::size_t marked = marked_count(state);

  // Again from cold, in slices and then in one go: a language turned off and on forgets every word known
  // and marks the whole note again.
  auto from_cold = [&] {
    state.spelling->toggle_language("en_US");
    state.spelling->toggle_language("en_US");
  };
  for (int i = 1; i < repetitions; ++i) {
    from_cold();
    pump_until([&] { return !state.marks->busy(); }, 600000);
    longest_ms.push_back(static_cast<double>(state.marks->take_longest_slice_us()) / 1000.0);
  }
  std::vector<double> whole_ms;
  for (int i = 0; i < repetitions; ++i) {
    from_cold();
    whole_ms.push_back(time_ms([&] { state.marks->flush(); }));
    tk::call(interp, {"update", "idletasks"});
  }
  if (marked_count(state) != marked) return fail("the two markings differ");

  std::printf("info\twords checked in the note, misspelled (marked ranges)\t%zu, %zu (%zu)\n", words.size(), wrong,
              marked);
  std::printf("info\tUS English dictionary's load through Enchant\t%.1f ms\n", load_ms);
  std::printf("info\twhole note marked in slices, from the dictionaries' arrival\t%.0f ms\n", sliced_ms);
  std::printf("info\tlongest marking slice: worst of %d runs\t%.2f ms\n", repetitions,
              *std::max_element(longest_ms.begin(), longest_ms.end()));
  std::printf("row\tLongest slice marking misspelled words, median of runs (%s)\t%.3f\t%.3f\tms\t%.2f\n",
              bench::ONE_MIB_NOTE.label, bench::median(longest_ms), SLICE_BUDGET_MS, 1.0);
  std::printf("row\tWhole note checked and marked, vs Enchant checking its words\t%.1f\t%.1f\tms\t%.2f\n",
              bench::median(whole_ms), bench::median(loop_ms), CHECK_TARGET);

  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
