#include "storage/notes_list.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/data_files.h"
#include "core/note_file.h"
#include "core/note_search.h"
#include "state/commands.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/contrast.h"
#include "widgets/flat_button.h"
#include "widgets/label.h"
#include "widgets/style.h"
#include "widgets/text_box.h"

namespace storage {

namespace {

constexpr std::string_view NOTE_SUFFIX = core::NOTE_FILE_EXTENSION;
constexpr const char* HEADING_FONT = "Helvetica 20 bold";
// The search field's text lives in this variable; a trace on it notices every change, typed or pasted.
constexpr const char* QUERY_VARIABLE = "::pw_notes_search";
// The packing of an entry's button, and of the snippet under it.
constexpr int ENTRY_PADX = 10;
constexpr int ENTRY_PADY = 2;
constexpr int SNIPPET_INDENT = 18;
// What a row's button and snippet hold while they are measured: as tall as any one-line text.
constexpr const char* SAMPLE_TEXT = "Ag";
// Texts matched in one go before the worker looks for a newer query.
constexpr std::size_t MATCH_SLICE = 64;
// The latest queries of an opening whose hits are kept.
constexpr std::size_t FOUND_KEPT = 8;
// Files read in one go before a reader looks for a newer opening.
constexpr std::size_t STALE_CHECK_FILES = 16;
// The threads that read one opening's files, at most, and the fewest files worth a thread of their own.
constexpr std::size_t READ_THREADS = 4;
constexpr std::size_t MIN_FILES_PER_SLICE = 128;
// How much lower than the UI thread the worker and its readers run.
constexpr int WORKER_NICENESS = 5;

/// One listed entry and its modification time.
struct ListedEntry {
  std::string name;
  std::int64_t modified_ns;
};

/// Lists the data directory's ".json" entries, newest first; ties keep the listing order.
bool list_notes_newest_first(app::AppState& state, std::vector<std::string>* sorted, std::string* err) {
  std::vector<std::string> names;
  core::Error reason;
  if (!state.env->disk().list_dir(state.data_dir, &names, &reason)) {
    *err = core::with_path(reason.text, state.data_dir);
    return false;
  }
  std::vector<ListedEntry> entries;
  for (const std::string& name : names) {
    if (!name.ends_with(NOTE_SUFFIX)) continue;
    std::string full_path = core::join_path(state.data_dir, name);
    std::int64_t modified_ns = 0;
    if (!state.env->disk().modification_time(full_path, &modified_ns, &reason)) {
      *err = core::with_path(reason.text, full_path);
      return false;
    }
    entries.push_back({name, modified_ns});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListedEntry& a, const ListedEntry& b) { return a.modified_ns > b.modified_ns; });
  sorted->clear();
  sorted->reserve(entries.size());
  for (ListedEntry& entry : entries) sorted->push_back(std::move(entry.name));
  return true;
}

/// Returns the file name with every ".json" removed, scanning once from the left.
std::string entry_label(const std::string& name) {
  std::string label;
  size_t from = 0;
  for (size_t at = name.find(NOTE_SUFFIX); at != std::string::npos; at = name.find(NOTE_SUFFIX, from)) {
    label.append(name, from, at - from);
    from = at + NOTE_SUFFIX.size();
  }
  label.append(name, from);
  return label;
}

/// Returns the path of the button of row slot `slot` (from 0); buttons are numbered, never named after
/// their file.
std::string slot_button_path(const app::AppState& state, std::size_t slot) {
  return state.window.notes_list_main_frame.canvas + ".note" + std::to_string(slot + 1);
}

/// Destroys every widget inside the list's content but its heading.
void clear_content(app::AppState& state) {
  const std::string& inner = state.window.notes_list_main_frame.inner;
  std::vector<tk::Arg> destroy;
  destroy.emplace_back("destroy");
  for (const std::string& child : tk::call_list(state.interp, {"winfo", "children", inner}))
    if (child != inner + ".heading") destroy.emplace_back(child);
  if (destroy.size() > 1) tk::call_words(state.interp, destroy);
}

/// Makes the list's hover colour the one its buttons are born with. A button is otherwise born in Tk's
/// own, which no widget of a themed window holds: Tk would ask the display server for it, and give it
/// back, once per entry.
void born_in_list_colors(app::AppState& state) {
  const std::string& list = state.window.notes_list_main_frame.outer;
  tk::call(state.interp, {"option", "add", "*" + list.substr(list.rfind('.') + 1) + "*Button.activeBackground",
                          widgets::DEFAULT_HOVER_COLOR});
}

/// Adds the "Your Notes" heading at the top of the list (made once, packed at each opening).
void add_heading(app::AppState& state) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  std::string heading = frame.inner + ".heading";
  if (tk::call(state.interp, {"winfo", "exists", heading}) != "1") {
    widgets::create_label(state.interp, heading, "Your Notes", widgets::DEFAULT_TEXT_COLOR, HEADING_FONT);
    widgets::use_readable_text(state.interp, heading);
    widgets::scroll_with_wheel(state.interp, frame, heading);
  }
  tk::call(state.interp, {"pack", heading, "-pady", tk::make_list({state.scale.px(10), state.scale.px(15)})});
}

