// Running Tcl/Tk commands with one object per argument: no script text is
// ever built from data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tk/error.h"
#include "tk/obj.h"

namespace tk {

/// One command word, owned until the call returns; text is taken as UTF-8 and converted for Tcl.
struct Arg {
  Obj obj;
  Arg(std::string_view text);
  Arg(const std::string& text);
  Arg(const char* text);
  Arg(int value);
  /// Shares an object the caller keeps.
  Arg(const Obj& ready);
  /// Takes over an object nobody else keeps.
  Arg(Obj&& ready);
};

/// Runs one command with Tcl_EvalObjv; returns its result. Throws TclError.
Obj call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result as UTF-8. Throws TclError.
std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command; returns its result split as a Tcl list of UTF-8 strings. Throws TclError.
std::vector<std::string> call_list(Tcl_Interp* interp, std::initializer_list<Arg> words);

/// Runs one command whose words are only known at run time. Returns the result as UTF-8. Throws TclError.
std::string call_words(Tcl_Interp* interp, const std::vector<Arg>& words);

/// Returns a Tcl list of the given words.
Obj make_list(std::initializer_list<Arg> words);

/// Returns a Tcl list of the given UTF-8 strings.
Obj make_list(const std::vector<std::string>& words);

/// Returns a Tcl string object holding UTF-8 text.
Obj make_string(std::string_view utf8);

/// Returns the object's string as UTF-8.
std::string text_of(const Obj& obj);

/// Splits a Tcl list value into UTF-8 strings. Throws TclError if it is not a list.
std::vector<std::string> split_list(Tcl_Interp* interp, const Obj& list);

/// A list value read in place: its elements are taken one at a time, without splitting the whole
/// list into strings first. The list must not be changed while a List holds it.
class List {
 public:
  /// Holds `list` and reads it as a Tcl list. Throws TclError with Tcl's message if it is not one.
  List(Tcl_Interp* interp, Obj list);
  /// Returns the number of elements.
  size_t size() const { return count_; }
  /// Returns element `i` as UTF-8.
  std::string text(size_t i) const;
  /// Returns element `i` as UTF-8 without copying it when its bytes are the same in both forms; otherwise
  /// converts it into `scratch` and returns that. Valid while the list and `scratch` are unchanged.
  std::string_view text_view(size_t i, std::string* scratch) const;
  /// Returns element `i` itself, shared, to pass on as a command word without converting it.
  Obj obj(size_t i) const;
  /// Returns true when element `i` begins with the UTF-8 text `prefix`.
  bool starts_with(size_t i, std::string_view prefix) const;

 private:
  friend class WordSet;
  Obj list_;
  Tcl_Obj** elements_ = nullptr;
  size_t count_ = 0;
};

/// A set of words compared in Tcl's own form, for asking many times whether a word is among them
/// (say a widget's tag names) without converting each of them to UTF-8. The words' bytes are copied
/// side by side, so a question touches little memory however scattered the Tcl objects were; and
/// questions that follow the listed order (a note loaded again into the editor it came from) are
/// answered by a look at the next word, without hashing.
class WordSet {
 public:
  /// Holds a copy of every element of `words`.
  explicit WordSet(const List& words);
  /// Returns true when the set holds `word`.
  bool contains(const Obj& word);
  /// Adds `word`; returns false when the set held it already.
  bool insert(const Obj& word);

 private:
  /// Where one word's bytes are in bytes_.
  struct Entry {
    std::uint32_t offset;
    std::uint32_t length;
  };
  /// Returns true when the set holds `word`; leaves the next guess after it.
  bool find(std::string_view word);
  /// Returns the word of entry `i`.
  std::string_view word(size_t i) const {
    return std::string_view(bytes_).substr(entries_[i].offset, entries_[i].length);
  }
  /// Appends a word the set does not hold.
  void append(std::string_view word);
  /// Puts entry `i` into the hash table.
  void index(size_t i);
  /// Makes the hash table hold every entry, laying it out anew when it must grow.
  void build_index();

  std::string bytes_;                 // every word's bytes, one after another
  std::vector<Entry> entries_;        // in the order listed, then added
  size_t next_ = 0;                   // the entry the next question is guessed to be about
  std::vector<std::uint64_t> slots_;  // open addressing, at most half full: 0 free, else hash bits | entry + 1
  size_t indexed_ = 0;                // entries_[0, indexed_) are in slots_
};

}  // namespace tk
