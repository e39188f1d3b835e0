#include "core/spell_checker.h"

#include "core/shared_library.h"

#include <algorithm>
#include <set>
#include <utility>

#include <enchant.h>

#include "core/case_fold.h"
#include "core/link_finder.h"

namespace core {

namespace {

/// One character of a line: its code point (U+FFFD for a byte that starts no valid character), where
/// its bytes are and how many UTF-16 units it takes.
struct Char {
  char32_t code = 0;
  std::size_t byte = 0;
  std::size_t bytes = 1;
  std::size_t units = 1;
};

/// Decodes the character at `at`; a malformed sequence is one U+FFFD byte.
Char decode(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  Char c{0xFFFD, at, 1, 1};
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    c.code = lead;
    return c;
  }
  std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || lead >= 0xF5 || at + length > text.size()) return c;
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return c;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and what lies past U+10FFFF are malformed.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return c;
  c.code = code;
  c.bytes = length;
  c.units = code > 0xFFFF ? 2 : 1;
  return c;
}

bool is_apostrophe(char32_t c) { return c == '\'' || c == 0x2019; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

/// The simple letter test: ASCII letters, and every other character outside the blocks of spaces,
/// punctuation, symbols, private use and emoji (combining marks count, so a word keeps its accents).
bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;       // Latin-1 spaces, signs and symbols
  if (c >= 0x2000 && c <= 0x2BFF) return false;                // punctuation, arrows, maths, shapes
  if (c >= 0x2E00 && c <= 0x2E7F) return false;                // supplemental punctuation
  if (c >= 0x3000 && c <= 0x303F) return false;                // CJK spaces and punctuation
  if (c >= 0xD800 && c <= 0xF8FF) return false;                // surrogates and private use
  if (c >= 0xFE00 && c <= 0xFE0F) return false;                // variation selectors
  if (c >= 0xFF00 && c <= 0xFF20) return false;                // full-width punctuation and digits
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;                // specials, U+FFFD among them
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;              // emoji and other pictographs
  if (c >= 0xE0000) return false;                              // tags and private use planes
  return true;
}

/// Spaces and controls end a chunk of text (a run that "@" joins).
bool is_space(char32_t c) {
  return c <= 0x20 || c == 0x7F || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

/// A letter that case folding changes is a capital (or title-case) letter.
bool is_capital(char32_t c) { return fold_case(c) != c; }

/// A word as it is read: where it is and what it holds.
struct Token {
  std::size_t byte_from = 0;
  std::size_t byte_to = 0;
  std::size_t from = 0;  // UTF-16 columns
  std::size_t to = 0;
  bool joined = false;    // a digit or an underscore is part of it
  bool has_lower = false; // a letter that folding keeps (lower case, or no case)
  bool has_capital = false;
};

}  // namespace

