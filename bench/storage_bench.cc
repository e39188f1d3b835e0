// Save and load of a 1 MiB note with 10,000 format ranges, against the floor
// of the raw Tk calls they cannot do without: reading the text, the tag
// names and each tag's ranges for a save; emptying the editor, inserting the
// text and adding each range for a load.
//
// Usage: bench_storage [REPETITIONS]   (runs under a display)
// Prints "row" and "info" lines for run-benchmarks (tab separated).

#include <tcl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "core/console.h"
#include "app/startup.h"
#include "core/format_kinds.h"
#include "core/atomic_write.h"
#include "core/disk.h"
#include "core/note_file.h"
#include "storage/note_store.h"
#include "tk/call.h"
#include "tk/event_loop.h"
#include "tk/interp.h"

namespace {

/// Size of the generated note's text in bytes (at least).
constexpr size_t NOTE_BYTES = 1 << 20;
/// Number of format ranges, one tag each, as the editor makes them.
constexpr int RANGE_COUNT = 10000;
/// Characters per line, before its newline.
constexpr int LINE_CHARS = 99;
/// Allowed ratio of an operation to its floor.
constexpr double TARGET_RATIO = 2.0;
/// What the rows call the note.
constexpr const char* NOTE_LABEL = "1 MiB, 10,000 ranges";

/// The seven kinds, cycled over the ranges.
constexpr const char* KINDS[] = {"bold", "italic", "underline", "overstrike", "heading", "heading2", "heading3"};

/// Words the generated text is made of.
constexpr const char* WORDS[] = {"the", "wren", "sings", "under", "a", "penny", "sky", "notes", "keep",
                                 "every", "small", "thought", "in", "order", "while", "rain", "falls"};

/// One format range of the generated note and the tag the editor keeps it under.
struct BenchRange {
  std::string kind;
  std::string start;
  std::string end;
  std::string tag;
};

/// A generated note: the editor's whole text (closing newline included) and its ranges.
struct BenchNote {
  std::string text;
  std::vector<BenchRange> ranges;
};

/// Returns a note of at least NOTE_BYTES bytes with a non-ASCII character in every eighth line.
BenchNote make_note() {
  BenchNote note;
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int line = 1; note.text.size() < NOTE_BYTES; ++line) {
    std::string row;
    while (static_cast<int>(row.size()) < LINE_CHARS) {
      row += WORDS[next() % std::size(WORDS)];
      row += ' ';
    }
    row.resize(LINE_CHARS);
    if (line % 8 == 0) row.replace(40, 1, line % 16 == 0 ? "\u00e9" : "\u2014");
    note.text += row;
    note.text += '\n';
    if (line <= RANGE_COUNT) {
      int from = static_cast<int>(next() % 60);
      int to = from + 5 + static_cast<int>(next() % 30);
      std::string kind = KINDS[line % std::size(KINDS)];
      std::string start = std::to_string(line) + "." + std::to_string(from);
      std::string end = std::to_string(line) + "." + std::to_string(to);
      note.ranges.push_back({kind, start, end, core::format_tag_name(kind, start, end)});
    }
  }
  return note;
}

/// Returns the note as the file layout holds it: one entry per tag.
core::NoteData note_data(const BenchNote& note) {
  core::NoteData data{note.text, {}};
  for (const BenchRange& range : note.ranges) data.formatting.push_back({range.kind, {{range.start, range.end}}});
  return data;
}

