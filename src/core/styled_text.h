// A note's text as lines of styled runs: what the exporters and the clipboard
// write from. Built from the note file's content and format ranges; the list
// markers stay characters of the text. The runs view the content: it must
// outlive them. No Tk here.
// Thread: any thread; pure functions, and StyledNote's const methods from any
// number of threads at once.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/list_rules.h"
#include "core/note_file.h"
#include "core/thread_annotations.h"

namespace core {

/// The formats on a run of text.
struct Styles {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool overstrike = false;
  int heading = 0;  // 0 none, 1 "heading", 2 "heading2", 3 "heading3" (the largest one present wins)
  bool operator==(const Styles&) const = default;
};

/// A run of text with one set of formats, UTF-8: a view of the note's content (or of what a caller made).
struct StyledRun {
  std::string_view text;
  Styles styles;
  bool operator==(const StyledRun&) const = default;
};

/// One line of the note: its runs in order (none for an empty line), neighbours always differing in style.
struct StyledLine {
  std::vector<StyledRun> runs;
  /// Returns the line's text.
  std::string text() const;
  bool operator==(const StyledLine&) const = default;
};

/// What a line is to a writer: empty, a paragraph's line, a heading (non-blank text wholly in heading
/// formats, the first run's size) or a list item (list_rules.h; an item is never a heading).
struct LineBlock {
  enum class Kind { empty, paragraph, heading, item };
  Kind kind = Kind::empty;
  int heading = 0;
  std::optional<ListItem> item;
};

/// Returns the bytes of the lines' texts, all told (room for a writer's output to start from).
std::size_t text_bytes(const std::vector<StyledLine>& lines);

/// Returns the line's text: a view over its runs when they lie one after another in memory (as the
/// lines made here do), else the runs joined into `scratch`.
std::string_view text_of(const StyledLine& line, std::string* scratch);

/// Returns what `line` is.
LineBlock line_block(const StyledLine& line);

/// Returns the runs of `line` after its first `bytes` bytes (an item's text after its marker).
std::vector<StyledRun> runs_after(const StyledLine& line, std::size_t bytes);

/// Sets `rest` to runs_after(line, bytes), reusing its storage.
void runs_after(const StyledLine& line, std::size_t bytes, std::vector<StyledRun>* rest);

/// The formats a writer marks inline, in the order they open when they start together and last as long.
enum class Mark { strike, bold, italic, underline };
inline constexpr int MARK_COUNT = 4;

/// A piece of a line's inline content: text, or a mark opening or closing.
struct InlineToken {
  enum class Kind { text, open, close };
  Kind kind = Kind::text;
  std::string_view text;   // text: a part of the content
  std::size_t offset = 0;  // text: where it starts in the content, in bytes
  Mark mark = Mark::bold;  // open, close
  int pair = 0;            // open, close: the same number for a mark's opening and its closing
};

/// Returns true if any run carries an inline mark (bold, italic, underline or strike-through).
bool has_marks(std::span<const StyledRun> runs);

/// Cuts `runs` (whose texts, one after another, are `content`) into text and marks, properly nested: a mark
/// that ends inside another's span closes that one too, which opens again after it; of marks starting
/// together the one that lasts longest opens first. Blanks at the edges of a run stay outside the marks
/// that start or end there, and blanks alone carry only the marks of both neighbours. Headings are no
/// inline mark.
std::vector<InlineToken> inline_tokens(std::string_view content, std::span<const StyledRun> runs);

/// inline_tokens with its buffers kept from one line to the next, for a writer going through many.
/// Thread: one thread at a time.
class InlineTokenizer {
 public:
  /// Returns inline_tokens(content, runs); valid until the next call.
  std::span<const InlineToken> cut(std::string_view content, std::span<const StyledRun> runs);

 private:
  /// A run cut into its leading blanks, its core and its trailing blanks.
  struct Piece {
    std::string_view lead, core, trail;
    std::size_t offset = 0;  // where lead starts in the content
    Styles styles;
  };
  std::vector<Piece> pieces_;
  // The tokens, in room that grows to the most a line can need and is never filled in advance.
  std::unique_ptr<InlineToken[]> tokens_;
  std::size_t room_ = 0;
  std::vector<std::pair<int, int>> open_;  // (mark, pair), outermost first
};

/// A note split into lines, each with the format changes along it, from which any line's runs can be read
/// in any order: how a writer goes through a large note without holding every line's runs at once. It
/// views the content (not the ranges), which must outlive it and the runs read from it. Ranges are taken
/// as styled_lines takes them.
/// Thread: made on one thread; then its const methods from any number of threads at once.
class StyledNote {
 public:
  StyledNote(std::string_view content, const std::vector<PlannedRange>& ranges);
  /// The note file's text and format entries.
  explicit StyledNote(const NoteData& note);
  /// A temporary note would leave the runs dangling.
  explicit StyledNote(NoteData&& note) = delete;

