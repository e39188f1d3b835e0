// Searching the notes list over 2,000 notes of 4 KiB each. Two rows:
//  - the results of a word typed into a freshly opened list, as soon as it is drawn
//    (every file read, its text taken from the JSON and folded, every text matched,
//    the entries found in view shown and drawn), against reading those same files and
//    nothing else; the list reads its files from the moment it opens, so part of the
//    reading falls before the key. The time the list took to open is printed as
//    information;
//  - a key pressed in the search field (its texts already read), handled and drawn,
//    against the same key in a bare Tk entry of the same process; the key's results,
//    which come later as an event of their own, are waited for untimed.
// The program starts for real in this process with the notes in its data directory.
//
// Usage: bench_search [REPETITIONS] [KEYS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/views.h"
#include "bench_events.h"
#include "bench_note.h"
#include "bench_setup.h"
#include "core/console.h"
#include "core/disk.h"
#include "core/note_file.h"
#include "state/app_state.h"
#include "storage/notes_list.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

using bench::pump_until;

constexpr int NOTES = 2000;
constexpr std::size_t NOTE_BYTES = 4096;
/// Allowed ratio of the search's results to reading the files.
constexpr double RESULTS_TARGET = 1.5;
/// Allowed ratio of a key in the search field to a key in a bare entry.
constexpr double KEY_TARGET = 1.2;
/// The word searched for: in every tenth note.
constexpr const char* WORD = "Kingfisher";
constexpr const char* BARE_WINDOW = ".bare_search";
constexpr const char* BARE_ENTRY = ".bare_search.entry";

/// Returns the text of note `n`: lines of ordinary words (some accented), about NOTE_BYTES long.
std::string note_text(int n) {
  static const char* const WORDS[] = {"river", "Meadow", "lantern", "copper", "\xc3\xa9t\xc3\xa9", "window",
                                      "Garden", "pencil", "harbour", "stone", "M\xc3\xbchle", "orchard"};
  std::string text;
  unsigned seed = static_cast<unsigned>(n) * 2654435761u;
  int on_line = 0;
  while (text.size() < NOTE_BYTES - 16) {
    seed = seed * 1103515245u + 12345u;
    text += WORDS[(seed >> 16) % (sizeof WORDS / sizeof WORDS[0])];
    text += ++on_line % 12 == 0 ? "\n" : " ";
  }
  if (n % 10 == 0) text.insert(text.find('\n', text.size() / 2) + 1, std::string(WORD) + " ");
  return text + "\n";
}

