// Spell checking in the main editor: misspelled words are underlined (the
// display-only tag app::MISSPELLED_TAG, set by a pass of the line marks), and
// the context menu offers suggestions, "Add to Dictionary" and "Ignore All"
// over such a word and, always, the switch and the languages.
//
// The dictionaries load after the first paint on a thread of their own (a
// Hunspell dictionary takes some 30-40 ms), and the result comes back to the
// UI thread through a wake descriptor that the event loop watches; until then
// nothing is marked.
//
// The word being typed is left alone: a word the cursor is in or at the end of
// is not marked while the text changed less than WORD_PAUSE_MS ago (counted
// from the first pass that saw the change, itself MARK_PAUSE_MS after the last
// key). It is checked once the cursor leaves it (looked at every
// HELD_WORD_POLL_MS) or once typing has paused that long, so a pause in the
// middle of a word never underlines its first letters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/spell_checker.h"
#include "editing/line_marks.h"
#include "state/app_state.h"
#include "state/menu_extras.h"
#include "tk/event_loop.h"
#include "tk/timer.h"

namespace editing {

/// The word being typed is checked once the text has not changed for this long, in milliseconds.
inline constexpr int WORD_PAUSE_MS = 2000;
/// While a word is left alone, whether the cursor left it is looked at this often, in milliseconds.
inline constexpr int HELD_WORD_POLL_MS = 250;
/// The checked words' results are kept up to this many words, then forgotten all at once.
inline constexpr std::size_t KNOWN_WORDS_LIMIT = 200000;

/// Makes the checker the dictionaries are loaded into.
using MakeChecker = std::function<std::unique_ptr<core::SpellChecker>()>;

/// Reads an environment variable (nullptr when unset): the locale's variables.
using EnvLookup = std::function<const char*(const char*)>;

/// The spell checking of the main editor. Held by the application state (`state.spelling`), made at
/// start-up; UI thread only, but for the loading thread, which touches only what it is handed.
class Spelling {
 public:
  Spelling(app::AppState& state, MakeChecker make_checker, EnvLookup getenv);
  /// Waits for the loading thread, if it still runs.
  ~Spelling();
  Spelling(const Spelling&) = delete;
  Spelling& operator=(const Spelling&) = delete;

  /// Loads the dictionaries the preferences (or, when they name none, the locale) ask for, on a thread
  /// when one can be started; once they are loaded, adds the marking pass and marks the whole note.
  void start_loading();
  /// As after the first paint: start_loading when the preferences hold a choice or the locale names a
  /// language; otherwise spelling is off and Enchant is not even opened (it loads its providers, with
  /// their libraries, only to list what is installed) until the context menu first needs its languages.
  void start();
  /// True while start() has left Enchant closed, waiting for the context menu.
  bool deferred() const { return deferred_; }
  /// True once the dictionaries are loaded.
  bool ready() const { return checker_ != nullptr; }

  /// True while spelling is checked.
  bool on() const { return on_; }
  /// Turns checking on (marking the whole note again) or off (removing every mark); saves the choice.
  void set_on(bool on);
  /// Turns one language's dictionary on or off; saves the choice and marks the note again.
  void toggle_language(const std::string& language);
  /// The languages chosen, in order.
  const std::vector<std::string>& languages() const { return languages_; }
  /// The languages a dictionary is installed for (known once ready).
  const std::vector<std::string>& installed() const { return installed_; }

  /// Replaces `word` at [from, to) with `replacement` in one change of the editor (one undo step; it arms
  /// the save as typing does). Nothing happens when the text there is no longer `word`.
  void replace(const std::string& from, const std::string& to, const std::string& word, const std::string& replacement);
  /// Adds `word` to the personal word list and marks the note again.
  void add_word(const std::string& word);
  /// Accepts `word` until the program ends and marks the note again.
  void ignore_word(const std::string& word);

  /// What the context menu shows over `index`: suggestions for a misspelled word and what to do with it.
  std::vector<app::MenuEntry> word_entries(const std::string& index);
  /// What the context menu always shows: the switch and the languages.
  std::vector<app::MenuEntry> switch_entries();

  /// The marking pass: removes and adds the misspelled words' tag over one stretch.
  void mark(const LineStretch& stretch);

 private:
  struct Loaded;  // what the loading thread hands back (spelling.cc)
  std::shared_ptr<Loaded> what_to_load() const;  // the preferences' choice and the locale, read here
  bool locale_names_language() const;
  void load_here();
  bool deferred_ = false;  // start() found nothing to check: the first menu loads what is installed
  void finish_loading();
  void apply(Loaded& loaded);
  std::vector<std::string> languages_to_load() const;
  void load_languages();
  void save_choice();
  bool known(const std::string& word);
  void forget_known();
  void clear_marks();
  void hold_word(int line);
  void release_held();

  app::AppState& state_;
  MakeChecker make_checker_;
  EnvLookup getenv_;
  std::unique_ptr<core::SpellChecker> checker_;  // absent until loaded
  std::vector<std::string> installed_;
  std::vector<std::string> languages_;
  bool on_ = false;
  bool pass_added_ = false;
  std::unordered_map<std::string, bool> known_;  // a word's last result, while the dictionaries stay as they are

  // The loading thread and how it says that it is done.
  std::thread loader_;
  std::shared_ptr<Loaded> loading_;
  std::unique_ptr<tk::FdWatch> loaded_watch_;
  tk::OwnedFd loaded_fd_;

  // The word being typed: when the text last changed, as far as the pass has seen, and the poll that
  // marks the word's line once the cursor leaves it.
  std::uint64_t seen_changes_ = 0;
  std::int64_t changed_ms_ = 0;
  bool ever_changed_ = false;
  std::optional<tk::TimerId> held_timer_;
};

/// Makes the state's spelling (`state.spelling`), with Enchant and the process's environment.
void make_spelling(app::AppState& state);

/// Registers the spelling commands of the actions table and the context menu's spelling entries.
void register_spelling(app::AppState& state);

/// Starts loading the dictionaries (after the first paint).
void start_spelling(app::AppState& state);

}  // namespace editing
