#include "editing/undo.h"

#include <algorithm>
#include <array>
#include <compare>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/format_kinds.h"
#include "editing/text_position.h"
#include "tk/call.h"

namespace editing {

namespace {

// Only format tags are part of the note; other tags (the selection, find highlights) are not undone.
constexpr std::string_view FORMAT_PREFIX = core::FORMAT_TAG_PREFIX;


/// Returns true if the UTF-8 text is exactly one character.
bool one_character(std::string_view text) {
  if (text.empty() || text.size() > 4) return false;
  return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }) == 1;
}

/// A run of text and, when the command gave one, the exact tag list it carries (a Tcl list).
struct Piece {
  std::string text;
  std::optional<std::string> tags;
};

/// One insert or delete, with positions as they were just before it ran.
struct TextOp {
  bool insert = true;
  Pos at;
  std::vector<Piece> pieces;
};

Pos end_of(const TextOp& op) {
  Pos end = op.at;
  for (const Piece& piece : op.pieces) end = pos_after(end, piece.text);
  return end;
}

/// How a format tag shows its text, kept so that redo can define a tag again if it has gone.
struct TagLook {
  std::string font;
  std::string underline;
  std::string overstrike;
};

/// One format tag's ranges before and after a toggle.
struct TagChange {
  std::string tag;
  std::vector<widgets::TextSpan> before;
  std::vector<widgets::TextSpan> after;
  TagLook look;
};

/// What kind of typing a step holds, which decides whether the next change may join it.
enum class Group { none, typing, deleting };

/// One undo step: text changes in the order they ran, or a format toggle's tag changes.
struct Step {
  std::vector<TextOp> ops;
  std::vector<TagChange> tags;
  Group group = Group::none;
  std::size_t bytes = 0;
};

}  // namespace

/// The main editor's history: what UndoHistory holds.
struct History {
  UndoLimits limits;
  std::deque<Step> undone;  // oldest first; the next undo takes the back
  std::deque<Step> redone;  // the next redo takes the back
  std::size_t bytes = 0;
  std::uint64_t loads = 0;   // the load these steps belong to
  bool group_open = false;   // the newest step may still take typing
  Pos typed_end;             // where the open typing step's text ends
  std::int64_t last_change_ms = 0;
  bool replaying = false;    // an undo or redo is changing the text: the hooks record nothing
  bool pending_valid = false;
  std::vector<TextOp> pending;  // what the change in progress does, read by the before hook
  bool format_open = false;
  std::vector<TagChange> touched;  // the open format step's tags, ranges before
  bool edit_open = false;     // an edit step is open: its changes go into one step
  bool edit_started = false;  // the open edit step's first change made the newest step
};

namespace {

// Rough cost of the bookkeeping around stored text, so that many tiny steps count too.
constexpr std::size_t OP_OVERHEAD = sizeof(TextOp) + sizeof(Piece);
constexpr std::size_t SPAN_OVERHEAD = sizeof(widgets::TextSpan) + 16;

std::size_t bytes_of(const Step& step) {
  std::size_t total = sizeof(Step);
  for (const TextOp& op : step.ops) {
    total += OP_OVERHEAD;
    for (const Piece& piece : op.pieces)
      total += sizeof(Piece) + piece.text.capacity() + (piece.tags ? piece.tags->capacity() : 0);
  }
  for (const TagChange& change : step.tags)
    total += sizeof(TagChange) + change.tag.size() + change.look.font.size() +
             SPAN_OVERHEAD * (change.before.size() + change.after.size());
  return total;
}

void clear(History& history) {
  history.undone.clear();
  history.redone.clear();
  history.bytes = 0;
  history.group_open = false;
}

/// Empties the history once a load has replaced the text its steps refer to.
void follow_loads(app::AppState& state, History& history) {
  if (history.loads == state.changes.loads()) return;
  clear(history);
  history.loads = state.changes.loads();
}

Pos resolve(app::AppState& state, const std::string& index) {
  return parse_pos(tk::call(state.interp, {state.window.textbox, "index", index}));
}

/// Reads the text of [from, to) with the format tags on each run.
std::vector<Piece> read_pieces(app::AppState& state, Pos from, Pos to) {
  std::vector<std::string> active;
  for (std::string& tag : tk::call_list(state.interp, {state.window.textbox, "tag", "names", index_of(from)}))
    if (std::string_view(tag).starts_with(FORMAT_PREFIX)) active.push_back(std::move(tag));
  // The dump reports the tags that turn on or off inside the range; those on at its start come above.
  std::vector<std::string> dump =
      tk::call_list(state.interp, {state.window.textbox, "dump", "-tag", "-text", index_of(from), index_of(to)});
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i + 2 < dump.size(); i += 3) {
    const std::string& key = dump[i];
    std::string& value = dump[i + 1];
    if (key == "tagon" && std::string_view(value).starts_with(FORMAT_PREFIX)) {
      if (std::find(active.begin(), active.end(), value) == active.end()) active.push_back(value);
    } else if (key == "tagoff") {
      active.erase(std::remove(active.begin(), active.end(), value), active.end());
    } else if (key == "text") {
      std::string tags = tk::text_of(tk::make_list(active));
      if (!pieces.empty() && pieces.back().tags == tags)
        pieces.back().text += value;
      else
        pieces.push_back(Piece{std::move(value), std::move(tags)});
    }
  }
  // Joined runs grew by doubling; the history keeps them for long.
  for (Piece& piece : pieces) piece.text.shrink_to_fit();
  return pieces;
}

