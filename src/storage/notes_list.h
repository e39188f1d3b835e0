// The notes list: one button per ".json" entry of the data directory, newest first, and a search
// field above it that narrows the list, as it is typed, to the notes holding every typed word. Only the
// entries in and near the view have buttons (widgets::LazyRows): a list of thousands opens and takes keys
// as fast as a short one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/disk.h"
#include "core/env.h"
#include "core/thread_annotations.h"
#include "state/app_state.h"
#include "tk/event_loop.h"
#include "tk/timer.h"
#include "tk/variable_watch.h"
#include "widgets/lazy_rows.h"

namespace storage {

/// The Tcl command every list button runs, with the chosen file's path as its one argument.
/// The application registers it (choosing a note also switches the view).
inline constexpr const char* LOAD_COMMAND = "load_note_and_return_to_textbox";

/// What the search field shows, dimmed, while nothing is typed in it.
inline constexpr const char* SEARCH_PLACEHOLDER = "Search notes";

/// The largest file a search reads; bigger ones are left out of it.
inline constexpr std::int64_t SEARCH_READ_LIMIT = std::int64_t{16} << 20;

/// Rebuilds the notes list content from the data directory; false with `err` when the directory
/// or an entry's modification time cannot be read (the old content then stays). The search field
/// is emptied: the list shows every entry.
bool populate_notes_list_frame(app::AppState& state, std::string* err);

/// Reads the text of the note at `path` for a search: false for a file that cannot be read as a
/// note (not a regular file, more than SEARCH_READ_LIMIT bytes, unreadable, no note's JSON).
/// Thread: any thread; it uses only `disk`.
bool read_note_text(core::Disk& disk, const std::string& path, std::string* text);

/// One entry of the list: what its button shows and the path its button loads (as LOAD_COMMAND takes it).
struct ListEntry {
  std::string label;
  std::string load_path;
};

/// One note a search found: its place in the list and the snippet shown under its name.
struct SearchHit {
  std::size_t entry = 0;
  std::string snippet;
};

/// The notes list's entries and their search, held by the application state (`state.notes_search`) and
/// made the first time the list is built. It owns the rows that show the entries on show (every entry,
/// or a search's hits with their snippets), made as the view reaches them. It reads the listed notes on a thread of its own (through the Env's disk,
/// which never blocks on what is not a regular file), once per opening of the list, starting as the
/// list opens, and keeps their texts until the list is hidden; each query replaces the one before,
/// whose work stops.
/// Thread: every public member is for the UI thread; the worker thread touches only what `mutex_`
/// guards and the disk.
class NotesSearch {
 public:
  explicit NotesSearch(app::AppState& state);
  /// Stops the worker (after the file it is reading) and waits for it.
  ~NotesSearch();
  NotesSearch(const NotesSearch&) = delete;
  NotesSearch& operator=(const NotesSearch&) = delete;

  /// A new opening of the list: the listed files (full paths, in list order) and their entries, all on
  /// show. Forgets the texts and the query of the opening before.
  void begin(std::vector<std::string> paths, std::vector<ListEntry> entries);

  /// The list is hidden: forgets the texts, the query and the rows.
  void end();

  /// Runs `changed` with the field's text after each change of `variable` (the field's -textvariable),
  /// for as long as this search lives.
  void watch_query(const std::string& variable, tk::VariableWatch::OnWrite changed);

  /// The field's text changed to `typed`: searches for its words, or shows every entry when there are none.
  void set_query(const std::string& typed);

  /// Returns the words of the query on show, as typed; none when nothing is searched for.
  const std::vector<std::string>& words() const { return words_; }

  /// Returns true while a query waits for its results.
  bool pending() const { return pending_query_ != 0; }

  /// Returns the number of entries on show: every entry, or a search's hits.
  std::size_t shown_count() const { return searching_ ? hits_.size() : entries_.size(); }

  /// Scrolls the entry on show numbered `index` (from 0, top to bottom) into view and returns its button;
  /// "" when there is none.
  std::string reveal(std::size_t index);

  /// Returns the number of the entry on show whose button (or snippet) is `widget`, or nullopt.
  std::optional<std::size_t> shown_index_of(const std::string& widget) const;

  /// Returns the entries on show that have widgets now, top to bottom: each one's button, then its snippet
  /// while a search shows its hits.
  std::vector<std::vector<std::string>> rows_made() const;

  /// Opens the first entry found once the pending query's results come.
  void open_first_when_found() { open_first_when_found_ = true; }

  /// Whether the field's placeholder is drawn, as the field last drew it (saves asking Tk at every key).
  bool placeholder_drawn = false;

 private:
  /// A note's text, as read. It is folded for each query rather than kept folded too: the room for a
  /// second copy of every note, new to the process at each opening, costs more than folding does.
  struct Text {
    bool readable = false;
    std::string text;
  };
  using Texts = std::vector<Text>;
  struct Query {
    std::uint64_t id = 0;
    std::uint64_t opening = 0;
    std::vector<std::string> words;
  };
  struct Results {
    std::uint64_t id = 0;
    std::vector<SearchHit> hits;
  };
  /// The hits of an earlier query of the same opening.
  struct Found {
    std::vector<std::string> words;
    std::vector<SearchHit> hits;
  };

