// Display-only marks on the main editor's lines (links, misspelled words, the
// look of list items), kept up to date without ever walking the whole note
// per key: the lines a change touched are marked again once typing pauses,
// and the whole note after a load, in slices that each stay within a few
// milliseconds, the visible lines first.
//
// Each feature adds a pass. A pass gets a stretch of one line (its text and
// where it starts) and removes and adds its own tags over that stretch only.
// Its tags are display only: they are never saved, undone or counted as a
// change, since tags added with `tag add` do not pass through the change watch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "tk/timer.h"

namespace editing {

/// Typing that pauses this long marks the lines it touched, in milliseconds.
inline constexpr int MARK_PAUSE_MS = 400;
/// A slice of marking stops once it has run this long, in milliseconds (it finishes the stretch it is on).
inline constexpr int MARK_SLICE_MS = 3;
/// Between two slices the event loop gets this long, in milliseconds, for keys and for painting (a chain of
/// timers due at once would keep Tk from ever painting).
inline constexpr int MARK_SLICE_GAP_MS = 1;
/// A stretch is at most about this many columns: a longer line is handed over in pieces, each broken at a
/// space so that no word is cut (a piece without a space is cut at the limit).
inline constexpr std::size_t STRETCH_COLUMNS = 2048;
/// Of a line longer than this, only the columns around the view or the cursor are marked: Tk's cost of
/// many tags on one line grows with the square of their number.
inline constexpr std::size_t LONG_LINE_COLUMNS = 16384;

/// A stretch of one line of the main editor: columns [from, to) of line `line` (Tk's columns: UTF-16
/// units) and their text, UTF-8. `whole_line` when it is the line's whole text.
struct LineStretch {
  int line = 1;
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;
  bool whole_line = false;
};

/// Marks one stretch: removes the pass's own tags over [line.from, line.to) and adds them again.
using MarkPass = std::function<void(const LineStretch& stretch)>;

struct DueRun;  // a run of due lines (line_marks.cc)

/// The marks' scheduler for the main editor. Held by the application state (`state.marks`), made at
/// start-up; UI thread only. Its timers come from `state.timers`, so tests run it on fake time.
class LineMarks {
 public:
  explicit LineMarks(app::AppState& state);
  ~LineMarks();
  LineMarks(const LineMarks&) = delete;
  LineMarks& operator=(const LineMarks&) = delete;

  /// Adds a pass; passes run in the order they were added, each over every stretch.
  void add_pass(MarkPass pass);

  /// Change hook, before an insert, delete or replace of the main editor: reads which lines it touches.
  void before_change(const std::vector<std::string>& words);
  /// Change hook, after the change: those lines are due, and marked once typing pauses.
  void after_change(const std::vector<std::string>& words);

  /// The editor was filled by a load: every line is due, marked in slices, the visible lines first.
  void note_loaded();

  /// Every line is due again (a pass's rules changed: spelling turned on, a word added), in slices.
  void remark_all();

  /// Marks the lines `first`..`last` (1-based, inclusive) now, whatever is due.
  void mark_lines_now(int first, int last);

  /// Marks everything due now, in one go (tests, the benchmarks, a pass that must show at once).
  void flush();

  /// True while lines are due.
  bool busy() const;

  /// Returns the longest slice so far in microseconds, and forgets it (the benchmarks).
  std::int64_t take_longest_slice_us();

 private:
  struct Runs;  // the lines due (line_marks.cc)
  void schedule_pause();
  void schedule_slice();
  void run_slice();
  void step(DueRun& run);

  app::AppState& state_;
  std::vector<MarkPass> passes_;
  std::unique_ptr<Runs> runs_;
  bool visible_first_ = false;  // the next slice marks the visible lines before the rest
  // What the pending change touches, read before it runs: its lines and the text's last line then.
  int change_first_ = 0;
  int change_last_ = 0;
  int lines_before_ = 0;
  std::optional<int> lines_added_;  // an insert's line breaks; unknown for other changes (lines_before_ then)
  bool change_known_ = false;
  std::optional<tk::TimerId> pause_timer_;
  std::optional<tk::TimerId> slice_timer_;
  std::int64_t longest_slice_us_ = 0;
};

/// Returns the whole text of `line` (1-based), read past the change watch (for passes that need more of
/// their line than the stretch, such as a list item's marker).
std::string line_text(app::AppState& state, int line);

// The functions below forward to the state's marks (`state.marks`).

/// Change hook before a change of the main editor.
void marks_before_change(app::AppState& state, const std::vector<std::string>& words);
/// Change hook after a change of the main editor.
void marks_after_change(app::AppState& state, const std::vector<std::string>& words);

}  // namespace editing