/// Turns a resolved range into the one Tk really deletes: Tk keeps the closing newline, so a range
/// reaching the end stops before it and, from a line's start, takes the line break before instead.
void range_tk_deletes(app::AppState& state, Pos& from, Pos& to) {
  Pos end = resolve(state, "end");
  if (to.line != end.line) return;
  to = resolve(state, index_of(to) + " - 1 chars");
  if (from.ch == 0 && from.line > 1) from = resolve(state, index_of(from) + " - 1 chars");
}

/// Reads what deleting the ranges named by `words[first..]` (pairs, a lone last index is one
/// character) will remove, as delete operations in the order Tk runs them (last range first).
std::vector<TextOp> capture_delete(app::AppState& state, const std::vector<std::string>& words, std::size_t first,
                                   std::size_t last) {
  std::vector<std::pair<Pos, Pos>> ranges;
  for (std::size_t i = first; i < last; i += 2) {
    Pos from = resolve(state, words[i]);
    Pos to = i + 1 < last ? resolve(state, words[i + 1]) : resolve(state, index_of(from) + " + 1 chars");
    if (from < to) ranges.emplace_back(from, to);
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<Pos, Pos>> merged;
  for (const auto& range : ranges) {
    if (!merged.empty() && range.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  std::vector<TextOp> ops;
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    Pos from = it->first;
    Pos to = it->second;
    range_tk_deletes(state, from, to);
    if (from < to) ops.push_back(TextOp{false, from, read_pieces(state, from, to)});
  }
  return ops;
}

/// Returns the pieces of an insert's words from `first` on: text, then its tag list if given.
std::vector<Piece> insert_pieces(const std::vector<std::string>& words, std::size_t first) {
  std::vector<Piece> pieces;
  for (std::size_t i = first; i < words.size(); i += 2) {
    Piece piece{words[i], std::nullopt};
    if (i + 1 < words.size()) piece.tags = words[i + 1];
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

bool has_text(const std::vector<Piece>& pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return !piece.text.empty(); });
}

/// Where Tk puts text inserted at `index`: at the end of the text means before its closing newline.
Pos insert_position(app::AppState& state, const std::string& index) {
  Pos at = resolve(state, index);
  if (at >= resolve(state, "end")) at = resolve(state, "end - 1 chars");
  return at;
}

std::vector<TextOp> capture(app::AppState& state, const std::vector<std::string>& words) {
  const std::string& command = words[0];
  if (command == "insert" && words.size() >= 3) {
    TextOp op{true, insert_position(state, words[1]), insert_pieces(words, 2)};
    if (!has_text(op.pieces)) return {};
    return {std::move(op)};
  }
  if (command == "delete" && words.size() >= 2) return capture_delete(state, words, 1, words.size());
  if (command == "replace" && words.size() >= 4) {
    // Tk refuses a backwards range; the after hook then never runs.
    if (resolve(state, words[1]) > resolve(state, words[2])) return {};
    std::vector<TextOp> ops = capture_delete(state, words, 1, 3);
    // The text goes where the deletion began (for a range reaching the end, where Tk moved it to).
    TextOp insert{true, ops.empty() ? insert_position(state, words[1]) : ops.front().at, insert_pieces(words, 3)};
    if (has_text(insert.pieces)) ops.push_back(std::move(insert));
    return ops;
  }
  throw std::invalid_argument("unknown text change \"" + command + "\"");
}

void trim(History& history) {
  while (!history.undone.empty() &&
         (history.undone.size() > history.limits.max_steps || history.bytes > history.limits.max_bytes)) {
    history.bytes -= history.undone.front().bytes;
    history.undone.pop_front();
  }
}

void push(History& history, Step step) {
  for (const Step& dropped : history.redone) history.bytes -= dropped.bytes;
  history.redone.clear();
  step.bytes = bytes_of(step);
  history.bytes += step.bytes;
  history.undone.push_back(std::move(step));
  trim(history);
}

/// Joins one typed character or one deleted character to the open step if it continues it.
bool join_open_step(History& history, TextOp& op, std::int64_t now) {
  if (!history.group_open || history.undone.empty()) return false;
  if (now - history.last_change_ms > TYPING_PAUSE_MS) return false;
  Step& open = history.undone.back();
  TextOp& last = open.ops.back();
  if (op.insert) {
    bool typed = op.pieces.size() == 1 && !op.pieces[0].tags && one_character(op.pieces[0].text);
    if (!typed || open.group != Group::typing || op.at != history.typed_end) return false;
    last.pieces[0].text += op.pieces[0].text;
    history.typed_end = end_of(op);
  } else {
    if (open.group != Group::deleting) return false;
    if (end_of(op) == last.at) {  // Backspace: the new character stands before the last one
      last.at = op.at;
      op.pieces.insert(op.pieces.end(), std::make_move_iterator(last.pieces.begin()),
                       std::make_move_iterator(last.pieces.end()));
      last.pieces = std::move(op.pieces);
    } else if (op.at == last.at) {  // Delete: the new character stood after the last one
      last.pieces.insert(last.pieces.end(), std::make_move_iterator(op.pieces.begin()),
                         std::make_move_iterator(op.pieces.end()));
    } else {
      return false;
    }
  }
  history.bytes -= open.bytes;
  open.bytes = bytes_of(open);
  history.bytes += open.bytes;
  trim(history);
  return true;
}

/// Adds the changes of an open edit step to the step its first change made.
void record_in_edit_step(History& history, std::vector<TextOp> ops, std::int64_t now) {
  if (history.edit_started && !history.undone.empty()) {
    Step& open = history.undone.back();
    open.ops.insert(open.ops.end(), std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));
    history.bytes -= open.bytes;
    open.bytes = bytes_of(open);
    history.bytes += open.bytes;
    trim(history);
  } else {
    Step step;
    step.ops = std::move(ops);
    push(history, std::move(step));
    history.edit_started = true;
  }
  history.group_open = false;
  history.last_change_ms = now;
}

void record(app::AppState& state, History& history, std::vector<TextOp> ops) {
  std::int64_t now = state.timers->now_ms();
  if (history.edit_open) {
    record_in_edit_step(history, std::move(ops), now);
    return;
  }
  Group group = Group::none;
  if (ops.size() == 1) {
    const TextOp& op = ops[0];
    bool plain = op.insert ? op.pieces.size() == 1 && !op.pieces[0].tags : op.pieces.size() == 1;
    if (plain && one_character(op.pieces[0].text)) group = op.insert ? Group::typing : Group::deleting;
  }
  bool joined = group != Group::none && history.redone.empty() && join_open_step(history, ops[0], now);
  if (!joined) {
    if (group == Group::typing) history.typed_end = end_of(ops[0]);
    Step step;
    step.ops = std::move(ops);
    step.group = group;
    push(history, std::move(step));
  }
  // Trimming takes the oldest steps first: the newest goes only when nothing is left.
  history.group_open = group != Group::none && !history.undone.empty();
  history.last_change_ms = now;
}

/// Sets the replaying flag for as long as it lives.
struct Replaying {
  History& history;
  explicit Replaying(History& h) : history(h) { history.replaying = true; }
  ~Replaying() { history.replaying = false; }
};

void run_insert(app::AppState& state, const TextOp& op) {
  std::vector<tk::Arg> words;
  words.reserve(3 + 2 * op.pieces.size());
  words.emplace_back(state.window.textbox);
  words.emplace_back("insert");
  words.emplace_back(index_of(op.at));
  for (const Piece& piece : op.pieces) {
    words.emplace_back(piece.text);
    if (piece.tags) words.emplace_back(*piece.tags);
  }
  tk::call_words(state.interp, words);
}

/// The look a load gives each kind's tags, made once: should a tag being put back have gone since,
/// it comes back looking like one the note was loaded with instead of plain.
struct LoadLooks {
  std::array<widgets::TagStyle, core::FORMAT_KINDS.size()> of_kind;
  widgets::TagStyle other;  // a tag of no kind: plain

  LoadLooks() {
    for (std::size_t i = 0; i < of_kind.size(); ++i) {
      const core::FormatKind& kind = core::FORMAT_KINDS[i];
      if (!kind.load_font.empty()) {
        of_kind[i].font = {std::string(kind.load_font)};
      } else {
        of_kind[i].underline = kind.decoration == "-underline";
        of_kind[i].overstrike = kind.decoration == "-overstrike";
      }
    }
  }

  const widgets::TagStyle& of(std::string_view tag) const {
    const core::FormatKind* kind = core::kind_of_tag(tag);
    return kind == nullptr ? other : of_kind[static_cast<std::size_t>(kind - core::FORMAT_KINDS.data())];
  }
};

/// Splits a tag list as Tcl would, into views of `list`. A list of plain names, as the history reads
/// them, is cut at its spaces; one with quoting or other white space is split by Tcl into `quoted`,
/// which the views then point into.
void split_tag_list(app::AppState& state, const std::string& list, std::deque<std::vector<std::string>>* quoted,
                    std::vector<std::string_view>* tags) {
  tags->clear();
  if (list.find_first_of("{}\"\\\t\n\r\v\f") != std::string::npos) {
    quoted->push_back(tk::split_list(state.interp, tk::make_string(list)));
    tags->assign(quoted->back().begin(), quoted->back().end());
    return;
  }
  std::string_view rest = list;
  while (!rest.empty()) {
    std::size_t space = std::min(rest.find(' '), rest.size());
    if (space > 0) tags->push_back(rest.substr(0, space));
    rest.remove_prefix(std::min(space + 1, rest.size()));
  }
}

/// Puts back an insert whose every piece carries its exact tag list, as a load puts a note in: the
/// text in one call that gives it no tag, then each run of a tag in one call. Tk's own insert with a
/// tag list per piece reads the tags at every piece's start, which for a whole formatted note (a
/// select-all delete undone) takes many seconds. Runs are followed piece by piece, with only the tags
/// on the current piece held, so a note's worth of ranges costs no memory of its own.
void run_tagged_insert(app::AppState& state, const TextOp& op) {
  std::size_t size = 0;
  for (const Piece& piece : op.pieces) size += piece.text.size();
  std::string text;
  text.reserve(size);
  for (const Piece& piece : op.pieces) text += piece.text;
  tk::call(state.interp, {state.window.textbox, "insert", index_of(op.at), text, ""});
  text = std::string();

  struct Run {
    std::string_view tag;
    Pos start;
  };
  static const LoadLooks looks;
  widgets::TagLoader loader(state.editor);
  auto close = [&](const Run& run, Pos end) {
    loader.add(run.tag, looks.of(run.tag), index_of(run.start), index_of(end));
  };
  std::vector<Run> open;  // the tags on the piece before, with where their runs began
  std::vector<std::string_view> tags;
  std::deque<std::vector<std::string>> quoted;
  Pos at = op.at;
  for (const Piece& piece : op.pieces) {
    if (piece.text.empty()) continue;
    split_tag_list(state, *piece.tags, &quoted, &tags);
    auto ends = [&tags](const Run& run) { return std::find(tags.begin(), tags.end(), run.tag) == tags.end(); };
    for (const Run& run : open)
      if (ends(run)) close(run, at);
    std::erase_if(open, ends);
    for (std::string_view tag : tags)
      if (std::none_of(open.begin(), open.end(), [tag](const Run& run) { return run.tag == tag; }))
        open.push_back(Run{tag, at});
    at = pos_after(at, piece.text);
  }
  for (const Run& run : open) close(run, at);
}

void run_delete(app::AppState& state, const TextOp& op) {
  tk::call(state.interp, {state.window.textbox, "delete", index_of(op.at), index_of(end_of(op))});
}

void set_tag_spans(app::AppState& state, const TagChange& change, const std::vector<widgets::TextSpan>& spans) {
  std::vector<std::string> names = widgets::editor_tag_names(state.editor);
  if (std::find(names.begin(), names.end(), change.tag) == names.end()) {
    // The tag went away since (nothing here deletes tags, but a redo must not show it unstyled).
    std::vector<tk::Arg> words;
    words.emplace_back(state.window.textbox);
    words.emplace_back("tag");
    words.emplace_back("configure");
    words.emplace_back(change.tag);
    for (const auto& [option, value] : {std::pair{"-font", &change.look.font},
                                        std::pair{"-underline", &change.look.underline},
                                        std::pair{"-overstrike", &change.look.overstrike}}) {
      if (value->empty()) continue;
      words.emplace_back(option);
      words.emplace_back(*value);
    }
    tk::call_words(state.interp, words);
  }
  widgets::editor_remove_tag(state.editor, change.tag, {"1.0", "end"});
  widgets::editor_add_tag(state.editor, change.tag, spans);
}

/// Returns a tag's ranges (none for a tag Tk does not know).
std::vector<widgets::TextSpan> tag_ranges(app::AppState& state, const std::string& tag) {
  std::vector<std::string> bounds = tk::call_list(state.interp, {state.window.textbox, "tag", "ranges", tag});
  std::vector<widgets::TextSpan> spans;
  for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) spans.emplace_back(bounds[i], bounds[i + 1]);
  return spans;
}