  /// Returns the number of lines.
  std::size_t size() const { return texts_.size(); }
  /// Returns the size of the content in bytes.
  std::size_t bytes() const { return bytes_; }
  /// Returns the text of line `index` (from 0).
  std::string_view text(std::size_t index) const { return texts_[index]; }
  /// Returns where the last line ends: the bytes from a line's text on up to here lie in the content and
  /// may be read (to scan many at a time).
  const char* text_end() const { return texts_.empty() ? nullptr : texts_.back().data() + texts_.back().size(); }
  /// Sets `line` to the runs of line `index` (from 0), reusing its storage.
  void line(std::size_t index, StyledLine* line) const;
  /// Returns what line `index` is (line_block).
  LineBlock::Kind kind(std::size_t index) const;

  /// A line's formats when one range at most lies on it: bytes [from, to) of its text carry `styles`, the
  /// rest none (from == to when no range does, or when the range lies past the line's end).
  struct Span {
    std::size_t from = 0;
    std::size_t to = 0;
    Styles styles;
  };
  /// Returns true and sets `span` when at most one range lies on line `index`, cut as line() cuts it: what
  /// most lines of a note are, which a writer can take without reading them into runs.
  bool single_span(std::size_t index, Span* span) const;

  /// Returns true if a writer can start at line `index` (from 1) knowing only what the line above is: a
  /// paragraph or a heading, after which no list is open (and no paragraph after a heading).
  bool breaks_before(std::size_t index) const;
  /// Returns a line near the middle that breaks_before, where the note's two halves can be written apart;
  /// 0 for a note too small to gain from it or without such a line near its middle.
  std::size_t middle_break() const;
  /// Returns lines, in order, where the note can be cut into parts of about `part_bytes` bytes each that
  /// are written apart (each breaks_before); none for a note of less than two such parts.
  std::vector<std::size_t> breaks(std::size_t part_bytes) const;

 private:
  /// One style starting or ending at a column of a line, in one word (a large note has many).
  class Event {
   public:
    Event() = default;
    /// A column past the longest line memory can hold counts as that far: it cuts where any larger one
    /// would, at the line's end.
    Event(long column, int style, bool starts)
        : word_((static_cast<std::uint64_t>(std::min(column, MAX_COLUMN)) << 4) | (static_cast<std::uint64_t>(style) << 1) |
                (starts ? 1u : 0u)) {}
    long column() const { return static_cast<long>(word_ >> 4); }
    int style() const { return static_cast<int>((word_ >> 1) & 7); }
    /// +1 where the style starts, -1 where it ends.
    int delta() const { return (word_ & 1) != 0 ? +1 : -1; }

   private:
    static constexpr long MAX_COLUMN = (1L << 59) - 1;
    std::uint64_t word_ = 0;
  };
  /// The events as the ranges give them. While their lines come in order (as the editor gives them), each
  /// line's are only counted; from the first that does not, each event's line is kept, to put them in order.
  struct Found {
    std::vector<Event> events;
    std::vector<std::size_t> counts;  // while in order: line i's events at i + 1 (one more than the lines)
    std::vector<std::size_t> lines;   // once out of order: each event's line
    std::size_t last_line = 0;
    bool in_order = true;
    /// Adds `event` on line `line`.
    void add(std::size_t line, const Event& event) {
      if (in_order && line >= last_line) {
        ++counts[line + 1];
        last_line = line;
      } else {
        add_out_of_order(line);
      }
      events.push_back(event);
    }
    /// Keeps `line` for the event about to be added, and the lines of those before it the first time.
    void add_out_of_order(std::size_t line);
  };

  void split(std::string_view content);
  /// Returns the line nearest the one starting nearest `byte` that breaks_before, looking `reach` lines
  /// either way; 0 when none does.
  std::size_t break_near(std::size_t byte, std::size_t reach) const;
  /// Adds the events of a range of style `style` (its index among the format kinds), if its positions read.
  void add_range(int style, std::string_view start, std::string_view end, Found* found) const;
  /// Puts the events found in place, line by line.
  void place(Found&& found);

