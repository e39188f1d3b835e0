// Searching the notes' texts: which texts a query finds, and the snippet shown around the first match.
#include "core/note_search.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/case_fold.h"
#include "core/utf8.h"

namespace {

using core::SNIPPET_CUT;

TEST(NoteSearchTest, TheWordsOfAQuery) {
  struct Case {
    const char* typed;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"   \t\n ", {}},
      {"apple", {"apple"}},
      {"  Apple   PIE ", {"apple", "pie"}},
      {"one\ttwo\nthree\r\nfour", {"one", "two", "three", "four"}},
      {"\xc3\x84RGER", {"\xc3\xa4rger"}},                     // ÄRGER
      {"\xce\xa3\xce\x9f\xce\xa6", {"\xcf\x83\xce\xbf\xcf\x86"}},  // ΣΟΦ
      {"caf\xc3\xa9 caf\xc3\xa9", {"caf\xc3\xa9", "caf\xc3\xa9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(core::search_words(c.typed), c.words) << c.typed;
}

// The search folds with a faster loop of its own; it must give fold_case's bytes exactly, since snippets
// map the folded text back onto the note's characters.
TEST(NoteSearchTest, FoldingForSearchIsFoldCase) {
  const char* texts[] = {
      "",
      "Plain ASCII, With Capitals 123\n",
      "Der \xc3\x84rger \xce\xa3\xce\x9f\xce\xa6\xce\x9f\xce\xa3 \xd0\x96\xd0\xa3\xd0\x9a",
      "\xe2\x84\xaa Kelvin shrinks, \xc8\xba grows",                 // folds of other lengths
      "\xf0\x9f\x98\x80 emoji \xf0\x90\x90\x80 Deseret",      // four-byte characters, one with a fold
      "stray \xff\xc3 bytes \xe2\x82 cut \xed\xa0\x80 surrogate \xc3",  // malformed, kept as they are
  };
  for (const char* text : texts) EXPECT_EQ(core::fold_for_search(text), core::fold_case(text)) << text;
  // Folded into one buffer after another, as a search folds note after note: nothing of a longer text
  // before stays behind.
  std::string into = "a much longer text folded before, whose bytes must not stay behind";
  for (const char* text : texts) {
    core::fold_for_search(text, &into);
    EXPECT_EQ(into, core::fold_case(text)) << text;
  }

  // Every character, each after a run of ASCII of every length up to its sixteen-byte steps (so that
  // characters stand at every place of a step), and malformed bytes at the end of a step.
  std::string every;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    every.append(c % 17, 'Q');
    core::append_utf8(c, &every);
  }
  for (int run = 0; run < 17; ++run) every += std::string(run, 'Z') + "\xc3";
  EXPECT_EQ(core::fold_for_search(every), core::fold_case(every));
}

TEST(NoteSearchTest, ATextMustHoldEveryWordIgnoringCase) {
  struct Case {
    const char* text;
    const char* typed;
    bool found;
    const char* first;  // the text of the first match, when found
  };
  const Case cases[] = {
      {"Apples and pears\n", "apple", true, "apple"},
      {"Apples and pears\n", "PEARS apples", true, "apples"},  // order typed does not matter
      {"Apples and pears\n", "pears plums", false, nullptr},   // every word is needed
      {"Apples and pears\n", "", false, nullptr},              // no words find nothing
      {"Apples and pears\n", "and", true, "and"},
      {"Apples and pears\n", "s a", true, "a"},                 // words are found inside words
      {"Apples and pears\n", "ears pea", true, "pea"},          // the first match, whichever word
      {"Apples and pears\n", "pe pear", true, "pear"},          // starting together: the longer one
      {"Apples and pears\n", "apples and", true, "apples"},
      {"apples\nand pears", "LES\nand", true, "les"},          // across lines, a line break typed separates words
      {"Der \xc3\x84rger w\xc3\xa4" "chst\n", "\xc3\x84RGER", true, "\xc3\xa4rger"},
      {"\xcf\x83\xce\xbf\xcf\x86\xce\xbf\xcf\x82", "\xce\xa3\xce\x9f\xce\xa6\xce\x9f\xce\xa3", true,
       "\xcf\x83\xce\xbf\xcf\x86\xce\xbf\xcf\x83"},  // ΣΟΦΟΣ finds σοφος, final sigma too
      {"\xd0\xb6\xd1\x83\xd0\xba", "\xd0\x96\xd0\xa3\xd0\x9a", true, "\xd0\xb6\xd1\x83\xd0\xba"},  // ЖУК
      {"stra\xc3\x9f" "e", "strasse", false, nullptr},  // simple folding only: ß is no "ss"
      {"", "a", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.typed);
    std::string folded = core::fold_for_search(c.text);
    core::TextMatch first;
    bool found = core::holds_every_word(folded, core::search_words(c.typed), &first);
    EXPECT_EQ(found, c.found);
    if (found && c.first != nullptr) {
      EXPECT_EQ(folded.substr(first.at, first.length), c.first);
    }
  }
}

/// Returns the snippet of `text` around the first match of `typed`, or "(none)".
std::string snippet_for(const std::string& text, const std::string& typed) {
  std::string folded = core::fold_case(text);
  core::TextMatch first;
  if (!core::holds_every_word(folded, core::search_words(typed), &first)) return "(none)";
  return core::snippet_around(text, folded, first);
}

/// Returns `count` copies of `piece`.
std::string repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(NoteSearchTest, SnippetsAroundTheFirstMatch) {
  const std::string cut(SNIPPET_CUT);
  const std::string long_tail = repeat("x", 200);
  const std::string long_head = repeat("y", 200);
  struct Case {
    const char* what;
    std::string text;
    std::string typed;
    std::string snippet;
  };
  const Case cases[] = {
      {"a short text shows whole, without its closing newline", "Buy milk\n", "milk", "Buy milk"},
      {"line breaks and tabs show as spaces", "one\ntwo\tthree\r\nfour\n", "three", "one two three  four"},
      {"a match at the start", "needle " + long_tail, "needle", "needle " + long_tail.substr(0, 73) + cut},
      {"a match in the middle", long_head + " needle " + long_tail, "needle",
       cut + long_head.substr(0, 23) + " needle " + long_tail.substr(0, 49) + cut},
      {"a match at the end: more comes before it", long_head + " needle\n", "needle",
       cut + long_head.substr(0, 73) + " needle"},
      {"the first of the words", long_head + " alpha beta", "beta alpha",
       cut + long_head.substr(0, 69) + " alpha beta"},
      {"a text just as long as a snippet is not cut", repeat("z", 74) + " tail.", "tail",
       repeat("z", 74) + " tail."},
      {"case in the text is kept", "Say HELLO there", "hello", "Say HELLO there"},
  };
  for (const Case& c : cases) EXPECT_EQ(snippet_for(c.text, c.typed), c.snippet) << c.what;
}

// Characters are counted, never bytes: the cuts fall between whole characters, also where a
// character's folding has another length than the character itself.
TEST(NoteSearchTest, SnippetsCutBetweenWholeCharacters) {
  const std::string cut(SNIPPET_CUT);
  struct Case {
    const char* what;
    std::string piece;  // one character, repeated around the match
  };
  const Case cases[] = {
      {"two-byte letters", "\xc3\xa9"},                   // é
      {"three-byte letters", "\xe2\x82\xac"},             // €
      {"four-byte characters", "\xf0\x9f\x98\x80"},       // 😀
      {"the Kelvin sign, which folds to a one-byte k", "\xe2\x84\xaa"},
      {"capital letters that fold to other lengths", "\xc8\xba"},  // Ⱥ folds to ⱥ, three bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = repeat(c.piece, 100) + " Needle " + repeat(c.piece, 100) + "\n";
    EXPECT_EQ(snippet_for(text, "NEEDLE"), cut + repeat(c.piece, 23) + " Needle " + repeat(c.piece, 49) + cut);
  }
  // A match made of such characters is found where it is, and shown whole.
  std::string kelvin = "\xe2\x84\xaa";
  std::string text = repeat(kelvin, 40) + " x" + kelvin + "y " + repeat(kelvin, 60);
  std::string snippet = snippet_for(text, "XKY");
  EXPECT_EQ(snippet, cut + repeat(kelvin, 23) + " x" + kelvin + "y " + repeat(kelvin, 52) + cut);
  // Runs of ASCII between them (stepped over a run at a time) count alike.
  std::string mixed = repeat("ab" + kelvin, 50) + " Needle\n";
  EXPECT_EQ(snippet_for(mixed, "needle"), cut + kelvin + repeat("ab" + kelvin, 24) + " Needle");
}

TEST(NoteSearchTest, MalformedBytesCountAsOneCharacterEach) {
  std::string text = std::string(30, '\xff') + " word " + std::string(100, '\x80');
  std::string snippet = snippet_for(text, "word");
  EXPECT_EQ(snippet, std::string(SNIPPET_CUT) + std::string(23, '\xff') + " word " + std::string(51, '\x80') +
                         std::string(SNIPPET_CUT));
}

}  // namespace