/// Puts the cursor at `at` and scrolls it into view.
void show_cursor(app::AppState& state, const std::string& at) {
  tk::call(state.interp, {state.window.textbox, "mark", "set", "insert", at});
  tk::call(state.interp, {state.window.textbox, "see", "insert"});
}

/// Plays a step backwards (undo) or forwards (redo).
void replay(app::AppState& state, History& history, const Step& step, bool backwards) {
  Replaying replaying(history);
  std::optional<std::string> cursor;
  if (!step.tags.empty()) {
    for (const TagChange& change : step.tags) {
      const std::vector<widgets::TextSpan>& spans = backwards ? change.before : change.after;
      set_tag_spans(state, change, spans);
      const std::vector<widgets::TextSpan>& shown = spans.empty() ? (backwards ? change.after : change.before) : spans;
      if (!cursor && !shown.empty()) cursor = shown.front().first;
    }
    state.changes.format_changed();
    if (cursor) tk::call(state.interp, {state.window.textbox, "see", *cursor});
    return;
  }
  auto apply = [&](const TextOp& op) {
    bool inserting = op.insert != backwards;
    if (inserting) {
      // Text without its own tag list takes the tags around it: only Tk's insert does that.
      auto listed = [](const Piece& piece) { return piece.tags.has_value(); };
      if (std::all_of(op.pieces.begin(), op.pieces.end(), listed))
        run_tagged_insert(state, op);
      else
        run_insert(state, op);
      cursor = index_of(end_of(op));
    } else {
      run_delete(state, op);
      cursor = index_of(op.at);
    }
  };
  if (backwards)
    std::for_each(step.ops.rbegin(), step.ops.rend(), apply);
  else
    std::for_each(step.ops.begin(), step.ops.end(), apply);
  if (cursor) show_cursor(state, *cursor);
}