/// Returns the run time of `action` in milliseconds.
template <typename Action>
double time_ms(Action&& action) {
  auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Returns the median of the values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// Fixed words shared by the floor's calls, as a careful C caller would keep them.
struct Words {
  Tcl_Obj* textbox;
  Tcl_Obj* get;
  Tcl_Obj* first;
  Tcl_Obj* end;
  Tcl_Obj* tag;
  Tcl_Obj* names;
  Tcl_Obj* ranges;
  Tcl_Obj* add;
  Tcl_Obj* configure;
  Tcl_Obj* remove_text;
  Tcl_Obj* insert;
  Tcl_Obj* font;
  Tcl_Obj* on;
};

/// Returns the object with one more reference, held by the caller.
Tcl_Obj* held(Tcl_Obj* obj) {
  Tcl_IncrRefCount(obj);
  return obj;
}

/// Returns a new string object for UTF-8 text that Tcl reads as it is (no NUL, nothing beyond U+FFFF).
Tcl_Obj* text_obj(const std::string& text, size_t length) {
  return Tcl_NewStringObj(text.data(), static_cast<int>(length));
}

/// Returns the floor's fixed words for the editor at `textbox`.
Words make_words(const std::string& textbox) {
  auto word = [](const char* text) { return held(Tcl_NewStringObj(text, -1)); };
  return {word(textbox.c_str()), word("get"), word("1.0"), word("end"), word("tag"), word("names"), word("ranges"),
          word("add"), word("configure"), word("delete"), word("insert"), word("-font"), word("1")};
}

/// Runs one command with Tcl_EvalObjv; returns its result with a reference held. Exits on error.
Tcl_Obj* raw_call(Tcl_Interp* interp, std::initializer_list<Tcl_Obj*> words) {
  std::array<Tcl_Obj*, 8> objv{};
  int count = 0;
  for (Tcl_Obj* obj : words) objv[count++] = held(obj);
  int code = Tcl_EvalObjv(interp, count, objv.data(), TCL_EVAL_GLOBAL);
  for (int i = 0; i < count; ++i) Tcl_DecrRefCount(objv[i]);
  if (code != TCL_OK) {
    std::fprintf(stderr, "bench_storage: %s\n", Tcl_GetStringResult(interp));
    std::exit(1);
  }
  Tcl_Obj* result = held(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  return result;
}

/// The reads a save needs: the text, the tag names and every tag's ranges.
void save_floor(Tcl_Interp* interp, const Words& w) {
  Tcl_Obj* text = raw_call(interp, {w.textbox, w.get, w.first, w.end});
  Tcl_GetString(text);
  Tcl_Obj* names = raw_call(interp, {w.textbox, w.tag, w.names});
  int count = 0;
  Tcl_Obj** tags = nullptr;
  Tcl_ListObjGetElements(nullptr, names, &count, &tags);
  for (int i = 0; i < count; ++i) {
    Tcl_Obj* bounds = raw_call(interp, {w.textbox, w.tag, w.ranges, tags[i]});
    int bound_count = 0;
    Tcl_Obj** each = nullptr;
    Tcl_ListObjGetElements(nullptr, bounds, &bound_count, &each);
    for (int b = 0; b < bound_count; ++b) Tcl_GetString(each[b]);
    Tcl_DecrRefCount(bounds);
  }
  Tcl_DecrRefCount(names);
  Tcl_DecrRefCount(text);
}

/// Gives a new tag the look of its kind, as a load must before the tag shows.
void configure_tag(Tcl_Interp* interp, const Words& w, const BenchRange& range, Tcl_Obj* tag) {
  const core::FormatKind* kind = core::find_kind(range.kind);
  if (!kind->load_font.empty()) {
    Tcl_Obj* font = Tcl_NewStringObj(kind->load_font.data(), static_cast<int>(kind->load_font.size()));
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.configure, tag, w.font, font}));
  } else {
    Tcl_Obj* option = Tcl_NewStringObj(kind->decoration.data(), static_cast<int>(kind->decoration.size()));
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.configure, tag, option, w.on}));
  }
}

/// The writes a load needs: empty the editor, insert the text, add every range
/// (and, when `new_tags`, give each tag its look first).
void load_floor(Tcl_Interp* interp, const Words& w, const BenchNote& note, bool new_tags) {
  Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.remove_text, w.first, w.end}));
  Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.insert, w.first, text_obj(note.text, note.text.size() - 1)}));
  for (const BenchRange& range : note.ranges) {
    Tcl_Obj* tag = held(text_obj(range.tag, range.tag.size()));
    if (new_tags) configure_tag(interp, w, range, tag);
    Tcl_DecrRefCount(raw_call(interp, {w.textbox, w.tag, w.add, tag, text_obj(range.start, range.start.size()),
                                       text_obj(range.end, range.end.size())}));
    Tcl_DecrRefCount(tag);
  }
}

/// Lets the editor finish its layout work so that no operation pays for the one before.
void settle(app::AppState& state) {
  tk::call(state.interp, {state.textbox, "count", "-update", "-ypixels", "1.0", "end"});
  tk::drain_events();
}

/// Empties the editor and forgets its format tags, as at start-up.
void clear_editor(app::AppState& state) {
  tk::call(state.interp, {state.textbox, "delete", "1.0", "end"});
  for (const std::string& tag : tk::call_list(state.interp, {state.textbox, "tag", "names"}))
    if (core::is_format_tag(tag)) tk::call(state.interp, {state.textbox, "tag", "delete", tag});
  settle(state);
}

/// Reads a whole file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Exits with a message when the editor does not hold the note and its last range.
void check_editor(app::AppState& state, const BenchNote& note, const char* after) {
  bool same_text = tk::call(state.interp, {state.textbox, "get", "1.0", "end"}) == note.text;
  const BenchRange& last = note.ranges.back();
  bool same_tag = tk::call(state.interp, {state.textbox, "tag", "ranges", last.tag}) == last.start + " " + last.end;
  std::string font = tk::call(state.interp, {state.textbox, "tag", "cget", last.tag, "-font"});
  bool same_look = font == core::find_kind(last.kind)->load_font;
  if (!same_text || !same_tag || !same_look) {
    std::fprintf(stderr, "bench_storage: the editor does not hold the note after %s\n", after);
    std::exit(1);
  }
}

