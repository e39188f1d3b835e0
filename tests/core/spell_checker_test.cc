#include "core/spell_checker.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using core::WordRange;

const std::string E = "\xF0\x9F\x98\x80";  // 😀, two columns

TEST(WordsToCheck, TakesWordsAndLeavesOutWhatIsNoWord) {
  struct Case {
    std::string line;
    std::vector<WordRange> words;
  };
  const Case cases[] = {
      {"Hello world", {{0, 5, "Hello"}, {6, 11, "world"}}},
      {"", {}},
      {"  \t ", {}},
      // Apostrophes between letters belong to the word; around it they do not.
      {"don't stop", {{0, 5, "don't"}, {6, 10, "stop"}}},
      {"'quoted' rock'n'roll", {{1, 7, "quoted"}, {9, 20, "rock'n'roll"}}},
      {"l\u2019eau", {{0, 5, "l\u2019eau"}}},
      {"dogs' bone", {{0, 4, "dogs"}, {6, 10, "bone"}}},
      // Punctuation splits words.
      {"well-known, (really)!", {{0, 4, "well"}, {5, 10, "known"}, {13, 19, "really"}}},
      {"\u2014 dash", {{2, 6, "dash"}}},
      // Digits and underscores: the whole run is left out.
      {"mp3 files x_1 2nd", {{4, 9, "files"}}},
      // Capitals only: names and abbreviations are left out; one small letter makes a word.
      {"NASA and I", {{5, 8, "and"}}},
      {"McDonald Hello", {{0, 8, "McDonald"}, {9, 14, "Hello"}}},
      {"\u00c4RGER \u00fcber", {{6, 10, "\u00fcber"}}},
      // Letters of any script; accents count; columns are UTF-16 units.
      {"na\u00efve caf\u00e9", {{0, 5, "na\u00efve"}, {6, 10, "caf\u00e9"}}},
      {"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", {{0, 8, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"}}},
      {E + " word" + E, {{3, 7, "word"}}},
      {"\u00abguillemets\u00bb", {{1, 11, "guillemets"}}},
      // Bytes that are not UTF-8 split words, one column each.
      {"ab\xFF" "cd", {{0, 2, "ab"}, {3, 5, "cd"}}},
      // Links and mail addresses are left out whole.
      {"See https://exampel.com/speling now", {{0, 3, "See"}, {32, 35, "now"}}},
      {"at www.exampel.org.", {{0, 2, "at"}}},
      {"mail bob@exampel.com today", {{0, 4, "mail"}, {21, 26, "today"}}},
      {"write mailto:bob@exampel.com", {{0, 5, "write"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(core::words_to_check(c.line), c.words) << c.line;
}

TEST(LocaleLanguage, TakesTheFirstLocaleSetWhenItsDictionaryIsInstalled) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> installed;
    std::string language;
  };
  const std::vector<std::string> en_de = {"de", "en_GB", "en_US"};
  const Case cases[] = {
      {{{"LANG", "en_US.UTF-8"}}, en_de, "en_US"},
      {{{"LANG", "en_GB.UTF-8@euro"}}, en_de, "en_GB"},
      {{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "en_US.UTF-8"}}, en_de, "en_GB"},
      {{{"LC_MESSAGES", "en_GB"}, {"LANG", "en_US.UTF-8"}}, en_de, "en_GB"},
      {{{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, en_de, "en_US"},  // set but empty counts as unset
      // Only the language's own dictionary: it stands in for the country's.
      {{{"LANG", "de_DE.UTF-8"}}, en_de, "de"},
      {{{"LANG", "de_AT"}}, en_de, "de"},
      // No dictionary, or no language: off.
      {{{"LANG", "fr_FR.UTF-8"}}, en_de, ""},
      {{{"LANG", "en_US.UTF-8"}}, {}, ""},
      {{{"LANG", "C.UTF-8"}}, en_de, ""},
      {{{"LANG", "POSIX"}}, en_de, ""},
      {{}, en_de, ""},
  };
  for (const Case& c : cases) {
    auto getenv = [&c](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(core::locale_language(getenv, c.installed), c.language) << testing::PrintToString(c.env);
  }
}

/// Real dictionaries through Enchant; the personal word lists go to a private directory (Enchant's own
/// lists to its configuration directory, Aspell's to the home directory).
struct EnchantTest : ::testing::Test {
  std::string config;
  std::optional<std::string> home;

  void SetUp() override {
    std::string base = std::filesystem::temp_directory_path() / "pennywren-enchant-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    config = base;
    if (const char* value = std::getenv("HOME")) home = value;
    setenv("ENCHANT_CONFIG_DIR", config.c_str(), 1);
    setenv("HOME", config.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ENCHANT_CONFIG_DIR");
    if (home)
      setenv("HOME", home->c_str(), 1);
    else
      unsetenv("HOME");
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
  }

  /// A checker with `languages` in use; fails the test when one does not load.
  std::unique_ptr<core::SpellChecker> checker(const std::vector<std::string>& languages) {
    auto made = core::make_enchant_checker();
    std::vector<core::DictionaryFailure> failures;
    made->use_languages(languages, &failures);
    EXPECT_TRUE(failures.empty()) << (failures.empty() ? "" : failures[0].reason);
    return made;
  }
};

TEST_F(EnchantTest, ChecksAndSuggestsWithTheUsEnglishDictionary) {
  auto en = checker({"en_US"});
  EXPECT_EQ(en->languages(), std::vector<std::string>{"en_US"});
  EXPECT_FALSE(en->check("speling"));
  EXPECT_TRUE(en->check("spelling"));
  EXPECT_TRUE(en->check("don't"));
  EXPECT_TRUE(en->check("don\u2019t"));  // the typographic apostrophe as the typewriter's
  std::vector<std::string> suggestions = en->suggest("speling");
  EXPECT_LE(suggestions.size(), core::MAX_SUGGESTIONS);
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "spelling"), suggestions.end())
      << testing::PrintToString(suggestions);
  std::vector<std::string> installed = en->installed_languages();
  EXPECT_NE(std::find(installed.begin(), installed.end(), "en_US"), installed.end());
  EXPECT_TRUE(std::is_sorted(installed.begin(), installed.end()));
}

TEST_F(EnchantTest, NoDictionaryInUseAcceptsEveryWord) {
  auto none = checker({});
  EXPECT_TRUE(none->check("speling"));
  EXPECT_TRUE(none->suggest("speling").empty());
}

TEST_F(EnchantTest, AMissingLanguageFailsOnceAndIsLeftOut) {
  auto made = core::make_enchant_checker();
  std::vector<core::DictionaryFailure> failures;
  made->use_languages({"xx_YY", "en_US"}, &failures);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].language, "xx_YY");
  EXPECT_FALSE(failures[0].reason.empty());
  EXPECT_EQ(made->languages(), std::vector<std::string>{"en_US"});
  failures.clear();
  made->use_languages({"en_US", "xx_YY"}, &failures);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(made->languages(), std::vector<std::string>{"en_US"});
  // Dropping a language stops its checks.
  made->use_languages({}, &failures);
  EXPECT_TRUE(made->check("speling"));
}

TEST_F(EnchantTest, AWordIsRightWhenAnyDictionaryAcceptsIt) {
  std::vector<std::string> installed = core::make_enchant_checker()->installed_languages();
  if (std::find(installed.begin(), installed.end(), "en_GB") == installed.end())
    GTEST_SKIP() << "no British English dictionary is installed";
  auto us = checker({"en_US"});
  EXPECT_FALSE(us->check("colour"));
  auto both = checker({"en_US", "en_GB"});
  EXPECT_TRUE(both->check("colour"));
  EXPECT_TRUE(both->check("color"));
  EXPECT_FALSE(both->check("speling"));
}

TEST_F(EnchantTest, PersonalWordsStayAndIgnoredWordsLastTheRun) {
  {
    auto en = checker({"en_US"});
    ASSERT_FALSE(en->check("Pennywrenish"));
    ASSERT_FALSE(en->check("wrennish"));
    en->add_to_personal("Pennywrenish");
    en->ignore_for_session("wrennish");
    EXPECT_TRUE(en->check("Pennywrenish"));
    EXPECT_TRUE(en->check("wrennish"));
  }
  auto again = checker({"en_US"});
  EXPECT_TRUE(again->check("Pennywrenish"));
  EXPECT_FALSE(again->check("wrennish"));
}

}  // namespace