/// Presses and releases "q" in the widget and runs the idle work they leave (the redraw); returns the
/// milliseconds taken. The search's results come later, as an event of their own: the first row times them.
double type_key(Tcl_Interp* interp, const std::string& path) {
  return bench::time_ms([&] {
    tk::call(interp, {"event", "generate", path, "<KeyPress>", "-keysym", "q", "-when", "now"});
    tk::call(interp, {"event", "generate", path, "<KeyRelease>", "-keysym", "q", "-when", "now"});
    tk::call(interp, {"update", "idletasks"});
  });
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 9;
  int keys = argc > 2 ? std::atoi(argv[2]) : 200;
  const bench::TempDir temp("bench_search");
  if (!temp.ok()) return 1;
  const std::string& base = temp.path();
  std::string data_dir = base + "/Pennywren";
  std::filesystem::create_directories(data_dir);
  std::vector<std::string> paths;
  for (int n = 0; n < NOTES; ++n) {
    paths.push_back(core::join_path(data_dir, "note" + std::to_string(n) + ".json"));
    bench::write_file(paths.back(), core::write_note_json(core::NoteData{note_text(n), {}}));
  }

  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });
  Tcl_Interp* interp = bench::start_interp("bench_search", argv[0]);
  if (interp == nullptr) return 1;
  app::AppState state;
  app::start_app(state, interp, core::real_env(), data_dir);
  tk::call(interp, {"toplevel", BARE_WINDOW});
  tk::call(interp, {"entry", std::string(BARE_ENTRY), "-relief", "flat", "-borderwidth", 4, "-highlightthickness", 1});
  tk::call(interp, {"pack", BARE_ENTRY, "-fill", "x"});
  app::set_current_view(state, "notes_list");
  std::string field = storage::search_field_path(state);
  if (!bench::wait_until_mapped(interp, {field})) {
    std::fprintf(stderr, "bench_search: the search field was not mapped\n");
    return 1;
  }
  tk::pump_events(300);  // start-up's own timers run before anything is measured
  // The bare entry as wide as the field: an entry's redraw costs more the wider it is.
  const std::string field_width = tk::call(interp, {"winfo", "width", field});
  tk::call(interp, {"wm", "geometry", BARE_WINDOW, field_width + "x" + tk::call(interp, {"winfo", "reqheight", BARE_WINDOW})});
  if (!bench::pump_until([&] { return tk::call(interp, {"winfo", "width", BARE_ENTRY}) == field_width; }, 20000)) {
    std::fprintf(stderr, "bench_search: the bare entry did not take the field's width\n");
    return 1;
  }

  // Results of a word typed into a freshly opened list, against reading the files.
  std::vector<double> read_ms;
  std::vector<double> search_ms;
  std::vector<double> open_ms;
  std::size_t found = 0;
  for (int r = 0; r < repetitions; ++r) {
    std::size_t bytes = 0;
    read_ms.push_back(bench::time_ms([&] {
      std::string contents;
      core::Error err;
      for (const std::string& path : paths)
        if (core::real_disk().read_file(path, &contents, &err)) bytes += contents.size();
    }));
    if (bytes < NOTES * NOTE_BYTES) {
      std::fprintf(stderr, "bench_search: the notes could not be read\n");
      return 1;
    }
    app::set_current_view(state, "textbox");
    open_ms.push_back(bench::time_ms([&] {
      app::set_current_view(state, "notes_list");
      tk::call(interp, {"update"});
    }));
    search_ms.push_back(bench::time_ms([&] {
      tk::call(interp, {field, "insert", "end", WORD});
      pump_until([&] { return !storage::search_pending(state); }, 60000);
      tk::call(interp, {"update", "idletasks"});
    }));
    found = state.notes_search->shown_count();
  }
  if (found != NOTES / 10) {
    std::fprintf(stderr, "bench_search: the search found %zu notes, not %d\n", found, NOTES / 10);
    return 1;
  }

  // A key in the field, texts read, against a key in the bare entry; the results of each key (all
  // their rows) are waited for, and the key taken back, untimed.
  std::vector<double> key_ms[2];
  const std::string sides[2] = {field, BARE_ENTRY};
  for (int key = 0; key < keys; ++key) {
    for (int k = 0; k < 2; ++k) {
      int which = (key + k) % 2;
      tk::call(interp, {"focus", "-force", sides[which]});
      tk::call(interp, {"update"});
      tk::call(interp, {"winfo", "pointerxy", "."});
      tk::call(interp, {"update"});
      key_ms[which].push_back(type_key(interp, sides[which]));
      auto settled = [&] { return !storage::search_pending(state); };
      pump_until(settled, 60000);
      int last = std::stoi(tk::call(interp, {sides[which], "index", "end"})) - 1;
      tk::call(interp, {sides[which], "delete", last});
      pump_until(settled, 60000);
      tk::call(interp, {"update"});
    }
  }

  std::printf("info\tsearch: notes, bytes each, found\t%d, %zu, %zu\n", NOTES, NOTE_BYTES, found);
  std::printf("info\tsearch key: 90th percentile, Pennywren, bare entry\t%.2f ms, %.2f ms\n",
              bench::percentile(key_ms[0], 0.9), bench::percentile(key_ms[1], 0.9));
  std::printf("info\tsearch: the list opened and drawn (%d entries; its files are read from then on), median\t%.1f ms\n",
              NOTES, bench::median(open_ms));
  std::printf("row\tSearch results on screen, %d notes of 4 KiB (floor: reading the files)\t%.3f\t%.3f\tms\t%.2f\n", NOTES,
              bench::median(search_ms), bench::median(read_ms), RESULTS_TARGET);
  std::printf("row\tKey in the search field, handled and drawn (floor: bare entry)\t%.3f\t%.3f\tms\t%.2f\n",
              bench::median(key_ms[0]), bench::median(key_ms[1]), KEY_TARGET);

  state.notes_search.reset();
  tk::delete_interp(interp);
  core::set_sink({});
  return 0;
}