std::vector<WordRange> words_to_check(std::string_view line) {
  std::vector<Char> chars;
  chars.reserve(line.size());
  std::size_t units = 0;
  std::vector<std::size_t> column;  // each character's first UTF-16 column
  for (std::size_t at = 0; at < line.size();) {
    Char c = decode(line, at);
    chars.push_back(c);
    column.push_back(units);
    units += c.units;
    at += c.bytes;
  }
  column.push_back(units);

  std::vector<LinkRange> links = find_links(line);

  std::vector<WordRange> words;
  std::size_t i = 0;
  std::size_t n = chars.size();
  while (i < n) {
    // One chunk: the characters up to the next space.
    while (i < n && is_space(chars[i].code)) ++i;
    std::size_t chunk_from = i;
    bool mail = false;
    for (; i < n && !is_space(chars[i].code); ++i)
      if (chars[i].code == '@') mail = true;
    std::size_t chunk_to = i;
    if (mail) continue;
    std::size_t k = chunk_from;
    while (k < chunk_to) {
      auto word_char = [&](std::size_t j) {
        char32_t c = chars[j].code;
        return is_letter(c) || is_digit(c) || c == '_';
      };
      if (!word_char(k)) {
        ++k;
        continue;
      }
      Token token;
      token.byte_from = chars[k].byte;
      token.from = column[k];
      std::size_t j = k;
      while (j < chunk_to) {
        char32_t c = chars[j].code;
        if (is_apostrophe(c)) {
          // Between two letters an apostrophe belongs to the word ("don't", "l'eau").
          if (j > k && j + 1 < chunk_to && is_letter(chars[j - 1].code) && is_letter(chars[j + 1].code)) {
            ++j;
            continue;
          }
          break;
        }
        if (!word_char(j)) break;
        if (is_digit(c) || c == '_') {
          token.joined = true;
        } else if (is_capital(c)) {
          token.has_capital = true;
        } else {
          token.has_lower = true;
        }
        ++j;
      }
      token.byte_to = j < n ? chars[j].byte : line.size();
      token.to = column[j];
      k = j;
      if (token.joined) continue;
      if (token.has_capital && !token.has_lower) continue;  // capitals only: a name, an abbreviation
      bool in_link = std::any_of(links.begin(), links.end(), [&](const LinkRange& link) {
        return token.from < link.to && link.from < token.to;
      });
      if (in_link) continue;
      words.push_back({token.from, token.to, std::string(line.substr(token.byte_from, token.byte_to - token.byte_from))});
    }
  }
  return words;
}

std::string locale_language(const std::function<const char*(const char*)>& getenv,
                            const std::vector<std::string>& installed) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "";
  auto has = [&](const std::string& language) {
    return std::find(installed.begin(), installed.end(), language) != installed.end();
  };
  if (has(locale)) return locale;
  std::string language = locale.substr(0, locale.find('_'));
  if (language != locale && has(language)) return language;
  return "";
}

namespace {

/// Enchant wants the typewriter apostrophe, which every provider's word lists use.
std::string plain_apostrophes(std::string_view word) {
  std::string out(word);
  for (std::size_t at = out.find("\u2019"); at != std::string::npos; at = out.find("\u2019", at + 1))
    out.replace(at, 3, "'");
  return out;
}

#define PW_ENCHANT_FUNCTIONS(X)                                                                          \
  X(enchant_broker_init) X(enchant_broker_free) X(enchant_broker_free_dict) X(enchant_broker_list_dicts) \
  X(enchant_broker_request_dict) X(enchant_broker_get_error) X(enchant_dict_check) X(enchant_dict_suggest) \
  X(enchant_dict_free_string_list) X(enchant_dict_add) X(enchant_dict_add_to_session)
#define PW_DECLARE(name) decltype(&::name) name = nullptr;
#define PW_RESOLVE(name) &&library.resolve(#name, &name, err)

/// Enchant, opened when the first checker is made (after the window has painted) rather than linked: the
/// program then loads it, and GLib under it, only when spelling is used.
struct Enchant {
  SharedLibrary library;
  PW_ENCHANT_FUNCTIONS(PW_DECLARE)

  bool open(Error* err) { return library.open({"libenchant-2.so.2"}, err) PW_ENCHANT_FUNCTIONS(PW_RESOLVE); }
};

#undef PW_DECLARE
#undef PW_RESOLVE

class EnchantChecker : public SpellChecker {
 public:
  EnchantChecker() {
    // Without Enchant the checker has no language to offer: spelling stays off and says nothing.
    Error ignored;
    if (api_.open(&ignored)) broker_ = api_.enchant_broker_init();
  }
  ~EnchantChecker() override {
    if (broker_ == nullptr) return;
    for (Loaded& loaded : dicts_) api_.enchant_broker_free_dict(broker_, loaded.dict);
    api_.enchant_broker_free(broker_);
  }
  EnchantChecker(const EnchantChecker&) = delete;
  EnchantChecker& operator=(const EnchantChecker&) = delete;

  std::vector<std::string> installed_languages() override {
    std::set<std::string> tags;
    if (broker_ != nullptr) {
      api_.enchant_broker_list_dicts(
          broker_,
          [](const char* tag, const char*, const char*, const char*, void* data) {
            static_cast<std::set<std::string>*>(data)->insert(tag);
          },
          &tags);
    }
    return {tags.begin(), tags.end()};
  }

