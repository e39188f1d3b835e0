#include "editing/find.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/case_fold.h"
#include "state/commands.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "tk/event_loop.h"
#include "widgets/style.h"
#include "widgets/surfaces.h"
#include "widgets/text_box.h"
#include "editing/text_position.h"

namespace editing {

namespace {

// The entry's text lives in this variable; a trace on it notices every change, typed or pasted.
constexpr const char* NEEDLE_VARIABLE = "::pw_find_needle";
constexpr const char* NEEDLE_CHANGED_COMMAND = "pw_find_needle_changed";
// Recolours the bar when the main window's colours change.
constexpr const char* RECOLOR_COMMAND = "pw_find_recolor";

// Highlights are added and removed this many matches at a time. Tk takes about 3 ms per thousand;
// the part on screen is done at once, the rest while Tk is idle, so a key is never held up for long.
constexpr std::size_t SLICE_MATCHES = 3000;

constexpr std::string_view MATCH_BACKGROUND = widgets::FIND_MATCH_BACKGROUND;
constexpr std::string_view MATCH_FOREGROUND = widgets::FIND_MATCH_TEXT_COLOR;


struct Match {
  Pos start;
  Pos end;
};

/// A block of lines [first, last) whose highlights are redone together; last 0 runs to the end.
struct Block {
  int first;
  int last;
};

}  // namespace

/// The find bar's state, held by FindBar.
struct FindSession {
  bool created = false;
  bool shown = false;
  std::string folded;  // the editor's text case-folded, without its closing newline
  bool folded_valid = false;
  std::string needle;  // the folded needle the matches are for
  // Words found each on its own (a search of the notes list opened the bar) while the entry holds
  // `words_entry`; none once it holds anything else.
  std::vector<std::string> words;  // folded
  std::string words_entry;
  std::vector<Match> matches;
  std::optional<std::size_t> current;  // the match counted as "k of n"
  std::vector<int> highlighted_lines;  // start lines of the matches last highlighted (sizes the blocks)
  std::vector<Block> blocks_left;      // highlight blocks still to redo while idle
  std::uint64_t generation = 0;        // bumped whenever pending highlight work turns stale
  bool search_queued = false;          // the needle changed; an idle search is waiting
  std::optional<tk::TimerId> refresh_timer;
};

namespace {

std::string entry_of(const app::AppState& state) { return state.window.find_bar + ".entry"; }
std::string caption_of(const app::AppState& state) { return state.window.find_bar + ".caption"; }
std::string label_of(const app::AppState& state) { return state.window.find_bar + ".count"; }

// Case is folded here, on the UTF-8 that the tk layer hands over, never by Tcl: Tcl 8.6's own
// lower-casing writes past the end of a string holding a character beyond U+FFFF as four bytes,
// the form typed and pasted text comes in. The fold is one character for one, so positions counted
// in the folded text are positions in the editor.

const std::string& folded_text(app::AppState& state, FindSession& session) {
  if (!session.folded_valid) {
    session.folded = core::fold_case(tk::call(state.interp, {state.window.textbox, "get", "1.0", "end - 1 chars"}));
    session.folded_valid = true;
  }
  return session.folded;
}

/// Finds every match of `needle` in `text`, left to right, none overlapping the one before.
std::vector<Match> find_all(std::string_view text, std::string_view needle) {
  std::vector<Match> matches;
  if (needle.empty()) return matches;
  Pos at;
  std::size_t walked = 0;
  for (std::size_t found = text.find(needle); found != std::string_view::npos;
       found = text.find(needle, found + needle.size())) {
    at = pos_after(at, text.substr(walked, found - walked));
    walked = found;
    matches.push_back(Match{at, pos_after(at, needle)});
  }
  return matches;
}

/// Finds every match of each of `words` in `text`, left to right; where matches overlap, the one
/// that starts first (the longest of those starting together) is kept.
std::vector<Match> find_each(std::string_view text, const std::vector<std::string>& words) {
  std::vector<Match> all;
  for (const std::string& word : words) {
    std::vector<Match> found = find_all(text, word);
    all.insert(all.end(), found.begin(), found.end());
  }
  std::sort(all.begin(), all.end(), [](const Match& a, const Match& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<Match> matches;
  for (const Match& match : all)
    if (matches.empty() || match.start >= matches.back().end) matches.push_back(match);
  return matches;
}

/// Returns the first match starting at or after `pos`, wrapping to the first of all.
std::size_t first_from(const std::vector<Match>& matches, Pos pos) {
  auto it = std::lower_bound(matches.begin(), matches.end(), pos,
                             [](const Match& match, Pos p) { return match.start < p; });
  return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
}

void add_highlights(app::AppState& state, std::vector<Match>::const_iterator from,
                    std::vector<Match>::const_iterator to) {
  if (from == to) return;
  std::vector<tk::Arg> words;
  words.reserve(4 + 2 * static_cast<std::size_t>(to - from));
  words.emplace_back(state.window.textbox);
  words.emplace_back("tag");
  words.emplace_back("add");
  words.emplace_back(FIND_MATCH_TAG);
  for (auto it = from; it != to; ++it) {
    words.emplace_back(index_of(it->start));
    words.emplace_back(index_of(it->end));
  }
  tk::call_words(state.interp, words);
}

/// Redoes the highlights of one block of lines: the old ones go, the matches starting in it come.
void redo_block(app::AppState& state, const FindSession& session, const Block& block) {
  std::string last = block.last == 0 ? "end" : std::to_string(block.last) + ".0";
  tk::call(state.interp, {state.window.textbox, "tag", "remove", FIND_MATCH_TAG, std::to_string(block.first) + ".0", last});
  auto by_line = [](const Match& match, int line) { return match.start.line < line; };
  auto from = std::lower_bound(session.matches.begin(), session.matches.end(), block.first, by_line);
  auto to = block.last == 0 ? session.matches.end()
                            : std::lower_bound(from, session.matches.end(), block.last, by_line);
  add_highlights(state, from, to);
}

void redo_blocks_when_idle(app::AppState& state, const std::shared_ptr<FindSession>& session) {
  std::weak_ptr<FindSession> weak = session;
  std::uint64_t generation = session->generation;
  tk::when_idle([&state, weak, generation] {
    std::shared_ptr<FindSession> alive = weak.lock();
    if (!alive || alive->generation != generation || alive->blocks_left.empty()) return;
    Block block = alive->blocks_left.back();
    alive->blocks_left.pop_back();
    redo_block(state, *alive, block);
    if (!alive->blocks_left.empty()) redo_blocks_when_idle(state, alive);
  });
}

void remove_all_highlights(app::AppState& state, FindSession& session) {
  ++session.generation;
  session.blocks_left.clear();
  session.highlighted_lines.clear();
  tk::call(state.interp, {state.window.textbox, "tag", "remove", FIND_MATCH_TAG, "1.0", "end"});
}

/// Highlights the session's matches in place of the old ones: the lines on screen at once, the rest
/// block by block while Tk is idle.
void highlight(app::AppState& state, const std::shared_ptr<FindSession>& session) {
  FindSession& s = *session;
  ++s.generation;
  s.blocks_left.clear();
  std::vector<int> lines;
  lines.reserve(s.highlighted_lines.size() + s.matches.size());
  for (const Match& match : s.matches) lines.push_back(match.start.line);
  std::vector<int> starts = lines;
  bool one_line_matches = std::all_of(s.matches.begin(), s.matches.end(),
                                      [](const Match& match) { return match.start.line == match.end.line; });
  if (!one_line_matches || lines.size() + s.highlighted_lines.size() <= SLICE_MATCHES) {
    tk::call(state.interp, {state.window.textbox, "tag", "remove", FIND_MATCH_TAG, "1.0", "end"});
    add_highlights(state, s.matches.begin(), s.matches.end());
    s.highlighted_lines = std::move(starts);
    return;
  }
  lines.insert(lines.end(), s.highlighted_lines.begin(), s.highlighted_lines.end());
  std::sort(lines.begin(), lines.end());
  // Blocks end at line starts, so a block holds whole lines and each match lies in one block.
  std::vector<Block> blocks{{1, 0}};
  std::size_t in_block = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (in_block >= SLICE_MATCHES && lines[i] > lines[i - 1]) {
      blocks.back().last = lines[i];
      blocks.push_back(Block{lines[i], 0});
      in_block = 0;
    }
    ++in_block;
  }
  int top = parse_pos(tk::call(state.interp, {state.window.textbox, "index", "@0,0"})).line;
  int height = std::stoi(tk::call(state.interp, {"winfo", "height", state.window.textbox}));
  int bottom = parse_pos(tk::call(state.interp, {state.window.textbox, "index", "@0," + std::to_string(height)})).line;
  // Later blocks are taken from the back: keep them in reverse so the top of the text comes first.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    bool on_screen = it->first <= bottom && (it->last == 0 || it->last > top);
    if (on_screen)
      redo_block(state, s, *it);
    else
      s.blocks_left.push_back(*it);
  }
  s.highlighted_lines = std::move(starts);
  if (!s.blocks_left.empty()) redo_blocks_when_idle(state, session);
}

void show_count(app::AppState& state, const FindSession& session) {
  std::string text;
  if (!session.needle.empty()) {
    if (session.matches.empty())
      text = "No matches";
    else
      text = std::to_string(*session.current + 1) + " of " + std::to_string(session.matches.size());
  }
  tk::call(state.interp, {label_of(state), "configure", "-text", text});
}

void select_match(app::AppState& state, FindSession& session, std::size_t index) {
  const Match& match = session.matches[index];
  session.current = index;
  tk::call(state.interp, {state.window.textbox, "tag", "remove", "sel", "1.0", "end"});
  tk::call(state.interp, {state.window.textbox, "tag", "add", "sel", index_of(match.start), index_of(match.end)});
  // The cursor at the match's start makes the next search as you type start from this match.
  tk::call(state.interp, {state.window.textbox, "mark", "set", "insert", index_of(match.start)});
  tk::call(state.interp, {state.window.textbox, "see", index_of(match.end)});
  tk::call(state.interp, {state.window.textbox, "see", index_of(match.start)});
}

Pos cursor(app::AppState& state) { return parse_pos(widgets::editor_insert_mark(state.editor)); }

/// Finds the entry's text again; `select` selects the first match at or after the cursor, otherwise
/// the selection stays and only the count follows the cursor.
void run_search(app::AppState& state, const std::shared_ptr<FindSession>& session, bool select) {
  FindSession& s = *session;
  s.search_queued = false;
  if (s.refresh_timer) state.timers->cancel(*s.refresh_timer);
  s.refresh_timer.reset();
  std::string typed = tk::call(state.interp, {entry_of(state), "get"});
  if (typed != s.words_entry) s.words.clear();  // (the entry's trace clears them as soon as it is edited)
  s.needle = core::fold_case(typed);
  s.current.reset();
  if (s.needle.empty()) {
    s.matches.clear();
    highlight(state, session);  // takes the old highlights away, a slice at a time when there are many
    show_count(state, s);
    return;
  }
  s.matches = s.words.empty() ? find_all(folded_text(state, s), s.needle) : find_each(folded_text(state, s), s.words);
  highlight(state, session);
  if (!s.matches.empty()) {
    std::size_t first = first_from(s.matches, cursor(state));
    if (select)
      select_match(state, s, first);
    else
      s.current = first;
  }
  show_count(state, s);
}

/// Returns true if the selection is exactly the current match.
bool current_selected(app::AppState& state, const FindSession& session) {
  if (!session.current) return false;
  std::optional<widgets::TextSpan> selection = widgets::editor_selection(state.editor);
  const Match& match = session.matches[*session.current];
  return selection && parse_pos(selection->first) == match.start && parse_pos(selection->second) == match.end;
}

void step(app::AppState& state, const std::shared_ptr<FindSession>& session, bool forward) {
  FindSession& s = *session;
  if (!s.shown) {
    open_find(state);
    return;
  }
  if (s.search_queued) {
    // The needle changed and its search has not run yet: that search's own first match is the step.
    run_search(state, session, true);
    return;
  }
  if (s.refresh_timer) run_search(state, session, false);
  if (s.matches.empty()) return;
  std::size_t count = s.matches.size();
  std::size_t next;
  if (current_selected(state, s)) {
    next = forward ? (*s.current + 1) % count : (*s.current + count - 1) % count;
  } else {
    // The cursor moved, or the text changed, since a match was selected: step from the cursor.
    std::size_t first = first_from(s.matches, cursor(state));
    next = forward ? first : (first + count - 1) % count;
  }
  select_match(state, s, next);
  show_count(state, s);
}

void queue_search(app::AppState& state, const std::shared_ptr<FindSession>& session) {
  if (session->search_queued) return;
  session->search_queued = true;
  std::weak_ptr<FindSession> weak = session;
  // Keys that arrive together are searched for once.
  tk::when_idle([&state, weak] {
    std::shared_ptr<FindSession> alive = weak.lock();
    if (!alive || !alive->search_queued || !alive->shown) return;
    run_search(state, alive, true);
  });
}

void color_bar(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  // The bar is drawn in the editor's colours, its text readable on them whatever the theme.
  std::string background = tk::call(interp, {state.window.textbox, "cget", "-background"});
  std::string foreground = tk::call(interp, {state.window.textbox, "cget", "-foreground"});
  std::string text = widgets::text_color_on(interp, state.window.textbox, background, foreground);
  widgets::paint_panel(interp, state.window.find_bar, background, text);
}

}  // namespace

FindBar::FindBar(app::AppState& state) : state_(state), session_(std::make_shared<FindSession>()) {}

FindBar::~FindBar() = default;

void FindBar::create() {
  app::AppState& state = state_;
  std::shared_ptr<FindSession> session = session_;
  if (session->created) return;
  session->created = true;
  Tcl_Interp* interp = state.interp;
  tk::call(interp, {"frame", state.window.find_bar, "-borderwidth", 0, "-highlightthickness", 0, "-padx",
                    state.scale.px(6), "-pady", state.scale.px(4)});
  tk::call(interp, {"label", caption_of(state), "-text", "Find:", "-borderwidth", 0});
  tk::call(interp, {"set", NEEDLE_VARIABLE, ""});
  // The entry keeps its selection to itself: selecting a match in the editor must not take away the
  // selected needle that the next typed key replaces.
  tk::call(interp, {"entry", entry_of(state), "-textvariable", NEEDLE_VARIABLE, "-exportselection", 0,
                    "-relief", "flat", "-borderwidth", 0, "-highlightthickness", 1});
  tk::call(interp, {"label", label_of(state), "-text", "", "-borderwidth", 0, "-anchor", "e", "-width", 14});
  tk::call(interp, {"pack", caption_of(state), "-side", "left"});
  tk::call(interp, {"pack", label_of(state), "-side", "right"});
  tk::call(interp, {"pack", entry_of(state), "-side", "left", "-fill", "x", "-expand", 1, "-padx", state.scale.px(6)});

  std::weak_ptr<FindSession> weak = session;
  tk::create_command(interp, NEEDLE_CHANGED_COMMAND, [&state, weak](const std::vector<std::string>&) {
    std::shared_ptr<FindSession> alive = weak.lock();
    if (!alive) return;
    // Any edit of the entry ends the finding of separate words.
    if (!alive->words.empty() && tk::call(state.interp, {"set", NEEDLE_VARIABLE}) != alive->words_entry) alive->words.clear();
    queue_search(state, alive);
  });
  tk::call(interp, {"trace", "add", "variable", NEEDLE_VARIABLE, "write", NEEDLE_CHANGED_COMMAND});
  tk::create_command(interp, RECOLOR_COMMAND, [&state](const std::vector<std::string>&) { color_bar(state); });
  // Added to the main window's bindings for the event, which other windows' colours may follow too.
  tk::call(interp, {"bind", state.window.top, widgets::COLORS_CHANGED_EVENT, std::string("+") + RECOLOR_COMMAND});
  color_bar(state);

  // The entry's keys (Return, Shift+Return, F3, Shift+F3, Escape, Control+F) are rows of the table of
  // actions, bound once on this tag.
  widgets::add_bind_tag(interp, entry_of(state), app::FIND_KEYS_TAG);

  tk::call(interp, {state.window.textbox, "tag", "configure", FIND_MATCH_TAG, "-background", MATCH_BACKGROUND,
                    "-foreground", MATCH_FOREGROUND});
  // Below the selection, so the selected match shows as selected.
  tk::call(interp, {state.window.textbox, "tag", "lower", FIND_MATCH_TAG, "sel"});
}

void FindBar::open() {
  app::AppState& state = state_;
  create();
  std::shared_ptr<FindSession> session = session_;
  Tcl_Interp* interp = state.interp;
  color_bar(state);
  if (!session->shown) {
    // Packed ahead of everything in the view, the bar takes the full width at the bottom and the
    // editor gives up the height.
    std::vector<std::string> packed = tk::call_list(interp, {"pack", "slaves", state.window.editor_view});
    if (packed.empty())
      tk::call(interp, {"pack", state.window.find_bar, "-in", state.window.editor_view, "-side", "bottom", "-fill", "x"});
    else
      tk::call(interp, {"pack", state.window.find_bar, "-in", state.window.editor_view, "-side", "bottom", "-fill", "x",
                        "-before", packed.front()});
    session->shown = true;
  }
  std::string entry = entry_of(state);
  tk::call(interp, {"focus", entry});
  tk::call(interp, {entry, "selection", "range", 0, "end"});
  tk::call(interp, {entry, "icursor", "end"});
  run_search(state, session, true);
}

void FindBar::open_with_words(const std::vector<std::string>& words) {
  create();
  // The bar is opened this way right after a load, whose changes are no edits and are not reported to
  // it: the folded text it kept may be the note before.
  session_->folded_valid = false;
  std::string joined;
  session_->words.clear();
  for (const std::string& word : words) {
    if (word.empty()) continue;
    joined += (joined.empty() ? "" : " ") + word;
    session_->words.push_back(core::fold_case(word));
  }
  session_->words_entry = joined;
  tk::call(state_.interp, {"set", NEEDLE_VARIABLE, joined});
  open();
}

void FindBar::close() {
  app::AppState& state = state_;
  std::shared_ptr<FindSession> session = session_;
  if (!session->shown) return;
  session->shown = false;
  session->search_queued = false;
  if (session->refresh_timer) state.timers->cancel(*session->refresh_timer);
  session->refresh_timer.reset();
  remove_all_highlights(state, *session);
  tk::call(state.interp, {"pack", "forget", state.window.find_bar});
  tk::call(state.interp, {"focus", state.window.textbox});
}

bool FindBar::is_open() const { return session_->shown; }

void FindBar::next() { step(state_, session_, true); }

void FindBar::previous() { step(state_, session_, false); }

void FindBar::text_changed() {
  app::AppState& state = state_;
  std::shared_ptr<FindSession> session = session_;
  session->folded_valid = false;
  if (!session->shown) return;
  // Highlight work still waiting refers to the old text.
  ++session->generation;
  session->blocks_left.clear();
  if (session->refresh_timer) state.timers->cancel(*session->refresh_timer);
  std::weak_ptr<FindSession> weak = session;
  session->refresh_timer = state.timers->start(FIND_REFRESH_DELAY_MS, [&state, weak] {
    std::shared_ptr<FindSession> alive = weak.lock();
    if (!alive) return;
    alive->refresh_timer.reset();
    if (alive->shown) run_search(state, alive, false);
  });
}

std::string find_entry_path(const app::AppState& state) { return entry_of(state); }

std::string find_label_path(const app::AppState& state) { return label_of(state); }

void register_find_commands(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  tk::create_command(interp, app::FIND_OPEN_COMMAND, [&state](const std::vector<std::string>&) { open_find(state); });
  tk::create_command(interp, app::FIND_NEXT_COMMAND, [&state](const std::vector<std::string>&) { find_next(state); });
  tk::create_command(interp, app::FIND_PREVIOUS_COMMAND,
                     [&state](const std::vector<std::string>&) { find_previous(state); });
  tk::create_command(interp, app::FIND_CLOSE_COMMAND, [&state](const std::vector<std::string>&) { close_find(state); });
}

void create_find_bar(app::AppState& state) { state.find->create(); }

void open_find(app::AppState& state) { state.find->open(); }

void open_find_with_words(app::AppState& state, const std::vector<std::string>& words) {
  state.find->open_with_words(words);
}

void close_find(app::AppState& state) { state.find->close(); }

bool find_bar_open(app::AppState& state) { return state.find->is_open(); }

void find_next(app::AppState& state) { state.find->next(); }

void find_previous(app::AppState& state) { state.find->previous(); }

void find_text_changed(app::AppState& state) { state.find->text_changed(); }

}  // namespace editing