/// Adds the line that stands for an empty list.
void add_empty_label(app::AppState& state) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  std::string empty = frame.inner + ".empty";
  widgets::create_label(state.interp, empty, "No notes found.", widgets::EMPTY_LIST_TEXT_COLOR);
  tk::call(state.interp, {"pack", empty, "-pady", state.scale.px(5)});
  widgets::scroll_with_wheel(state.interp, frame, empty);
}

/// Returns how the button of an entry looks.
widgets::FlatButtonSpec entry_spec(app::AppState& state) {
  widgets::FlatButtonSpec spec = app::scaled_button_spec(state.scale);
  spec.text = SAMPLE_TEXT;
  spec.hover_color = std::string(widgets::DEFAULT_HOVER_COLOR);
  spec.transparent = true;
  spec.anchor = "w";
  return spec;
}

/// Returns the entry of the data directory's file `name`: its label, and the path its button loads (a
/// name that is no UTF-8 travels through Tcl in a form the application maps back to the real path).
ListEntry list_entry(app::AppState& state, const std::string& name) {
  ListEntry entry;
  entry.label = entry_label(core::readable_utf8(name));
  entry.load_path = core::join_path(state.data_dir, name);
  if (!core::is_valid_utf8(entry.load_path)) {
    std::string carried = tk::text_of(tk::make_string(entry.load_path));
    state.notes_list_raw_paths[carried] = entry.load_path;
    entry.load_path = carried;
  }
  return entry;
}

/// Makes the (unpacked) button that loads one entry.
void make_entry_button(app::AppState& state, const std::string& button, const widgets::FlatButtonSpec& spec) {
  widgets::create_flat_button(state.interp, button, spec);
  widgets::use_readable_text(state.interp, button);
  widgets::scroll_with_wheel(state.interp, state.window.notes_list_main_frame, button);
  // Return opens the entry with the focus, Escape goes back to the field or the editor, the arrows move on.
  widgets::add_bind_tag(state.interp, button, app::NOTES_LIST_KEYS_TAG);
}

std::string placeholder_path(const app::AppState& state) { return state.window.notes_list_main_frame.outer + ".search_hint"; }
std::string no_match_path(const app::AppState& state) { return state.window.notes_list_main_frame.inner + ".no_match"; }

/// Shows the placeholder while the field is empty, and hides it once anything is typed.
void show_placeholder(app::AppState& state, bool empty) {
  bool& drawn = state.notes_search->placeholder_drawn;
  if (empty == drawn) return;
  std::string hint = placeholder_path(state);
  if (empty)
    tk::call(state.interp, {"place", hint, "-in", search_field_path(state), "-x", 6, "-rely", "0.5", "-anchor", "w"});
  else
    tk::call(state.interp, {"place", "forget", hint});
  drawn = empty;
}

/// Makes the search field above the list, once: an entry, and the placeholder drawn over it as a label of
/// its own (the entry's text is only ever what was typed).
void create_search_field(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  std::string field = search_field_path(state);
  if (tk::call(interp, {"winfo", "exists", field}) == "1") return;
  born_in_list_colors(state);  // once, before the list's first rows
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  tk::call(interp, {"set", QUERY_VARIABLE, ""});
  tk::call(interp, {"entry", field, "-textvariable", QUERY_VARIABLE, "-relief", "flat", "-borderwidth", state.scale.px(4),
                    "-highlightthickness", 1});
  tk::call(interp, {"pack", field, "-side", "top", "-fill", "x", "-padx", state.scale.px(ENTRY_PADX), "-pady",
                    tk::make_list({0, state.scale.px(8)}),
                    "-before", frame.scrollbar});
  std::string hint = placeholder_path(state);
  widgets::create_label(interp, hint, SEARCH_PLACEHOLDER, widgets::EMPTY_LIST_TEXT_COLOR);
  // A click on the placeholder is a click in the field.
  tk::call(interp, {"bind", hint, "<Button-1>", tk::make_list({"focus", field})});
  // The list's keys (the table of actions binds them on this tag): Return, Escape, moving through the list.
  widgets::add_bind_tag(interp, field, app::NOTES_LIST_KEYS_TAG);
  state.notes_search->watch_query(QUERY_VARIABLE, [&state](const std::string& typed) {
    show_placeholder(state, typed.empty());
    state.notes_search->set_query(typed);
  });
  show_placeholder(state, true);
}