/// Exits with a message unless the console printed exactly one line starting with `expected`.
void expect_line(std::vector<std::string>& lines, const char* expected) {
  if (lines.size() != 1 || !lines[0].starts_with(expected)) {
    std::fprintf(stderr, "bench_storage: expected \"%s...\", got \"%s\"\n", expected,
                 lines.empty() ? "" : lines[0].c_str());
    std::exit(1);
  }
  lines.clear();
}

/// Every measurement of one note, in milliseconds.
struct Timings {
  std::vector<double> save_app, save_floor, load_app, load_floor, fresh_app, fresh_floor;
  std::vector<double> json_write, json_read, file_write;
};

/// Times the program's operation and its floor in turn, the order alternating between repetitions.
template <typename App, typename Floor>
void time_pair(int rep, App&& app_op, Floor&& floor_op, std::vector<double>& app_ms, std::vector<double>& floor_ms) {
  for (int k = 0; k < 2; ++k) {
    if ((k == 0) == (rep % 2 == 0))
      app_ms.push_back(app_op());
    else
      floor_ms.push_back(floor_op());
  }
}

/// Prints a row of a program's operation against its floor.
void print_row(const std::string& measure, const std::vector<double>& app_ms, const std::vector<double>& floor_ms) {
  std::printf("row\t%s (%s)\t%.3f\t%.3f\tms\t%.2f\n", measure.c_str(), NOTE_LABEL, median(app_ms), median(floor_ms),
              TARGET_RATIO);
}

/// Prints a line of where some of the time goes.
void print_part(const char* part, const std::vector<double>& ms) {
  std::printf("info\t%s\t%.1f ms\n", part, median(ms));
}

/// Times save and load of the note; prints its rows.
void bench_note(app::AppState& state, const BenchNote& note, int repetitions, std::vector<std::string>& lines) {
  core::NoteData data = note_data(note);
  std::string bytes = core::write_note_json(data);
  {
    std::ofstream out(state.filepath, std::ios::binary);
    out << bytes;
  }
  clear_editor(state);
  storage::load_note(state);
  expect_line(lines, "Note loaded");
  settle(state);
  check_editor(state, note, "the first load");

  Words words = make_words(state.textbox);
  Timings ms;
  for (int rep = 0; rep < repetitions; ++rep) {
    time_pair(
        rep,
        [&] {
          double took = time_ms([&] { storage::save_note(state); });
          expect_line(lines, "Notes with formatting saved");
          if (rep == 0 && read_file(state.filepath) != bytes)
            std::fprintf(stderr, "bench_storage: warning: the saved file differs from the loaded one\n");
          settle(state);
          return took;
        },
        [&] {
          double took = time_ms([&] { save_floor(state.interp, words); });
          settle(state);
          return took;
        },
        ms.save_app, ms.save_floor);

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
          double took = time_ms([&] { load_floor(state.interp, words, note, false); });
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
          double took = time_ms([&] { load_floor(state.interp, words, note, true); });
          settle(state);
          if (rep == 0) check_editor(state, note, "the floor's load into an empty editor");
          return took;
        },
        ms.fresh_app, ms.fresh_floor);

    // Parts of the program's time that no Tk call accounts for.
    std::string written;
    ms.json_write.push_back(time_ms([&] { written = core::write_note_json(data); }));
    ms.json_read.push_back(time_ms([&] { core::read_note_json(bytes); }));
    std::string err;
    std::string side_file = state.data_dir + "/bench-side-file";
    ms.file_write.push_back(time_ms([&] { core::write_file_atomic(core::real_disk(), side_file, written, &err); }));
  }

  print_row("Save note", ms.save_app, ms.save_floor);
  print_row("Load note, editor holding it", ms.load_app, ms.load_floor);
  print_row("Load note, empty editor", ms.fresh_app, ms.fresh_floor);
  std::printf("info\tnote file size\t%.2f MiB\n", bytes.size() / 1048576.0);
  print_part("save: JSON writing", ms.json_write);
  print_part("save: file write, fsync, rename", ms.file_write);
  print_part("load: JSON reading and checking", ms.json_read);
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = argc > 1 ? std::atoi(argv[1]) : 5;
  std::string base = (std::filesystem::temp_directory_path() / "pennywren-bench-XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) {
    std::perror("bench_storage: mkdtemp");
    return 1;
  }
  std::vector<std::string> lines;
  core::set_sink([&lines](std::string_view line) { lines.emplace_back(line); });

  Tcl_Interp* interp = nullptr;
  try {
    interp = tk::create_interp(argv[0]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_storage: %s\n", error.what());
    return 1;
  }
  app::AppState state;
  app::start_app(state, interp, core::real_disk(), base + "/Pennywren");
  tk::pump_events(150);  // start-up's own timers run before anything is measured
  lines.clear();

  std::printf("info\tsave/load repetitions\t%d\n", repetitions);
  bench_note(state, make_note(), repetitions, lines);

  tk::delete_interp(interp);
  core::set_sink({});
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  return 0;
}