  std::size_t bytes_ = 0;
  std::vector<std::string_view> texts_;
  /// Each line's bytes before its first one beyond ASCII (where a column is a byte), found with its end;
  /// at most UINT32_MAX, from where a longer one is read character by character.
  std::vector<std::uint32_t> plains_;
  /// Every line's events in one array, line by line, each line's in column order: line i's from first_[i]
  /// to first_[i + 1].
  std::vector<Event> events_;
  std::vector<std::size_t> first_;
};

/// The inline mark of a line on which only one span carries formats, as inline_tokens places it.
struct SpanMark {
  std::optional<Mark> mark;  // none when the span carries no inline mark or holds only blanks
  std::size_t from = 0;      // the bytes the mark covers: the span without the blanks at its edges
  std::size_t to = 0;
};

/// Returns the mark of `text` when only `span` (StyledNote::single_span) carries formats.
SpanMark span_mark(std::string_view text, const StyledNote::Span& span);

/// Returns the runs' texts one after another: a view into the note when they lie so in memory (runs of
/// one line do), else joined in `scratch`.
std::string_view joined_text(std::span<const StyledRun> runs, std::string* scratch);

/// Calls `write(from, to, out)` for lines [0, split) and [split, lines) at once, the second on a thread of
/// its own (on this one when none can be started), each into a string of its own, and returns the first
/// output followed by the second. Rethrows what either call threw. `write` must be safe to call from two
/// threads at once.
std::string write_halves(std::size_t split, std::size_t lines,
                         const std::function<void(std::size_t from, std::size_t to, std::string* out)>& write);

/// Returns the bytes of lines [from, to) of `note`, their line ends included but the last.
std::size_t bytes_between(const StyledNote& note, std::size_t from, std::size_t to);

/// Makes an output in parts on this thread and others at once, lines [0, bounds[0]), [bounds[0], bounds[1]),
/// … [bounds.back(), lines), each into a string of its own, and hands them over in order as they are done:
/// the first can be written out while the later ones are being made. The helper threads may start before
/// the parts are known (a thread just started waits for a core longer than one woken from waiting does);
/// the thread that asks for parts makes one itself when it would otherwise wait for a part nobody has
/// begun (all of them when no thread can be started).
/// Thread: made, started, asked and destroyed on one thread; `write` is called from several at once.
class PartMaker {
 public:
  using Write = std::function<void(std::size_t from, std::size_t to, std::string* out)>;
  /// Starts up to `helpers` threads, which wait for start().
  explicit PartMaker(int helpers);
  /// PartMaker(helpers), then start(bounds, lines, write).
  PartMaker(std::vector<std::size_t> bounds, std::size_t lines, Write write, int helpers);
  /// stop().
  ~PartMaker();
  PartMaker(const PartMaker&) = delete;
  PartMaker& operator=(const PartMaker&) = delete;

  /// Sets the parts to make and sets the helpers to them; `bounds` rise and lie inside (0, lines). Once.
  void start(std::vector<std::size_t> bounds, std::size_t lines, Write write);
  /// Sets `parts` to the next parts done, in order, waiting for one at least, and `last` to whether they
  /// end the output. The strings stay valid as long as the maker. Rethrows what making a part threw.
  /// Only after start().
  void next(std::vector<const std::string*>* parts, bool* last);
  /// Stops the helpers after the parts they are making and waits for them: from then on nothing runs
  /// `write`, so what it reads may go. Again, it does nothing.
  void stop();
  /// Returns the number of parts (0 before start()).
  std::size_t size() const { return outs_.size(); }

 private:
  /// Waits for start(), then makes parts until none is left to begin.
  void help();
  /// Makes part `index`, with the lock not held; stores its outcome.
  void make(std::size_t index);

  // Set by start(), before the helpers see `started_`; then only read, but for each part's string, which
  // the one thread making it writes until it is done.
  std::vector<std::size_t> bounds_;  // the first line of each part, then the lines
  Write write_;
  std::vector<std::string> outs_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable changed_;  // started, stopping, or a part done
  bool started_ GUARDED_BY(mutex_) = false;
  std::vector<bool> done_ GUARDED_BY(mutex_);
  std::size_t begun_ GUARDED_BY(mutex_) = 0;  // parts a thread has taken
  std::size_t given_ GUARDED_BY(mutex_) = 0;  // parts handed over by next()
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failed_ GUARDED_BY(mutex_);
};

/// Splits `content` (with the editor's closing newline, which makes no line of its own) into lines and
/// gives each character the formats of the ranges over it. A range of an unknown kind, with positions
/// that do not parse, or reaching past the text is cut to the text or left out; ranges of one kind may
/// overlap. Positions count UTF-16 units per line, as Tk does. The runs view `content`.
std::vector<StyledLine> styled_lines(std::string_view content, const std::vector<PlannedRange>& ranges);
/// A temporary text would leave the runs dangling.
std::vector<StyledLine> styled_lines(std::string&& content, const std::vector<PlannedRange>& ranges) = delete;
/// styled_lines of a text that lives as long as the program (a literal).
inline std::vector<StyledLine> styled_lines(const char* content, const std::vector<PlannedRange>& ranges) {
  return styled_lines(std::string_view(content), ranges);
}

}  // namespace core