/// Gives the field and its placeholder the list's colours.
void color_search_field(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  std::string background = tk::call(interp, {state.window.notes_list_main_frame.inner, "cget", "-background"});
  std::string text = std::string(widgets::DEFAULT_TEXT_COLOR);
  widgets::Rgb rgb;
  if (widgets::parse_color(background, &rgb)) text = widgets::readable_text_on(rgb);
  tk::call(interp, {search_field_path(state), "configure", "-background", background, "-foreground", text,
                    "-insertbackground", text, "-highlightbackground", widgets::EMPTY_LIST_TEXT_COLOR,
                    "-highlightcolor", text});
  tk::call(interp, {placeholder_path(state), "configure", "-background", background});
}

/// Splits typed text at white space, keeping each word as typed.
std::vector<std::string> typed_words(const std::string& typed) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < typed.size()) {
    while (i < typed.size() && space(typed[i])) ++i;
    std::size_t start = i;
    while (i < typed.size() && !space(typed[i])) ++i;
    if (i > start) words.push_back(typed.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool populate_notes_list_frame(app::AppState& state, std::string* err) {
  // Listed before anything is destroyed, so a failed listing leaves the old content in place.
  std::vector<std::string> names;
  if (!list_notes_newest_first(state, &names, err)) return false;
  try {
    if (!state.notes_search) state.notes_search = app::make_owned<NotesSearch>(state);
    create_search_field(state);
    color_search_field(state);
    std::vector<std::string> paths;
    std::vector<ListEntry> entries;
    clear_content(state);
    state.notes_list_raw_paths.clear();
    add_heading(state);
    if (names.empty()) add_empty_label(state);
    paths.reserve(names.size());
    entries.reserve(names.size());
    for (const std::string& name : names) {
      paths.push_back(core::join_path(state.data_dir, name));
      entries.push_back(list_entry(state, name));
    }
    state.notes_search->begin(std::move(paths), std::move(entries));
    tk::call(state.interp, {"set", QUERY_VARIABLE, ""});  // every opening starts with an empty field
  } catch (const std::exception& error) {
    *err = error.what();
    return false;
  }
  return true;
}

bool read_note_text(core::Disk& disk, const std::string& path, std::string* text) {
  core::Error err;
  std::string bytes;
  // The disk refuses what is no regular file without blocking, and what is too long without reading it.
  if (!disk.read_file_up_to(path, SEARCH_READ_LIMIT, &bytes, &err)) return false;
  core::NotePlan plan = core::read_note_json(bytes);
  if (plan.status != core::NoteReadStatus::ok && plan.status != core::NoteReadStatus::bad_shape) return false;
  *text = std::move(plan.content);
  return true;
}

NotesSearch::NotesSearch(app::AppState& state) : state_(state), disk_(state.env->disk()) {}

void NotesSearch::watch_query(const std::string& variable, tk::VariableWatch::OnWrite changed) {
  query_watch_ = std::make_unique<tk::VariableWatch>(state_.interp, variable, std::move(changed));
}

NotesSearch::~NotesSearch() {
  query_watch_.reset();  // no change reaches this object from now on
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    ++opening_;  // a read under way stops after its file
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  wake_watch_.reset();  // off the event loop before the descriptor closes
  wake_.reset();
}

void NotesSearch::begin(std::vector<std::string> paths, std::vector<ListEntry> entries) {
  bool read_ahead = !paths.empty() && (worker_tried_ || start_worker()) && thread_.joinable();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++opening_;
    paths_ = std::move(paths);
    texts_.reset();
    queued_.reset();
    results_.reset();
    newest_query_ = ++last_query_;  // work under way turns stale
    // The files are read from now on, while the list is drawn and before the first key: most of a
    // search's time is the reading, and a person opening the list is about to type.
    read_ahead_ = read_ahead;
  }
  if (read_ahead) changed_.notify_one();
  entries_ = std::move(entries);
  hits_.clear();
  searching_ = false;
  words_.clear();
  pending_query_ = 0;
  open_first_when_found_ = false;
  make_rows();
  if (rows_) rows_->show(entries_.size(), 1);
}

void NotesSearch::end() { begin({}, {}); }

void NotesSearch::set_query(const std::string& typed) {
  std::vector<std::string> words = core::search_words(typed);
  words_ = typed_words(typed);
  open_first_when_found_ = false;
  std::uint64_t id = ++last_query_;
  if (words.empty()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      newest_query_ = id;
      queued_.reset();
    }
    pending_query_ = 0;
    if (searching_) show_every_entry();
    return;
  }
  if (!worker_tried_) start_worker();
  std::uint64_t opening;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_query_ = id;
    opening = opening_;
    if (thread_.joinable()) queued_ = Query{id, opening, words};
  }
  pending_query_ = id;
  if (thread_.joinable()) {
    wake_worker_after_redraw();
    return;
  }
  // No worker: the search runs here.
  std::optional<Results> results = work(Query{id, opening, std::move(words)});
  pending_query_ = 0;
  if (results) show_hits(std::move(results->hits));
}