/// Moves the newest step of `from` to `to`, playing it; false if `from` is empty.
bool move_step(app::AppState& state, History& history, bool backwards) {
  follow_loads(state, history);
  std::deque<Step>& from = backwards ? history.undone : history.redone;
  std::deque<Step>& to = backwards ? history.redone : history.undone;
  if (from.empty()) return false;
  history.group_open = false;
  Step step = std::move(from.back());
  from.pop_back();
  try {
    replay(state, history, step, backwards);
  } catch (const std::exception&) {
    // The text no longer matches what the steps expect.
    clear(history);
    throw;
  }
  to.push_back(std::move(step));
  return true;
}

}  // namespace

UndoHistory::UndoHistory(app::AppState& state) : state_(state), history_(std::make_unique<History>()) {
  // The steps to come belong to the load on show.
  History* history = history_.get();
  history->loads = state.changes.loads();
}

UndoHistory::~UndoHistory() = default;

void UndoHistory::set_limits(const UndoLimits& limits) { history_->limits = limits; }

void UndoHistory::before_change(const std::vector<std::string>& words) {
  app::AppState& state = state_;
  History& history = *history_;
  history.pending.clear();
  history.pending_valid = false;
  if (history.replaying || state.changes.loading() || words.empty()) return;
  try {
    history.pending = capture(state, words);
    history.pending_valid = true;
  } catch (const std::exception&) {
    // Tk rejects such a command itself; should it run anyway, the after hook forgets the history.
    history.pending.clear();
  }
}

