/*
 * Underlines misspelled words in the editor and fills the context menu with suggestions and
 * language switches. The saved choice and locale are copied into a Loaded, which is filled on a
 * thread or in place, and apply() then takes over its checker on the UI thread. From then on
 * ready() is true and the line marks call mark() for stretches of text, which consults a cache of
 * answers before the checker. Menu entries carry Tk commands that lead back into the same object,
 * where a change of dictionaries or word lists empties the cache and marks the note again.
 * make_spelling() must run before start_spelling() or any registered command.
 */
#include "editing/spelling.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "core/console.h"
#include "editing/text_position.h"
#include "state/commands.h"
#include "state/display_tags.h"
#include "state/preferences.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "widgets/style.h"

namespace editing {

namespace {

/// The Tk mark that follows the line of the word being typed while it is left alone.
constexpr const char* HELD_MARK = "pw_spelling_held";
/// The cascade of the languages, and the one entry it has when no dictionary is installed.
constexpr const char* LANGUAGES_LABEL = "Languages";
constexpr const char* NO_DICTIONARIES_LABEL = "No dictionaries installed";

/// The command that reads and tags without the change watch's detour.
const std::string& reader(const app::AppState& state) {
  // Falls back to the editor's own path when no separate reader command has been set.
  return state.editor.reader.empty() ? state.editor.path : state.editor.reader;
}

/// The label of a command's row in the actions table.
const char* label_of(const char* command) {
  for (const app::Action& action : app::actions())
    if (std::string_view(action.command) == command) return action.menu_label != nullptr ? action.menu_label : action.name;
  // A command without a row in the table is shown under its own name, so the label is never null.
  return command;
}

app::MenuEntry command_entry(std::string label, std::vector<std::string> command) {
  app::MenuEntry entry;
  entry.kind = app::MenuEntry::Kind::command;
  entry.label = std::move(label);
  entry.command = std::move(command);
  return entry;
}

app::MenuEntry check_entry(std::string label, std::vector<std::string> command, bool checked) {
  app::MenuEntry entry = command_entry(std::move(label), std::move(command));
  entry.kind = app::MenuEntry::Kind::checkbutton;
  entry.checked = checked;
  return entry;
}

// Called from apply() and load_languages(), not from Loaded::load(), so the printing stays off the
// loading thread.
void print_failures(const std::vector<core::DictionaryFailure>& failures) {
  for (const core::DictionaryFailure& failure : failures)
    core::print(core::DICTIONARY_LOAD_FAILED, failure.language + ": " + failure.reason);
}

}  // namespace

/// What the loading thread makes: the checker with its dictionaries, and what the choice was.
struct Spelling::Loaded {
  // Handed to the thread.
  std::vector<std::string> chosen;  // the preferences' languages
  // Tells an empty list the user chose, which must stay empty, from no choice at all, which lets
  // the locale pick the language.
  bool languages_chosen = false;    // the user chose them, none included
  bool chosen_on = false;
  bool choice_made = false;
  std::string locale[3];  // LC_ALL, LC_MESSAGES, LANG as read on the UI thread
  // Keeps an unset variable apart from one set to an empty string, since the copies in locale
  // would look the same for both.
  bool locale_set[3] = {false, false, false};
  // Made by the thread.
  std::unique_ptr<core::SpellChecker> checker;
  std::vector<std::string> installed;
  std::vector<std::string> languages;
  bool on = false;
  std::vector<core::DictionaryFailure> failures;