void NotesSearch::wake_worker_after_redraw() {
  if (wake_queued_) return;
  wake_queued_ = true;
  // The field's redraw is idle work queued after this change, and idle work queued from idle work runs
  // after it; from there the wake waits for the event loop's next turn. So the key is handled and drawn
  // before the woken worker can take the processor from the UI thread (a thread woken after a long
  // sleep may, by the credit the sleep earned).
  std::weak_ptr<bool> alive = alive_;
  tk::when_idle([this, alive] {
    if (alive.expired()) return;
    tk::when_idle([this, alive] {
      if (alive.expired()) return;
      tk::start_timer(0, [this, alive] {
        if (alive.expired()) return;
        wake_queued_ = false;
        changed_.notify_one();
      });
    });
  });
}

std::string NotesSearch::reveal(std::size_t index) { return rows_ ? rows_->reveal(index) : ""; }

std::optional<std::size_t> NotesSearch::shown_index_of(const std::string& widget) const {
  return rows_ ? rows_->row_of(widget) : std::nullopt;
}

std::vector<std::vector<std::string>> NotesSearch::rows_made() const {
  std::vector<std::vector<std::string>> rows;
  if (rows_)
    for (auto& [index, widgets] : rows_->placed()) rows.push_back(std::move(widgets));
  return rows;
}

bool NotesSearch::start_worker() {
  worker_tried_ = true;
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return false;
  wake_ = tk::OwnedFd(fd);
  core::Error err;
  if (!state_.env->start_thread([this] { run(); }, &thread_, &err)) {
    wake_.reset();
    return false;
  }
  wake_watch_ = std::make_unique<tk::FdWatch>(wake_.get(), [this] { take_results(); });
  return true;
}

void NotesSearch::run() {
  // The worker yields the processor to the UI thread: keys in the field come before the search.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WORKER_NICENESS);
  for (;;) {
    Query query;
    std::uint64_t read_ahead_opening = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this]() REQUIRES(mutex_) { return stopping_ || queued_.has_value() || read_ahead_; });
      if (stopping_) return;
      if (queued_) {
        query = std::move(*queued_);
        queued_.reset();
      } else {
        read_ahead_opening = opening_;
      }
      read_ahead_ = false;  // a query reads the texts it needs itself
    }
    if (read_ahead_opening != 0) {
      texts_of(read_ahead_opening);
      continue;
    }
    std::optional<Results> results = work(query);
    if (!results) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (newest_query_ != results->id) continue;
      results_ = std::move(*results);
    }
    std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

