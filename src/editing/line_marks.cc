#include "editing/line_marks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <string_view>

#include "core/utf16_units.h"
#include "editing/text_position.h"
#include "tk/call.h"

namespace editing {

namespace {

using Clock = std::chrono::steady_clock;

/// The last line of the text, the one before the widget's closing newline.
int last_line(app::AppState& state) {
  return std::max(1, parse_pos(widgets::editor_index(state.editor, "end")).line - 1);
}

/// Returns the length of `line` in columns.
std::size_t line_length(app::AppState& state, int line) {
  return static_cast<std::size_t>(parse_pos(widgets::editor_index(state.editor, std::to_string(line) + ".0 lineend")).ch);
}

std::string column_index(int line, std::size_t column) { return std::to_string(line) + "." + std::to_string(column); }

/// Moves a run of lines after a change that turned lines [lo, hi] into [lo, hi + delta]. A run that ends
/// at INT_MAX runs to the text's end whatever the change.
void follow_change(int* first, int* last, int lo, int hi, int delta) {
  auto move = [&](int line) {
    if (line == INT_MAX) return line;
    if (line > hi) return static_cast<int>(std::clamp<long long>(static_cast<long long>(line) + delta, 1, INT_MAX - 1));
    if (line >= lo) return std::clamp(line, lo, std::max(lo, hi + delta));
    return line;
  };
  if (*first > *last) return;
  *first = move(*first);
  *last = move(*last);
}

}  // namespace

/// A run of due lines and how far into its first line marking has gone.
struct DueRun {
  int first = 1;
  int last = 0;  // none when first > last
  std::size_t column = 0;            // the next column of the first line to mark
  std::optional<std::size_t> end;    // where marking of the first line stops, once started
  std::size_t length = 0;            // the first line's length, once started
  bool empty() const { return first > last; }
  void add(int from, int to) {
    if (empty()) {
      first = from;
      last = to;
      column = 0;
      end.reset();
      return;
    }
    if (from < first) {
      first = from;
      column = 0;
      end.reset();
    }
    last = std::max(last, to);
  }
  void clear() {
    first = 1;
    last = 0;
    column = 0;
    end.reset();
  }
};

struct LineMarks::Runs {
  DueRun touched;  // lines a change touched, marked first
  DueRun sweep;    // the whole note after a load, in order
};

LineMarks::LineMarks(app::AppState& state) : state_(state), runs_(std::make_unique<Runs>()) {}

LineMarks::~LineMarks() {
  if (pause_timer_) state_.timers->cancel(*pause_timer_);
  if (slice_timer_) state_.timers->cancel(*slice_timer_);
}

void LineMarks::add_pass(MarkPass pass) { passes_.push_back(std::move(pass)); }

void LineMarks::before_change(const std::vector<std::string>& words) {
  change_known_ = false;
  if (passes_.empty() || state_.changes.loading() || words.size() < 2) return;
  try {
    if (words[0] == "insert") {
      // Typing: the lines added are the inserted text's line breaks, so nothing more is read.
      int line = parse_pos(widgets::editor_index(state_.editor, words[1])).line;
      int added = 0;
      for (std::size_t i = 2; i < words.size(); i += 2) added += static_cast<int>(std::count(words[i].begin(), words[i].end(), '\n'));
      change_first_ = line;
      change_last_ = line;
      lines_added_ = added;
      change_known_ = true;
      return;
    }
    // delete: index1 ?index2 ...?; replace: index1 index2 text ...
    std::size_t indices = words[0] == "replace" ? 2 : words.size() - 1;
    int lo = INT_MAX;
    int hi = 0;
    for (std::size_t i = 1; i <= indices && i < words.size(); ++i) {
      int line = parse_pos(widgets::editor_index(state_.editor, words[i])).line;
      lo = std::min(lo, line);
      hi = std::max(hi, line);
    }
    change_first_ = lo;
    change_last_ = hi;
    lines_added_.reset();
    lines_before_ = last_line(state_);
    change_known_ = true;
  } catch (const std::exception&) {
    // Tk refuses such a command itself; should it run anyway, the whole note is marked again.
  }
}

void LineMarks::after_change(const std::vector<std::string>&) {
  if (passes_.empty() || state_.changes.loading()) return;
  try {
    if (!change_known_) {
      remark_all();
      return;
    }
    change_known_ = false;
    int delta = lines_added_ ? *lines_added_ : last_line(state_) - lines_before_;
    for (DueRun* run : {&runs_->touched, &runs_->sweep}) {
      int old_first = run->first;
      follow_change(&run->first, &run->last, change_first_, change_last_, delta);
      if (run->first != old_first || (run->first >= change_first_ && run->first <= change_last_ + std::max(0, delta))) {
        run->column = 0;  // its first line changed or moved: mark it from its start
        run->end.reset();
      }
    }
    runs_->touched.add(change_first_, std::max(change_first_, change_last_ + delta));
    schedule_pause();
  } catch (const std::exception&) {
    remark_all();
  }
}

void LineMarks::note_loaded() {
  if (passes_.empty()) return;
  runs_->touched.clear();
  visible_first_ = true;
  remark_all();
}

void LineMarks::remark_all() {
  if (passes_.empty()) return;
  runs_->sweep.clear();
  runs_->sweep.add(1, INT_MAX);  // clamped to the text's last line as it is marked
  schedule_slice();
}

void LineMarks::mark_lines_now(int first, int last) {
  DueRun run;
  run.add(first, last);
  while (!run.empty()) step(run);
}

void LineMarks::flush() {
  if (pause_timer_) state_.timers->cancel(*pause_timer_);
  if (slice_timer_) state_.timers->cancel(*slice_timer_);
  pause_timer_.reset();
  slice_timer_.reset();
  visible_first_ = false;
  while (!runs_->touched.empty()) step(runs_->touched);
  while (!runs_->sweep.empty()) step(runs_->sweep);
}

bool LineMarks::busy() const { return !runs_->touched.empty() || !runs_->sweep.empty(); }

std::int64_t LineMarks::take_longest_slice_us() { return std::exchange(longest_slice_us_, 0); }

void LineMarks::schedule_pause() {
  if (pause_timer_) state_.timers->cancel(*pause_timer_);
  pause_timer_ = state_.timers->start(MARK_PAUSE_MS, [this] {
    pause_timer_.reset();
    schedule_slice();
  });
}

void LineMarks::schedule_slice() {
  if (slice_timer_ && state_.timers->pending(*slice_timer_)) return;
  slice_timer_ = state_.timers->start(MARK_SLICE_GAP_MS, [this] {
    slice_timer_.reset();
    run_slice();
  });
}

void LineMarks::run_slice() {
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + std::chrono::milliseconds(MARK_SLICE_MS);
  if (visible_first_) {
    visible_first_ = false;
    int top = parse_pos(widgets::editor_index(state_.editor, "@0,0")).line;
    std::string height = tk::call(state_.interp, {"winfo", "height", state_.window.textbox});
    int bottom = parse_pos(widgets::editor_index(state_.editor, "@0," + height)).line;
    runs_->touched.add(top, bottom);
  }
  // Typing that has not paused yet waits: its lines are marked once it does.
  bool typing = pause_timer_.has_value() && state_.timers->pending(*pause_timer_);
  while (Clock::now() < deadline) {
    if (!typing && !runs_->touched.empty())
      step(runs_->touched);
    else if (!runs_->sweep.empty())
      step(runs_->sweep);
    else
      break;
  }
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
  longest_slice_us_ = std::max<std::int64_t>(longest_slice_us_, took);
  if ((!typing && !runs_->touched.empty()) || !runs_->sweep.empty()) schedule_slice();
}

void LineMarks::step(DueRun& run) {
  int last = last_line(state_);
  if (run.first > last) {
    run.clear();
    return;
  }
  run.last = std::min(run.last, last);
  int line = run.first;
  if (!run.end) {
    std::size_t length = line_length(state_, line);
    std::size_t from = 0;
    std::size_t to = length;
    if (length > LONG_LINE_COLUMNS) {
      // Only the columns around what shows, or around the cursor, of such a line.
      Pos top = parse_pos(widgets::editor_index(state_.editor, "@0,0"));
      Pos cursor = parse_pos(widgets::editor_index(state_.editor, "insert"));
      std::size_t center = top.line == line ? static_cast<std::size_t>(top.ch)
                           : cursor.line == line ? static_cast<std::size_t>(cursor.ch)
                                                 : 0;
      from = center > LONG_LINE_COLUMNS / 2 ? center - LONG_LINE_COLUMNS / 2 : 0;
      to = std::min(length, from + LONG_LINE_COLUMNS);
    }
    run.column = from;
    run.end = to;
    run.length = length;
  }
  std::size_t from = run.column;
  std::size_t end = *run.end;
  std::size_t to = std::min(end, from + STRETCH_COLUMNS);
  std::string text = widgets::editor_get(state_.editor, column_index(line, from), column_index(line, to));
  if (to < end) {
    // Break at the last space, so that no word is cut in two.
    std::size_t space = text.find_last_of(" \t");
    if (space != std::string::npos && space > 0) {
      text.resize(space + 1);
      to = from + core::utf16_length(text);
    }
  }
  LineStretch stretch{line, from, to, std::move(text), from == 0 && to == run.length};
  for (const MarkPass& pass : passes_) pass(stretch);
  if (to >= end) {
    ++run.first;
    run.column = 0;
    run.end.reset();
    if (run.first > run.last) run.clear();
  } else {
    run.column = to;
  }
}

std::string line_text(app::AppState& state, int line) {
  std::string start = std::to_string(line) + ".0";
  return widgets::editor_get(state.editor, start, start + " lineend");
}

void marks_before_change(app::AppState& state, const std::vector<std::string>& words) {
  state.marks->before_change(words);
}

void marks_after_change(app::AppState& state, const std::vector<std::string>& words) {
  state.marks->after_change(words);
}

}  // namespace editing