  void use_languages(const std::vector<std::string>& languages, std::vector<DictionaryFailure>* failures) override {
    std::vector<Loaded> kept;
    for (const std::string& language : languages) {
      if (failed_.count(language) != 0) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const Loaded& l) { return l.language == language; })) continue;
      auto loaded = std::find_if(dicts_.begin(), dicts_.end(), [&](const Loaded& l) { return l.language == language; });
      if (loaded != dicts_.end()) {
        kept.push_back(*loaded);
        dicts_.erase(loaded);
        continue;
      }
      EnchantDict* dict = broker_ != nullptr ? api_.enchant_broker_request_dict(broker_, language.c_str()) : nullptr;
      if (dict == nullptr) {
        failed_.insert(language);
        const char* why = broker_ != nullptr ? api_.enchant_broker_get_error(broker_) : nullptr;
        failures->push_back({language, why != nullptr && *why != '\0' ? why : "no dictionary is installed for it"});
        continue;
      }
      kept.push_back({language, dict});
    }
    for (Loaded& dropped : dicts_) api_.enchant_broker_free_dict(broker_, dropped.dict);
    dicts_ = std::move(kept);
  }

  std::vector<std::string> languages() const override {
    std::vector<std::string> names;
    for (const Loaded& loaded : dicts_) names.push_back(loaded.language);
    return names;
  }

  bool check(std::string_view word) override {
    if (dicts_.empty()) return true;
    std::string plain = plain_apostrophes(word);
    for (const Loaded& loaded : dicts_) {
      // 0: right; above 0: wrong; below 0: the provider failed, which is no reason to mark the word.
      if (api_.enchant_dict_check(loaded.dict, plain.data(), static_cast<ssize_t>(plain.size())) <= 0) return true;
    }
    return false;
  }

  std::vector<std::string> suggest(std::string_view word) override {
    std::string plain = plain_apostrophes(word);
    std::vector<std::vector<std::string>> lists;
    for (const Loaded& loaded : dicts_) {
      std::size_t count = 0;
      char** found = api_.enchant_dict_suggest(loaded.dict, plain.data(), static_cast<ssize_t>(plain.size()), &count);
      std::vector<std::string> list;
      for (std::size_t i = 0; i < count && found != nullptr; ++i) list.emplace_back(found[i]);
      if (found != nullptr) api_.enchant_dict_free_string_list(loaded.dict, found);
      lists.push_back(std::move(list));
    }
    std::vector<std::string> merged;
    for (std::size_t rank = 0; merged.size() < MAX_SUGGESTIONS; ++rank) {
      bool any = false;
      for (const std::vector<std::string>& list : lists) {
        if (rank >= list.size()) continue;
        any = true;
        if (merged.size() < MAX_SUGGESTIONS && std::find(merged.begin(), merged.end(), list[rank]) == merged.end())
          merged.push_back(list[rank]);
      }
      if (!any) break;
    }
    return merged;
  }

  void add_to_personal(std::string_view word) override {
    std::string plain = plain_apostrophes(word);
    for (const Loaded& loaded : dicts_) api_.enchant_dict_add(loaded.dict, plain.data(), static_cast<ssize_t>(plain.size()));
  }

  void ignore_for_session(std::string_view word) override {
    std::string plain = plain_apostrophes(word);
    for (const Loaded& loaded : dicts_)
      api_.enchant_dict_add_to_session(loaded.dict, plain.data(), static_cast<ssize_t>(plain.size()));
  }

 private:
  struct Loaded {
    std::string language;
    EnchantDict* dict = nullptr;
  };

  Enchant api_;
  EnchantBroker* broker_ = nullptr;
  std::vector<Loaded> dicts_;  // in use, in the order asked for
  std::set<std::string> failed_;  // languages whose dictionary failed to load: never tried again
};

}  // namespace

std::unique_ptr<SpellChecker> make_enchant_checker() { return std::make_unique<EnchantChecker>(); }

}  // namespace core