std::shared_ptr<const NotesSearch::Texts> NotesSearch::texts_of(std::uint64_t opening) {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (opening_ != opening) return nullptr;
    if (texts_ && texts_opening_ == opening) return texts_;
    paths = paths_;
  }
  {
    // Each file is read once per opening, in slices on a few threads at once (most of the time goes
    // to taking each text out of its JSON and folding it); a newer opening (or the end) stops them.
    auto read = std::make_shared<Texts>(paths.size());
    std::atomic<bool> stale{false};
    auto read_slice = [this, &paths, &read, &stale, opening](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to && !stale; ++i) {
        if ((i - from) % STALE_CHECK_FILES == 0) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (opening_ != opening) stale = true;
        }
        Text& text = (*read)[i];
        text.readable = read_note_text(disk_, paths[i], &text.text);
      }
    };
    std::size_t slices = std::clamp<std::size_t>(paths.size() / MIN_FILES_PER_SLICE, 1, READ_THREADS);
    std::vector<std::thread> helpers;
    std::vector<std::pair<std::size_t, std::size_t>> inline_slices;
    for (std::size_t k = 1; k < slices; ++k) {
      std::size_t from = paths.size() * k / slices;
      std::size_t to = paths.size() * (k + 1) / slices;
      std::thread helper;
      core::Error err;
      if (state_.env->start_thread([&read_slice, from, to] { read_slice(from, to); }, &helper, &err))
        helpers.push_back(std::move(helper));
      else
        inline_slices.emplace_back(from, to);  // no thread to be had: this one reads it
    }
    read_slice(0, paths.size() / slices);
    for (const auto& [from, to] : inline_slices) read_slice(from, to);
    for (std::thread& helper : helpers) helper.join();
    std::lock_guard<std::mutex> lock(mutex_);
    if (stale || opening_ != opening) return nullptr;
    texts_ = read;
    texts_opening_ = opening;
    return read;
  }
}

std::vector<std::size_t> NotesSearch::candidates(const std::vector<std::string>& words, std::size_t entries) const {
  // A note holding every new word holds every earlier word that lies within one of them.
  auto narrows = [&words](const Found& earlier) {
    return std::all_of(earlier.words.begin(), earlier.words.end(), [&words](const std::string& old) {
      return std::any_of(words.begin(), words.end(), [&old](const std::string& word) { return word.find(old) != std::string::npos; });
    });
  };
  const Found* best = nullptr;
  for (const Found& earlier : found_)
    if (narrows(earlier) && (best == nullptr || earlier.hits.size() < best->hits.size())) best = &earlier;
  std::vector<std::size_t> entries_to_search;
  if (best != nullptr) {
    for (const SearchHit& hit : best->hits) entries_to_search.push_back(hit.entry);
  } else {
    entries_to_search.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) entries_to_search[i] = i;
  }
  return entries_to_search;
}

std::optional<NotesSearch::Results> NotesSearch::work(const Query& query) {
  std::shared_ptr<const Texts> texts = texts_of(query.opening);
  if (!texts) return std::nullopt;
  if (found_opening_ != query.opening) {
    found_.clear();
    found_opening_ = query.opening;
  }
  Results results;
  results.id = query.id;
  auto same = std::find_if(found_.begin(), found_.end(), [&query](const Found& earlier) { return earlier.words == query.words; });
  if (same != found_.end()) {
    results.hits = same->hits;
    std::rotate(same, same + 1, found_.end());  // the newest last
    return results;
  }
  std::vector<std::size_t> entries = candidates(query.words, texts->size());
  std::string folded;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k % MATCH_SLICE == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (newest_query_ != query.id) return std::nullopt;
    }
    const Text& text = (*texts)[entries[k]];
    if (!text.readable) continue;
    core::fold_for_search(text.text, &folded);
    core::TextMatch first;
    if (core::holds_every_word(folded, query.words, &first))
      results.hits.push_back(SearchHit{entries[k], core::snippet_around(text.text, folded, first)});
  }
  if (found_.size() == FOUND_KEPT) found_.erase(found_.begin());
  found_.push_back(Found{query.words, results.hits});
  return results;
}

void NotesSearch::take_results() {
  std::uint64_t count = 0;
  while (::read(wake_.get(), &count, sizeof count) < 0 && errno == EINTR) {
  }
  std::optional<Results> results;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    results.swap(results_);
  }
  if (!results || results->id != pending_query_) return;
  pending_query_ = 0;
  show_hits(std::move(results->hits));
  if (open_first_when_found_ && shown_count() > 0) {
    open_first_when_found_ = false;
    tk::call(state_.interp, {reveal(0), "invoke"});
  }
}

void NotesSearch::make_rows() {
  if (rows_ || tk::call(state_.interp, {"winfo", "exists", state_.window.notes_list_main_frame.canvas}) != "1") return;
  rows_ = std::make_unique<widgets::LazyRows>(
      state_.interp, state_.window.notes_list_main_frame, "notes_list", state_.scale.px(ENTRY_PADX),
      state_.scale.px(ENTRY_PADY), [this](std::size_t slot) { return make_slot(slot); },
      [this](std::size_t slot, std::size_t index) { fill_slot(slot, index); });
}