  /// The worker thread's loop.
  void run() EXCLUDES(mutex_);
  /// Returns the texts of `opening`, read now (each file once, on a few threads) unless they were read
  /// before; nullptr when a newer opening made them stale. Runs on the worker (or the UI thread when
  /// there is none).
  std::shared_ptr<const Texts> texts_of(std::uint64_t opening) EXCLUDES(mutex_);
  /// Reads the texts if the query's opening has none yet, then finds the query's notes; nullopt when a
  /// newer query or opening made it stale. Runs on the worker (or the UI thread when there is none).
  std::optional<Results> work(const Query& query) EXCLUDES(mutex_);
  /// Returns the entries a query's words can be found in: those of an earlier query of the opening
  /// whose every word lies within one of them (typing on narrows), or every entry.
  std::vector<std::size_t> candidates(const std::vector<std::string>& words, std::size_t entries) const;
  /// Takes the worker's results (the wake descriptor said there are some) and shows the newest.
  void take_results() EXCLUDES(mutex_);
  /// Wakes the worker for the queued query once the field has redrawn its new text.
  void wake_worker_after_redraw();
  /// Starts the worker and its wake descriptor; false when either cannot be had.
  bool start_worker();
  /// Shows every entry, no snippets.
  void show_every_entry();
  /// Shows only the found entries, each with its snippet.
  void show_hits(std::vector<SearchHit> hits);
  /// Makes the rows' widgets once the list's frame is there.
  void make_rows();
  /// Makes the widgets of row slot `slot`: its button and its snippet.
  std::vector<std::string> make_slot(std::size_t slot);
  /// Gives slot `slot` the entry on show numbered `index`.
  void fill_slot(std::size_t slot, std::size_t index);

  app::AppState& state_;
  core::Disk& disk_;

  // The UI thread's own.
  std::unique_ptr<tk::VariableWatch> query_watch_;  // the field's text, as it changes
  std::vector<ListEntry> entries_;      // the list's entries in list order
  std::vector<SearchHit> hits_;         // the hits on show, when a search shows them
  std::unique_ptr<widgets::LazyRows> rows_;  // the entries' widgets, made as the view reaches them
  bool searching_ = false;              // the rows show a search's hits
  std::vector<std::string> words_;      // the query's words, as typed
  std::uint64_t pending_query_ = 0;     // the query awaiting its results, 0 for none
  std::uint64_t last_query_ = 0;
  std::unique_ptr<tk::FdWatch> wake_watch_;
  bool worker_tried_ = false;
  bool open_first_when_found_ = false;
  bool wake_queued_ = false;            // the worker is woken when Tk is next idle
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // held weakly by the idle work

  // Whoever runs work() (the worker, or this thread when there is none): the hits of the opening's
  // latest queries, newest last, so that typing on searches only what was found before, and a word
  // taken back finds its hits again without a search.
  std::uint64_t found_opening_ = 0;
  std::vector<Found> found_;

  // Shared with the worker.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t opening_ GUARDED_BY(mutex_) = 0;
  std::vector<std::string> paths_ GUARDED_BY(mutex_);
  // The texts of the opening on show: the UI thread decides their life (made for an opening, dropped when
  // the list is hidden); the worker fills them in.
  std::shared_ptr<const Texts> texts_ GUARDED_BY(mutex_);
  std::uint64_t texts_opening_ GUARDED_BY(mutex_) = 0;
  std::optional<Query> queued_ GUARDED_BY(mutex_);
  bool read_ahead_ GUARDED_BY(mutex_) = false;  // the opening's files wait to be read before any query
  std::uint64_t newest_query_ GUARDED_BY(mutex_) = 0;
  std::optional<Results> results_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  tk::OwnedFd wake_;        // an eventfd, written by the worker when results wait; set before the thread starts
  std::thread thread_;      // the worker; started on the first query, joined by the destructor
};

/// Returns the search field's path.
std::string search_field_path(const app::AppState& state);

/// Returns the words being searched for, as typed; none when the field holds none.
std::vector<std::string> search_words(const app::AppState& state);

/// Returns true while a typed query waits for its results.
bool search_pending(const app::AppState& state);

/// Gives the search field the keyboard focus (the first entry on show when there is no field); the focus
/// ring goes around it when the last input was a key.
void focus_search_field(app::AppState& state);

/// Empties the search field; false when it was empty already.
bool clear_search_field(app::AppState& state);

/// Opens an entry as a click on it does, for a key in `widget`: `widget` itself when it is an entry on
/// show, else the first entry on show. While the typed words wait for their results, the first entry
/// they find opens when they come (unless more is typed first).
void open_chosen_entry(app::AppState& state, const std::string& widget);

/// The list is hidden: its search stops and forgets the texts it read.
void end_notes_search(app::AppState& state);

}  // namespace storage