void UndoHistory::after_change(const std::vector<std::string>&) {
  app::AppState& state = state_;
  History& history = *history_;
  std::vector<TextOp> ops = std::move(history.pending);
  bool valid = history.pending_valid;
  history.pending.clear();
  history.pending_valid = false;
  if (history.replaying || state.changes.loading()) return;
  follow_loads(state, history);
  if (!valid) {
    // A change that could not be read: the older steps' positions no longer line up.
    clear(history);
    return;
  }
  if (!ops.empty()) record(state, history, std::move(ops));
}

void UndoHistory::begin_format_step() {
  History& history = *history_;
  history.format_open = true;
  history.touched.clear();
}

void UndoHistory::touch_format_tag(const std::string& tag) {
  app::AppState& state = state_;
  History& history = *history_;
  if (!history.format_open) return;
  for (const TagChange& change : history.touched)
    if (change.tag == tag) return;
  TagChange change;
  change.tag = tag;
  change.before = tag_ranges(state, tag);
  history.touched.push_back(std::move(change));
}

void UndoHistory::end_format_step() {
  app::AppState& state = state_;
  History& history = *history_;
  if (!history.format_open) return;
  history.format_open = false;
  std::vector<TagChange> touched = std::move(history.touched);
  history.touched.clear();
  follow_loads(state, history);
  Step step;
  for (TagChange& change : touched) {
    change.after = tag_ranges(state, change.tag);
    if (change.after == change.before) continue;
    change.look.font = tk::call(state.interp, {state.window.textbox, "tag", "cget", change.tag, "-font"});
    change.look.underline = tk::call(state.interp, {state.window.textbox, "tag", "cget", change.tag, "-underline"});
    change.look.overstrike = tk::call(state.interp, {state.window.textbox, "tag", "cget", change.tag, "-overstrike"});
    step.tags.push_back(std::move(change));
  }
  if (step.tags.empty()) return;
  push(history, std::move(step));
  history.group_open = false;
}