  /// Loads what the choice asks for (any thread).
  void load(const MakeChecker& make) {
    checker = make();
    // Must come before the locale lookup, which picks its language from this list.
    installed = checker->installed_languages();
    static const char* const NAMES[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Stands in for getenv over the copied values, answering nullptr for an unset variable, so the
    // thread never reads the environment itself.
    std::string from_locale = core::locale_language(
        [this](const char* name) -> const char* {
          for (int i = 0; i < 3; ++i)
            if (std::string_view(NAMES[i]) == name) return locale_set[i] ? locale[i].c_str() : nullptr;
          return nullptr;
        },
        installed);
    languages = chosen;
    // With no saved choice and a locale match of "de_DE", languages becomes {"de_DE"}; with no
    // match it stays empty.
    if (!languages_chosen && languages.empty() && !from_locale.empty()) languages.push_back(from_locale);
    // Without a choice, spelling is on only where the locale's dictionary is installed; silently off otherwise.
    on = choice_made ? chosen_on : !from_locale.empty();
    // When spelling is off the languages are still kept in the list, so switching it on later
    // knows what to load.
    if (on) checker->use_languages(languages, &failures);
  }
};

Spelling::Spelling(app::AppState& state, MakeChecker make_checker, EnvLookup getenv)
    : state_(state), make_checker_(std::move(make_checker)), getenv_(std::move(getenv)) {}

// The watch goes first so finish_loading() can't be called any more. The join must precede the
// members' destruction, which closes the descriptor the thread writes to. The timer is cancelled
// because its callback holds this object.
Spelling::~Spelling() {
  loaded_watch_.reset();
  if (loader_.joinable()) loader_.join();
  if (held_timer_) state_.timers->cancel(*held_timer_);
}

std::shared_ptr<Spelling::Loaded> Spelling::what_to_load() const {
  auto loaded = std::make_shared<Loaded>();
  const core::Preferences& prefs = state_.preferences->get();
  loaded->chosen = prefs.languages;
  loaded->languages_chosen = prefs.languages_set;
  loaded->chosen_on = prefs.spelling_on;
  loaded->choice_made = prefs.spelling_set;
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i) {
    const char* value = getenv_(names[i]);
    loaded->locale_set[i] = value != nullptr;
    if (value != nullptr) loaded->locale[i] = value;
  }
  return loaded;
}

// Does nothing once a checker exists or while a load is running, so at most one loading thread
// exists at a time.
void Spelling::start_loading() {
  if (ready() || loading_) return;
  std::shared_ptr<Loaded> loaded = what_to_load();
  loading_ = loaded;

  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd >= 0 && state_.env != nullptr) {
    loaded_fd_ = tk::OwnedFd(fd);
    loaded_watch_ = std::make_unique<tk::FdWatch>(fd, [this] { finish_loading(); });
    MakeChecker make = make_checker_;
    core::Error err;
    // The thread captures the shared Loaded, a copy of the maker and the descriptor number, but
    // not this object. The UI thread reads the results only after joining, so no lock is needed.
    bool started = state_.env->start_thread(
        [loaded, make, fd] {
          loaded->load(make);
          // An eventfd takes writes of eight bytes; adding one makes it readable, which wakes the
          // watch and runs finish_loading().
          std::uint64_t one = 1;
          // The descriptor outlives the thread: the UI thread joins it before closing it.
          [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
        },
        &loader_, &err);
    if (started) return;
    loaded_watch_.reset();
    loaded_fd_.reset();
  } else if (fd >= 0) {
    ::close(fd);
  }
  // No thread: the load happens here.
  loading_.reset();
  // Blocks the UI thread until the dictionaries are loaded, but ends in the same apply() as the
  // threaded way.
  load_here();
}

void Spelling::load_here() {
  std::shared_ptr<Loaded> loaded = what_to_load();
  loaded->load(make_checker_);
  apply(*loaded);
}

// The first variable that is set and not empty decides, and later ones are not looked at.
// "de_DE.UTF-8" is cut to "de_DE" and gives true; "C.UTF-8" is cut to "C" and gives false, even if
// LANG names a language.
bool Spelling::locale_names_language() const {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv_(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view locale(value);
    locale = locale.substr(0, locale.find_first_of(".@"));
    return !locale.empty() && locale != "C" && locale != "POSIX";
  }
  return false;
}

void Spelling::start() {
  if (state_.preferences->get().spelling_set || locale_names_language()) {
    start_loading();
    return;
  }
  deferred_ = true;
}

void Spelling::finish_loading() {
  if (!loading_) return;
  // Writing to the descriptor is the thread's last act, so this join hardly waits. It also makes
  // the thread's results visible here and allows the descriptor to be closed below.
  if (loader_.joinable()) loader_.join();
  std::shared_ptr<Loaded> loaded = std::move(loading_);
  loading_.reset();
  loaded_watch_.reset();  // the handler may end its own watch
  loaded_fd_.reset();
  apply(*loaded);
}

// The common end of both ways of loading. Setting checker_ is what turns ready() true, so the
// other methods start to act from here.
void Spelling::apply(Loaded& loaded) {
  print_failures(loaded.failures);
  checker_ = std::move(loaded.checker);
  installed_ = std::move(loaded.installed);
  languages_ = std::move(loaded.languages);
  on_ = loaded.on;
  // Takes the present count as already seen, so edits made before loading finished don't count as
  // typing and the first pass checks the word at the cursor too.
  seen_changes_ = state_.changes.text_changes();
  // The underline; the theme may already have given its colour.
  tk::call(state_.interp, {reader(state_), "tag", "configure", app::MISSPELLED_TAG, "-underline", 1});
  if (tk::call(state_.interp, {reader(state_), "tag", "cget", app::MISSPELLED_TAG, "-underlinefg"}).empty())
    tk::call(state_.interp, {reader(state_), "tag", "configure", app::MISSPELLED_TAG, "-underlinefg",
                             widgets::MISSPELLED_UNDERLINE_COLOR});
  // The pass is added even when spelling is off, as mark() returns at once then; set_on() later
  // needs only to mark the note again.
  if (!pass_added_) {
    pass_added_ = true;
    state_.marks->add_pass([this](const LineStretch& stretch) { mark(stretch); });
  }
  if (on_) state_.marks->remark_all();
}

// While off, the checker is asked for no languages, yet languages_ keeps the choice for the menu
// and for switching on again.
std::vector<std::string> Spelling::languages_to_load() const { return on_ ? languages_ : std::vector<std::string>{}; }

void Spelling::load_languages() {
  if (!checker_) return;
  std::vector<core::DictionaryFailure> failures;
  checker_->use_languages(languages_to_load(), &failures);
  print_failures(failures);
  // The cached answers came from the former dictionaries and would be wrong for the new set.
  forget_known();
}

// Setting both flags makes the current state an explicit choice: languages first taken from the
// locale are saved as well, and the locale no longer decides at the next start.
void Spelling::save_choice() {
  state_.preferences->change([this](core::Preferences& prefs) {
    prefs.spelling_on = on_;
    prefs.spelling_set = true;
    prefs.languages = languages_;
    prefs.languages_set = true;
  });
}

void Spelling::set_on(bool on) {
  if (!ready()) return;
  // Must be set before load_languages(), which reads it to decide between the chosen languages and
  // none.
  on_ = on;
  load_languages();
  if (on_) {
    state_.marks->remark_all();
  } else {
    release_held();
    clear_marks();
  }
  save_choice();
}

// A newly chosen language goes to the end, so the order is the order of choosing. While spelling
// is off the choice is saved but nothing is marked.
void Spelling::toggle_language(const std::string& language) {
  if (!ready()) return;
  auto found = std::find(languages_.begin(), languages_.end(), language);
  if (found != languages_.end())
    languages_.erase(found);
  else
    languages_.push_back(language);
  load_languages();
  if (on_) state_.marks->remark_all();
  save_choice();
}

void Spelling::replace(const std::string& from, const std::string& to, const std::string& word,
                       const std::string& replacement) {
  // The positions were taken when the menu was built; if the text has moved or changed since, they
  // may cover something else, and the command is dropped.
  if (widgets::editor_get(state_.editor, from, to) != word) return;
  // Through the widget's own command: the change watch records it as one step and arms the save.
  tk::call(state_.interp, {state_.editor.path, "replace", from, to, replacement});
}

void Spelling::add_word(const std::string& word) {
  if (!ready()) return;
  checker_->add_to_personal(word);
  // Without this the cached "wrong" for the word would keep its underline through the marking
  // below.
  forget_known();
  state_.marks->remark_all();
}

void Spelling::ignore_word(const std::string& word) {
  if (!ready()) return;
  checker_->ignore_for_session(word);
  forget_known();
  state_.marks->remark_all();
}

std::vector<app::MenuEntry> Spelling::word_entries(const std::string& index) {
  std::vector<app::MenuEntry> entries;
  if (!ready() || !on_) return entries;
  std::vector<std::string> tags = widgets::editor_tags_at(state_.editor, index);
  if (std::find(tags.begin(), tags.end(), app::MISSPELLED_TAG) == tags.end()) return entries;
  // Tk's prevrange finds a range that starts before the given index, so one character is added.
  // For a word at 3.4 to 3.9 clicked at 3.4, searching from 3.4 would miss it, while 3.5 finds it.
  std::vector<std::string> range =
      tk::call_list(state_.interp, {reader(state_), "tag", "prevrange", app::MISSPELLED_TAG, index + " +1c"});
  if (range.size() != 2) return entries;
  std::string word = widgets::editor_get(state_.editor, range[0], range[1]);
  // Each entry carries the range and the word as well as the suggestion, so that replace() can
  // check the text again when the entry is picked.
  for (std::string& suggestion : checker_->suggest(word))
    entries.push_back(command_entry(suggestion, {app::SPELL_REPLACE_COMMAND, range[0], range[1], word, suggestion}));
  entries.push_back(command_entry(label_of(app::SPELL_ADD_WORD_COMMAND), {app::SPELL_ADD_WORD_COMMAND, word}));
  entries.push_back(command_entry(label_of(app::SPELL_IGNORE_WORD_COMMAND), {app::SPELL_IGNORE_WORD_COMMAND, word}));
  return entries;
}

std::vector<app::MenuEntry> Spelling::switch_entries() {
  std::vector<app::MenuEntry> entries;
  if (!ready() && deferred_ && !loading_) {
    // Cleared before the load so that later menus don't open the checker again.
    deferred_ = false;
    load_here();  // once: what is installed, no dictionary (spelling stays off)
  }
  // While the thread is still loading, the menu simply has no spelling entries.
  if (!ready()) return entries;
  entries.push_back(check_entry(label_of(app::SPELL_TOGGLE_COMMAND), {app::SPELL_TOGGLE_COMMAND}, on_));
  app::MenuEntry languages;
  languages.kind = app::MenuEntry::Kind::cascade;
  languages.label = LANGUAGES_LABEL;
  for (const std::string& language : installed_) {
    bool chosen = std::find(languages_.begin(), languages_.end(), language) != languages_.end();
    languages.submenu.push_back(check_entry(language, {app::SPELL_LANGUAGE_COMMAND, language}, chosen));
  }
  // A disabled entry keeps the submenu from being empty and says why there is nothing to choose.
  if (installed_.empty()) {
    app::MenuEntry none = command_entry(NO_DICTIONARIES_LABEL, {});
    none.enabled = false;
    languages.submenu.push_back(std::move(none));
  }
  entries.push_back(std::move(languages));
  return entries;
}

// Needs a loaded checker, since a word not in the cache is passed straight to it; mark() makes
// sure of that with ready().
bool Spelling::known(const std::string& word) {
  auto found = known_.find(word);
  if (found != known_.end()) return found->second;
  // Emptying the whole cache bounds its memory without tracking which words are old; dropped words
  // are just checked again when next met.
  if (known_.size() >= KNOWN_WORDS_LIMIT) known_.clear();
  bool right = checker_->check(word);
  known_.emplace(word, right);
  return right;
}

void Spelling::forget_known() { known_.clear(); }

void Spelling::clear_marks() {
  tk::call(state_.interp, {reader(state_), "tag", "remove", app::MISSPELLED_TAG, "1.0", "end"});
}

void Spelling::mark(const LineStretch& stretch) {
  if (!ready() || !on_) return;
  Tcl_Interp* interp = state_.interp;
  std::string line = std::to_string(stretch.line) + ".";
  // The old underlines go first, so a word that is now right, or now being typed, loses its mark
  // even if nothing is added below.
  tk::call(interp, {reader(state_), "tag", "remove", app::MISSPELLED_TAG, line + std::to_string(stretch.from),
                    line + std::to_string(stretch.to)});
  std::vector<core::WordRange> words = core::words_to_check(stretch.text);
  if (words.empty()) return;
  // When the text changed, as far as the pass can tell: it runs once typing pauses.
  std::int64_t now = state_.timers->now_ms();
  // The pass has no time for the edit itself, so the moment it first sees a new change count
  // stands for it.
  if (state_.changes.text_changes() != seen_changes_) {
    seen_changes_ = state_.changes.text_changes();
    changed_ms_ = now;
    ever_changed_ = true;
  }
  // With a change seen at 10000 ms, a pass at 11500 still counts as typing, and one at 12000 no
  // longer does.
  bool typing = ever_changed_ && now - changed_ms_ < WORD_PAUSE_MS;
  std::optional<Pos> cursor;
  if (typing) cursor = parse_pos(widgets::editor_index(state_.editor, "insert"));
  std::vector<tk::Arg> add;
  add.reserve(4 + 2 * words.size());
  // Builds the start of a single "tag add" command; the ranges of all wrong words follow as index
  // pairs, which saves a Tk call for each word.
  for (const char* word : {"tag", "add", app::MISSPELLED_TAG}) {
    if (add.empty()) add.emplace_back(reader(state_));
    add.emplace_back(word);
  }
  std::size_t first = add.size();
  for (const core::WordRange& word : words) {
    // Word offsets count from the start of the stretch: with the stretch at column 10, a word at 3
    // to 8 covers columns 13 to 18.
    std::size_t from = stretch.from + word.from;
    std::size_t to = stretch.from + word.to;
    // For a word at columns 13 to 18, a cursor at 14 to 18 holds it, the end included because that
    // is where typing goes on. At 13 the cursor is still in front, and the word is checked.
    if (cursor && cursor->line == stretch.line && static_cast<std::size_t>(cursor->ch) > from &&
        static_cast<std::size_t>(cursor->ch) <= to) {
      hold_word(stretch.line);  // the word being typed: checked once the cursor leaves it or typing pauses
      continue;
    }
    if (known(word.text)) continue;
    add.emplace_back(line + std::to_string(from));
    add.emplace_back(line + std::to_string(to));
  }
  // Skipped when no range was appended, as "tag add" needs at least one index.
  if (add.size() > first) tk::call_words(interp, add);
}

void Spelling::hold_word(int line) {
  // A Tk mark moves with the text, so lines inserted or removed above before the poll runs don't
  // make it point at the wrong line.
  tk::call(state_.interp, {reader(state_), "mark", "set", HELD_MARK, std::to_string(line) + ".0"});
  // A poll already waiting is kept, so repeated passes over the word don't push it back.
  if (held_timer_ && state_.timers->pending(*held_timer_)) return;
  // The timer id is cleared first because marking the line can call hold_word() again, which must
  // find no pending poll in order to start the next one. The mark is likewise unset before that,
  // so a new hold can set it afresh.
  held_timer_ = state_.timers->start(HELD_WORD_POLL_MS, [this] {
    held_timer_.reset();
    // The held word's line is marked again: the word is checked if the cursor has left it or typing has
    // paused long enough, and held again otherwise.
    int line = parse_pos(widgets::editor_index(state_.editor, HELD_MARK)).line;
    tk::call(state_.interp, {reader(state_), "mark", "unset", HELD_MARK});
    state_.marks->mark_lines_now(line, line);
  });
}

void Spelling::release_held() {
  if (held_timer_) state_.timers->cancel(*held_timer_);
  held_timer_.reset();
}

void make_spelling(app::AppState& state) {
  // The environment lookup is handed in as a function, which is also how the checker's maker
  // arrives, so the class itself names neither Enchant nor getenv.
  state.spelling = app::make_owned<Spelling>(state, core::make_enchant_checker, [](const char* name) {
    return static_cast<const char*>(std::getenv(name));
  });
}

void register_spelling(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  // The arguments come in the order word_entries() wrote them: start, end, word, replacement. A
  // call with another count is ignored.
  tk::create_command(interp, app::SPELL_REPLACE_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 4) state.spelling->replace(args[0], args[1], args[2], args[3]);
  });
  tk::create_command(interp, app::SPELL_ADD_WORD_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1) state.spelling->add_word(args[0]);
  });
  tk::create_command(interp, app::SPELL_IGNORE_WORD_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1) state.spelling->ignore_word(args[0]);
  });
  tk::create_command(interp, app::SPELL_TOGGLE_COMMAND,
                     [&state](const auto&) { state.spelling->set_on(!state.spelling->on()); });
  tk::create_command(interp, app::SPELL_LANGUAGE_COMMAND, [&state](const std::vector<std::string>& args) {
    if (args.size() == 1) state.spelling->toggle_language(args[0]);
  });
  // The callbacks look up state.spelling when the menu asks, not now, so state must outlive them.
  state.menu_extras.add(app::MenuPlace::top,
                        [&state](const std::string& index) { return state.spelling->word_entries(index); });
  state.menu_extras.add(app::MenuPlace::bottom, [&state](const std::string&) { return state.spelling->switch_entries(); });
}

void start_spelling(app::AppState& state) { state.spelling->start(); }

}  // namespace editing