std::vector<std::string> NotesSearch::make_slot(std::size_t slot) {
  Tcl_Interp* interp = state_.interp;
  const widgets::ScrollFrame& frame = state_.window.notes_list_main_frame;
  std::string button = slot_button_path(state_, slot);
  make_entry_button(state_, button, entry_spec(state_));
  std::string snippet = button + "_snippet";
  widgets::create_label(interp, snippet, SAMPLE_TEXT, widgets::EMPTY_LIST_TEXT_COLOR);
  tk::call(interp, {snippet, "configure", "-anchor", "w", "-justify", "left", "-padx", state_.scale.px(SNIPPET_INDENT)});
  widgets::scroll_with_wheel(interp, frame, snippet);
  // A click on the snippet is a click on its entry.
  tk::call(interp, {"bind", snippet, "<Button-1>", tk::make_list({button, "invoke"})});
  return {button, snippet};
}

void NotesSearch::fill_slot(std::size_t slot, std::size_t index) {
  Tcl_Interp* interp = state_.interp;
  std::size_t entry = searching_ ? hits_[index].entry : index;
  if (entry >= entries_.size()) return;
  std::string button = slot_button_path(state_, slot);
  tk::call(interp, {button, "configure", "-text", entries_[entry].label, "-command",
                    tk::make_list({std::string(LOAD_COMMAND), entries_[entry].load_path})});
  if (searching_) tk::call(interp, {button + "_snippet", "configure", "-text", hits_[index].snippet});
}

void NotesSearch::show_every_entry() {
  tk::call(state_.interp, {"destroy", no_match_path(state_)});
  searching_ = false;
  hits_.clear();
  if (rows_) rows_->show(entries_.size(), 1);
}

void NotesSearch::show_hits(std::vector<SearchHit> hits) {
  if (entries_.empty()) return;  // "No notes found." stays
  Tcl_Interp* interp = state_.interp;
  tk::call(interp, {"destroy", no_match_path(state_)});
  std::erase_if(hits, [this](const SearchHit& hit) { return hit.entry >= entries_.size(); });
  searching_ = true;
  hits_ = std::move(hits);
  if (hits_.empty()) {
    std::string none = no_match_path(state_);
    widgets::create_label(interp, none, "No notes match.", widgets::EMPTY_LIST_TEXT_COLOR);
    tk::call(interp, {"pack", none, "-pady", state_.scale.px(5)});
    widgets::scroll_with_wheel(interp, state_.window.notes_list_main_frame, none);
  }
  if (rows_) rows_->show(hits_.size(), 2);  // from the top: the best of new results are there
}

std::string search_field_path(const app::AppState& state) { return state.window.notes_list_main_frame.outer + ".search"; }

std::vector<std::string> search_words(const app::AppState& state) {
  return state.notes_search ? state.notes_search->words() : std::vector<std::string>{};
}

bool search_pending(const app::AppState& state) { return state.notes_search && state.notes_search->pending(); }

void focus_search_field(app::AppState& state) {
  // The field, or the first entry where there is none; the ring goes around it when a key showed the list.
  std::string target = search_field_path(state);
  std::string holder = state.window.top;
  if (tk::call(state.interp, {"winfo", "exists", target}) != "1") {
    target = state.notes_search ? state.notes_search->reveal(0) : "";
    if (target.empty()) return;
    holder = state.window.notes_list_main_frame.canvas;
  }
  tk::call(state.interp, {"focus", target});
  if (state.focus_ring) state.focus_ring->focus_given(target, holder);
}

bool clear_search_field(app::AppState& state) {
  if (!state.notes_search) return false;
  if (tk::call(state.interp, {"set", QUERY_VARIABLE}).empty()) return false;
  tk::call(state.interp, {"set", QUERY_VARIABLE, ""});
  return true;
}

void open_chosen_entry(app::AppState& state, const std::string& widget) {
  if (!state.notes_search) return;
  NotesSearch& search = *state.notes_search;
  std::optional<std::size_t> index = search.shown_index_of(widget);
  if (!index && search.pending()) {
    search.open_first_when_found();
    return;
  }
  if (!index && search.shown_count() > 0) index = 0;
  if (!index) return;
  std::string button = search.reveal(*index);
  if (!button.empty()) tk::call(state.interp, {button, "invoke"});
}

void end_notes_search(app::AppState& state) {
  if (!state.notes_search) return;
  state.notes_search->end();
  tk::call(state.interp, {"set", QUERY_VARIABLE, ""});
}

}  // namespace storage