void UndoHistory::begin_edit_step() {
  History& history = *history_;
  history.edit_open = true;
  history.edit_started = false;
  history.group_open = false;
}

void UndoHistory::end_edit_step() {
  History& history = *history_;
  history.edit_open = false;
  history.edit_started = false;
  history.group_open = false;
}

void UndoHistory::forget() { clear(*history_); }

bool UndoHistory::can_undo() {
  follow_loads(state_, *history_);
  return !history_->undone.empty();
}

bool UndoHistory::can_redo() {
  follow_loads(state_, *history_);
  return !history_->redone.empty();
}

bool UndoHistory::undo() { return move_step(state_, *history_, true); }

bool UndoHistory::redo() { return move_step(state_, *history_, false); }

std::size_t UndoHistory::bytes_stored() const { return history_->bytes; }

void set_undo_limits(app::AppState& state, const UndoLimits& limits) { state.undo->set_limits(limits); }

void undo_before_change(app::AppState& state, const std::vector<std::string>& words) {
  state.undo->before_change(words);
}

void undo_after_change(app::AppState& state, const std::vector<std::string>& words) {
  state.undo->after_change(words);
}

void begin_format_step(app::AppState& state) { state.undo->begin_format_step(); }

void touch_format_tag(app::AppState& state, const std::string& tag) { state.undo->touch_format_tag(tag); }

void end_format_step(app::AppState& state) { state.undo->end_format_step(); }

FormatStepScope::FormatStepScope(app::AppState& state) : state_(state) { begin_format_step(state_); }

FormatStepScope::~FormatStepScope() {
  try {
    end_format_step(state_);
  } catch (const std::exception&) {
    // Tk could not read the tags back: this toggle cannot be undone, and what came before no
    // longer lines up with the text.
    state_.undo->forget();
  }
}

EditStepScope::EditStepScope(app::AppState& state) : state_(state) { state_.undo->begin_edit_step(); }

EditStepScope::~EditStepScope() { state_.undo->end_edit_step(); }

bool can_undo(app::AppState& state) { return state.undo->can_undo(); }

bool can_redo(app::AppState& state) { return state.undo->can_redo(); }

bool undo(app::AppState& state) { return state.undo->undo(); }

bool redo(app::AppState& state) { return state.undo->redo(); }

std::size_t undo_bytes_stored(app::AppState& state) { return state.undo->bytes_stored(); }

}  // namespace editing
