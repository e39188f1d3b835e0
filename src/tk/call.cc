#include "tk/call.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include <tcl.h>

#include "tk/utf.h"

namespace tk {

Arg::Arg(std::string_view text) : obj(new_string(text)) {}
Arg::Arg(const std::string& text) : obj(new_string(text)) {}
Arg::Arg(const char* text) : obj(new_string(text)) {}
Arg::Arg(int value) : obj(Tcl_NewIntObj(value)) {}
Arg::Arg(const Obj& ready) : obj(ready.share()) {}
Arg::Arg(Obj&& ready) : obj(std::move(ready)) {}

namespace {

// Every word is owned by its Arg for the whole call, so Tcl may share or
// convert them freely; the result is taken into an Obj before the
// interpreter's result is reset.
Obj eval_words(Tcl_Interp* interp, int count, Tcl_Obj* const* words) {
  int code = Tcl_EvalObjv(interp, count, words, TCL_EVAL_GLOBAL);
  Obj result(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  if (code != TCL_OK) throw TclError(to_utf8(result.get()));
  return result;
}

// Most commands have a handful of words: those need no allocation for the call.
constexpr size_t SHORT_CALL = 8;

template <typename Words>
Obj eval_args(Tcl_Interp* interp, const Words& words) {
  if (words.size() <= SHORT_CALL) {
    std::array<Tcl_Obj*, SHORT_CALL> objs;
    size_t count = 0;
    for (const Arg& word : words) objs[count++] = word.obj.get();
    return eval_words(interp, static_cast<int>(count), objs.data());
  }
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const Arg& word : words) objs.push_back(word.obj.get());
  return eval_words(interp, static_cast<int>(objs.size()), objs.data());
}

// Reads a Tcl list's elements in place; throws TclError with Tcl's message if it is not a list.
void list_elements(Tcl_Interp* interp, Tcl_Obj* list, int* count, Tcl_Obj*** elements) {
  if (Tcl_ListObjGetElements(interp, list, count, elements) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp);
    Tcl_ResetResult(interp);
    throw TclError(message);
  }
}

}  // namespace

Obj call_obj(Tcl_Interp* interp, std::initializer_list<Arg> words) { return eval_args(interp, words); }

std::string call(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  return to_utf8(eval_args(interp, words).get());
}

std::vector<std::string> split_list(Tcl_Interp* interp, const Obj& list) {
  int count = 0;
  Tcl_Obj** elements = nullptr;
  list_elements(interp, list.get(), &count, &elements);
  std::vector<std::string> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.push_back(to_utf8(elements[i]));
  return out;
}

std::vector<std::string> call_list(Tcl_Interp* interp, std::initializer_list<Arg> words) {
  return split_list(interp, eval_args(interp, words));
}

std::string call_words(Tcl_Interp* interp, const std::vector<Arg>& words) {
  return to_utf8(eval_args(interp, words).get());
}

Obj make_list(std::initializer_list<Arg> words) {
  Obj list(Tcl_NewListObj(0, nullptr));
  for (const Arg& word : words) Tcl_ListObjAppendElement(nullptr, list.get(), word.obj.get());
  return list;
}

Obj make_list(const std::vector<std::string>& words) {
  Obj list(Tcl_NewListObj(0, nullptr));
  for (const std::string& word : words) Tcl_ListObjAppendElement(nullptr, list.get(), new_string(word));
  return list;
}

Obj make_string(std::string_view utf8) { return Obj(new_string(utf8)); }

std::string text_of(const Obj& obj) { return obj ? to_utf8(obj.get()) : std::string(); }

List::List(Tcl_Interp* interp, Obj list) : list_(std::move(list)) {
  int count = 0;
  list_elements(interp, list_.get(), &count, &elements_);
  count_ = static_cast<size_t>(count);
}

std::string List::text(size_t i) const { return to_utf8(elements_[i]); }

std::string_view List::text_view(size_t i, std::string* scratch) const {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(elements_[i], &length);
  std::string_view internal(bytes, static_cast<size_t>(length));
  if (same_in_both_forms(internal)) return internal;
  *scratch = to_utf8(bytes, length);
  return *scratch;
}

Obj List::obj(size_t i) const { return Obj(elements_[i]); }

bool List::starts_with(size_t i, std::string_view prefix) const {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(elements_[i], &length);
  std::string_view element(bytes, static_cast<size_t>(length));
  if (same_in_both_forms(prefix)) return element.starts_with(prefix);
  // Each character converts on its own, so a prefix's Tcl form is a prefix of the element's.
  Obj internal(new_string(prefix));
  int prefix_length = 0;
  const char* prefix_bytes = Tcl_GetStringFromObj(internal.get(), &prefix_length);
  return element.starts_with(std::string_view(prefix_bytes, static_cast<size_t>(prefix_length)));
}

namespace {

std::string_view bytes_of(Tcl_Obj* word) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(word, &length);
  return std::string_view(bytes, static_cast<size_t>(length));
}

std::uint64_t hash_of(std::string_view word) { return std::hash<std::string_view>{}(word); }

// How many words past the guess are looked at before the hash table is asked.
constexpr size_t LOOK_AHEAD = 8;
// The hash bits kept in a slot beside the entry's number.
constexpr std::uint64_t HASH_BITS = 0xFFFFFFFF00000000u;

}  // namespace

WordSet::WordSet(const List& words) {
  entries_.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) append(bytes_of(words.elements_[i]));
}

void WordSet::append(std::string_view word) {
  // Tcl strings are shorter than 2 GiB, but many of them together need not be.
  if (bytes_.size() + word.size() > UINT32_MAX) throw TclError("too many words to hold");
  entries_.push_back({static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(word.size())});
  bytes_.append(word);
}

void WordSet::index(size_t i) {
  std::uint64_t hash = hash_of(word(i));
  size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = (hash & HASH_BITS) | (i + 1);
}

void WordSet::build_index() {
  size_t wanted = 16;
  while (wanted < 2 * entries_.size() + 2) wanted *= 2;
  if (wanted > slots_.size()) {
    slots_.assign(wanted, 0);
    indexed_ = 0;
  }
  for (; indexed_ < entries_.size(); ++indexed_) index(indexed_);
}

bool WordSet::find(std::string_view sought) {
  size_t ahead = std::min(entries_.size(), next_ + LOOK_AHEAD);
  for (size_t i = next_; i < ahead; ++i) {
    if (word(i) == sought) {
      next_ = i + 1;
      return true;
    }
  }
  // Every entry was looked at: no need for the table.
  if (next_ == 0 && ahead == entries_.size()) return false;
  build_index();
  std::uint64_t hash = hash_of(sought);
  size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    std::uint64_t slot = slots_[at];
    size_t i = static_cast<size_t>(slot & ~HASH_BITS) - 1;
    if ((slot & HASH_BITS) == (hash & HASH_BITS) && word(i) == sought) {
      next_ = i + 1;
      return true;
    }
  }
  return false;
}

bool WordSet::contains(const Obj& word) { return find(bytes_of(word.get())); }

bool WordSet::insert(const Obj& word) {
  std::string_view bytes = bytes_of(word.get());
  if (find(bytes)) return false;
  append(bytes);
  next_ = entries_.size();
  return true;
}

}  // namespace tk
