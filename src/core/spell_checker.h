// Spell checking: which words of a line are checked, and the dictionaries
// that check them (Enchant 2, over whatever providers the system has: Hunspell,
// Aspell, ...). No Tk here.
//
// Thread: the word rules are pure functions, for any thread. A SpellChecker is
// used by one thread at a time: made and loaded on one thread, it may be handed
// to another once the first is done with it (a thread's join orders the two).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

/// A word of a line that is checked: columns [from, to) in UTF-16 units (utf16_units.h) and its text.
struct WordRange {
  std::size_t from = 0;
  std::size_t to = 0;
  std::string text;
  bool operator==(const WordRange&) const = default;
};

/// Returns the words of `line` (UTF-8) to check, in order. A word is a run of letters (any script; a
/// character that is not ASCII counts as a letter unless it is punctuation, a symbol or a space of the
/// common blocks), with apostrophes (' and U+2019) between letters belonging to it. Not checked: a word
/// joined to a digit or an underscore ("mp3", "x_1"), a word in capitals only ("NASA", "I"), and the
/// words of a link (find_links) or of text joined by "@" (a mail address without "mailto:").
std::vector<WordRange> words_to_check(std::string_view line);

/// Returns the spelling language the locale asks for: the first set of LC_ALL, LC_MESSAGES and LANG,
/// without its encoding and modifier ("de_DE.UTF-8@euro" asks for "de_DE"), when `installed` has it, else
/// its language alone ("de") when `installed` has that; "" when there is no such locale ("C", "POSIX",
/// unset) or no dictionary for it.
std::string locale_language(const std::function<const char*(const char*)>& getenv,
                            const std::vector<std::string>& installed);

/// A language whose dictionary could not be loaded, and why.
struct DictionaryFailure {
  std::string language;
  std::string reason;
};

/// Dictionaries of several languages at once: a word is right when any of them accepts it.
class SpellChecker {
 public:
  virtual ~SpellChecker() = default;

  /// Returns the languages a dictionary is installed for ("en_US", "de"), sorted, each once.
  virtual std::vector<std::string> installed_languages() = 0;

  /// Uses the dictionaries of `languages` from now on: loads those not loaded yet and drops the others.
  /// A language whose dictionary fails to load is left out and added to `failures` the first time only
  /// (a later call leaves it out without trying again).
  virtual void use_languages(const std::vector<std::string>& languages, std::vector<DictionaryFailure>* failures) = 0;

  /// Returns the languages in use, in the order given to use_languages, without those that failed.
  virtual std::vector<std::string> languages() const = 0;

  /// True when any dictionary in use accepts `word` (UTF-8), or when none is in use.
  virtual bool check(std::string_view word) = 0;

  /// Returns up to MAX_SUGGESTIONS replacements for `word`, the dictionaries' first choices taken in turn,
  /// each once.
  virtual std::vector<std::string> suggest(std::string_view word) = 0;

  /// Adds `word` to the personal word list of each dictionary in use (kept on disk by Enchant, shared
  /// with every program that uses it).
  virtual void add_to_personal(std::string_view word) = 0;

  /// Accepts `word` in each dictionary in use until the program ends.
  virtual void ignore_for_session(std::string_view word) = 0;
};

/// The most suggestions suggest() returns.
inline constexpr std::size_t MAX_SUGGESTIONS = 5;

/// Returns a checker over Enchant, with no language in use yet.
std::unique_ptr<SpellChecker> make_enchant_checker();

}  // namespace core
