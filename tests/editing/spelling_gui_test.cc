// Spell checking in the main editor with the real US English dictionary:
// which words a load marks, when a typed word is marked, the context menu's
// suggestions and switches, and the choices kept in preferences.json.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/context_menu.h"
#include "core/data_files.h"
#include "editing/line_marks.h"
#include "editing/spelling.h"
#include "editing/undo.h"
#include "gui_fixture.h"
#include "state/display_tags.h"

namespace {

struct SpellingTest : GuiTest {
  std::string home;  // HOME, the configuration directory and Enchant's: nothing reaches the user's own
  std::map<std::string, std::optional<std::string>> saved_env;

  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
    home = std::filesystem::path(dir).parent_path() / "home";
    std::filesystem::create_directories(home);
    set_env("HOME", home);
    set_env("XDG_CONFIG_HOME", home + "/config");
    set_env("ENCHANT_CONFIG_DIR", home + "/enchant");
    set_env("LANG", "en_US.UTF-8");
    set_env("LC_ALL", std::nullopt);
    set_env("LC_MESSAGES", std::nullopt);
  }
  void TearDown() override {
    // The timers the marks and the spelling hold are on the fake clock, which goes before the state does.
    if (state.marks) state.marks->flush();
    state.spelling.reset();
    state.marks.reset();
    GuiTest::TearDown();
    for (const auto& [name, value] : saved_env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (saved_env.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_env[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }

  std::string preferences_path() const { return home + "/config/Pennywren/preferences.json"; }

  /// Starts on a note holding `text`, loads the dictionaries as after the first paint and marks the note.
  void start_on(const std::string& text) {
    write_file(core::NOTE_FILE_NAME, nlohmann::json{{"content", text + "\n"}, {"formatting", nlohmann::json::array()}}.dump());
    start();
    tcl({"focus", "-force", state.window.textbox});
    tcl({"update"});
    take_lines();  // the load's own line
    editing::start_spelling(state);
    ASSERT_TRUE(pump_until([&] { return state.spelling->ready() || state.spelling->deferred(); }));
    state.marks->flush();
    forget_pending_save();
  }

  /// Returns the text of every misspelled word marked, in order.
  std::vector<std::string> marked() {
    std::vector<std::string> words;
    std::vector<std::string> ranges = tk::call_list(interp, {state.window.textbox, "tag", "ranges", app::MISSPELLED_TAG});
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
      words.push_back(tcl({state.window.textbox, "get", ranges[i], ranges[i + 1]}));
    return words;
  }

  void press(const std::string& keysym) {
    tcl({"event", "generate", state.window.textbox, "<KeyPress>", "-keysym", keysym});
    drain();
  }
  void type(const std::string& letters) {
    for (char letter : letters) press(letter == ' ' ? "space" : std::string(1, letter));
  }

  /// Fills the context menu as a post over `index` does; returns the index of the entry labelled
  /// `label` in `menu` (the menu itself by default), or -1.
  int menu_entry(const std::string& label, const std::string& menu = app::CONTEXT_MENU) {
    std::string last = tcl({menu, "index", "end"});
    for (int i = 0; last != "none" && i <= std::stoi(last); ++i) {
      if (tcl({menu, "type", i}) == "separator") continue;
      if (tcl({menu, "entrycget", i, "-label"}) == label) return i;
    }
    return -1;
  }
  /// The submenu of the Languages cascade.
  std::string languages_menu() {
    int entry = menu_entry("Languages");
    return entry < 0 ? "" : tcl({app::CONTEXT_MENU, "entrycget", entry, "-menu"});
  }
  /// Invokes the entry labelled `label` of the menu posted over `index`; false when there is none.
  bool choose(const std::string& index, const std::string& label, bool in_languages = false) {
    app::update_context_menu(state, index);
    std::string menu = in_languages ? languages_menu() : std::string(app::CONTEXT_MENU);
    int entry = menu_entry(label, menu);
    if (entry < 0) return false;
    tcl({menu, "invoke", entry});
    drain();
    return true;
  }

  nlohmann::json preferences() {
    std::ifstream in(preferences_path());
    if (!in) return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
  }
};

using Words = std::vector<std::string>;

TEST_F(SpellingTest, ALoadMarksMisspelledWordsButNotLinksNumbersOrCapitals) {
  start_on(
      "Ths speling is rong.\n"
      "See https://exampel.com/speling or www.speling.org and mail bob@exampel.com\n"
      "mp3s wrnog2 NASAA and the IRS, but Wrnog is wrong, don\u2019t");
  EXPECT_EQ(marked(), (Words{"Ths", "speling", "rong", "Wrnog"}));
  EXPECT_TRUE(take_lines().empty());
  // The marks are the display's only: the note file and the undo history never see them.
  EXPECT_FALSE(editing::can_undo(state));
  EXPECT_EQ(tcl({state.window.textbox, "tag", "cget", app::MISSPELLED_TAG, "-underline"}), "1");
  EXPECT_NE(tcl({state.window.textbox, "tag", "cget", app::MISSPELLED_TAG, "-underlinefg"}), "");
}

TEST_F(SpellingTest, AWordBeingTypedIsMarkedOnceTheCursorLeavesItOrTypingPauses) {
  struct Case {
    const char* name;
    std::function<void(SpellingTest&)> then;  // after "speling" was typed and the marks' pause passed
    int quiet_ms;                              // how long nothing is marked after that
    int marked_ms;                             // by when the word is marked
  };
  const Case cases[] = {
      {"a space", [](SpellingTest& t) { t.type(" "); }, 0, editing::MARK_PAUSE_MS + 10},
      {"a full stop", [](SpellingTest& t) { t.press("period"); }, 0, editing::MARK_PAUSE_MS + 10},
      {"the cursor moves", [](SpellingTest& t) { t.press("Home"); }, 0, editing::HELD_WORD_POLL_MS + 10},
      {"nothing", [](SpellingTest&) {}, editing::WORD_PAUSE_MS / 2, editing::WORD_PAUSE_MS + editing::HELD_WORD_POLL_MS},
  };
  start_on("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tcl({state.window.textbox, "delete", "1.0", "end"});
    advance(editing::WORD_PAUSE_MS * 2);
    // A pause in the middle of a word marks nothing, and a word finished right is never marked.
    type("the spel");
    advance(editing::MARK_PAUSE_MS + 50);
    EXPECT_EQ(marked(), Words{});
    type("ling and speling");
    advance(editing::MARK_PAUSE_MS - 50);
    EXPECT_EQ(marked(), Words{});  // typing has not paused
    advance(100);
    EXPECT_EQ(marked(), Words{});  // the cursor is still at the word's end
    c.then(*this);
    advance(c.quiet_ms);
    EXPECT_EQ(marked(), Words{});
    advance(c.marked_ms - c.quiet_ms);
    EXPECT_EQ(marked(), Words{"speling"});
  }
}

TEST_F(SpellingTest, ASuggestionReplacesTheWordInOneUndoStep) {
  start_on("a speling test");
  ASSERT_EQ(marked(), Words{"speling"});
  app::update_context_menu(state, "1.4");
  // The word's entries come first: suggestions, then what to do with the word.
  EXPECT_GE(menu_entry("Add to Dictionary"), 1);
  EXPECT_EQ(menu_entry("Ignore All"), menu_entry("Add to Dictionary") + 1);
  EXPECT_LT(menu_entry("spelling"), menu_entry("Add to Dictionary"));
  EXPECT_LE(menu_entry("Add to Dictionary"), static_cast<int>(core::MAX_SUGGESTIONS));
  // Over a word spelt right there are none.
  app::update_context_menu(state, "1.0");
  EXPECT_EQ(menu_entry("Add to Dictionary"), -1);
  EXPECT_EQ(menu_entry("spelling"), -1);

  ASSERT_TRUE(choose("1.4", "spelling"));
  EXPECT_EQ(editor_text(), "a spelling test\n");
  state.marks->flush();
  EXPECT_EQ(marked(), Words{});
  // The change arms the save; the note file holds the new word and no display tag.
  advance(10000);
  nlohmann::json note = nlohmann::json::parse(read_file(core::NOTE_FILE_NAME));
  EXPECT_EQ(note.at("content"), "a spelling test\n");
  EXPECT_EQ(note.at("formatting"), nlohmann::json::array());
  EXPECT_EQ(read_file(core::NOTE_FILE_NAME).find(app::MISSPELLED_TAG), std::string::npos);
  // One undo step takes the whole replacement back.
  ASSERT_TRUE(editing::undo(state));
  EXPECT_EQ(editor_text(), "a speling test\n");
  EXPECT_FALSE(editing::can_undo(state));
}

struct WordChoiceTest : SpellingTest, ::testing::WithParamInterface<const char*> {};

TEST_P(WordChoiceTest, UnmarksEveryCopyOfTheWord) {
  start_on("wrnog and wrnog and speling");
  ASSERT_EQ(marked(), (Words{"wrnog", "wrnog", "speling"}));
  ASSERT_TRUE(choose("1.1", GetParam()));
  state.marks->flush();
  EXPECT_EQ(marked(), Words{"speling"});
  EXPECT_TRUE(take_lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Choices, WordChoiceTest, ::testing::Values("Add to Dictionary", "Ignore All"),
                         [](const auto& info) { return std::string(info.param[0] == 'A' ? "add" : "ignore"); });

TEST_F(SpellingTest, TheSwitchAndTheLanguagesAreSavedAndTakeEffect) {
  start_on("one speling");
  ASSERT_EQ(marked(), Words{"speling"});
  EXPECT_EQ(preferences(), nullptr);  // the locale's default is no choice: nothing written

  app::update_context_menu(state, "1.0");
  int check = menu_entry("Check Spelling");
  ASSERT_GE(check, 0);
  EXPECT_EQ(tcl({app::CONTEXT_MENU, "type", check}), "checkbutton");
  std::string languages = languages_menu();
  ASSERT_FALSE(languages.empty());
  int en_us = menu_entry("en_US", languages);
  ASSERT_GE(en_us, 0);
  EXPECT_EQ(tcl({"set", tcl({languages, "entrycget", en_us, "-variable"})}), "1");

  struct Step {
    const char* label;
    bool in_languages;
    Words marked;
    nlohmann::json saved;
  };
  const Step steps[] = {
      {"Check Spelling", false, {}, {{"spelling", false}, {"languages", {"en_US"}}}},
      {"Check Spelling", false, {"speling"}, {{"spelling", true}, {"languages", {"en_US"}}}},
      // No language at all is kept as a choice: the next start does not fall back to the locale's.
      {"en_US", true, {}, {{"spelling", true}, {"languages", nlohmann::json::array()}}},
      {"en_US", true, {"speling"}, {{"spelling", true}, {"languages", {"en_US"}}}},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(choose("1.0", step.label, step.in_languages)) << step.label;
    state.marks->flush();
    EXPECT_EQ(marked(), step.marked) << step.label;
    EXPECT_EQ(preferences(), step.saved) << step.label;
  }
  EXPECT_TRUE(take_lines().empty());
}

/// A checker without a single dictionary installed.
struct NoDictionaries : core::SpellChecker {
  std::vector<std::string> installed_languages() override { return {}; }
  void use_languages(const std::vector<std::string>& languages, std::vector<core::DictionaryFailure>* failures) override {
    for (const std::string& language : languages) failures->push_back({language, "not installed"});
  }
  std::vector<std::string> languages() const override { return {}; }
  bool check(std::string_view) override { return true; }
  std::vector<std::string> suggest(std::string_view) override { return {}; }
  void add_to_personal(std::string_view) override {}
  void ignore_for_session(std::string_view) override {}
};

TEST_F(SpellingTest, WithoutDictionariesTheLanguagesSaySoAndNothingIsMarked) {
  start();
  take_lines();
  state.spelling = app::make_owned<editing::Spelling>(
      state, [] { return std::make_unique<NoDictionaries>(); }, [](const char* name) -> const char* {
        return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr;
      });
  editing::start_spelling(state);
  ASSERT_TRUE(pump_until([&] { return state.spelling->ready(); }));
  EXPECT_FALSE(state.spelling->on());
  EXPECT_TRUE(take_lines().empty());
  app::update_context_menu(state, "1.0");
  EXPECT_GE(menu_entry("Check Spelling"), 0);
  std::string languages = languages_menu();
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(tcl({languages, "index", "end"}), "0");
  EXPECT_EQ(tcl({languages, "entrycget", 0, "-label"}), "No dictionaries installed");
  EXPECT_EQ(tcl({languages, "entrycget", 0, "-state"}), "disabled");
}

struct StartCase {
  const char* name;
  const char* lang;
  const char* preferences;  // nullptr: no file
  bool on;
  Words marked;
  std::vector<std::string> lines;  // how each console line starts
};

const StartCase START_CASES[] = {
    {"the_locale_dictionary", "en_US.UTF-8", nullptr, true, {"speling"}, {}},
    {"no_dictionary_for_the_locale_is_off_and_silent", "xx_YY.UTF-8", nullptr, false, {}, {}},
    {"no_locale", "C", nullptr, false, {}, {}},
    {"turned_off", "en_US.UTF-8", R"({"spelling": false})", false, {}, {}},
    {"a_language_chosen", "xx_YY.UTF-8", R"({"spelling": true, "languages": ["en_US"]})", true, {"speling"}, {}},
    {"no_language_chosen_stays_so", "en_US.UTF-8", R"({"spelling": true, "languages": []})", true, {}, {}},
    {"a_missing_language_is_left_out_with_one_line",
     "en_US.UTF-8",
     R"({"spelling": true, "languages": ["xx_YY", "en_US"]})",
     true,
     {"speling"},
     {"Error loading dictionary: xx_YY: "}},
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

struct StartTest : SpellingTest, ::testing::WithParamInterface<StartCase> {};

TEST_P(StartTest, FollowsThePreferencesOrElseTheLocale) {
  const StartCase& c = GetParam();
  set_env("LANG", c.lang);
  if (c.preferences != nullptr) {
    std::filesystem::create_directories(home + "/config/Pennywren");
    std::ofstream(preferences_path()) << c.preferences;
  }
  start_on("one speling");
  EXPECT_EQ(state.spelling->on(), c.on);
  EXPECT_EQ(marked(), c.marked);
  std::vector<std::string> lines = take_lines();
  ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << lines[i];
  // Start-up never writes the file.
  if (c.preferences == nullptr) {
    EXPECT_FALSE(std::filesystem::exists(preferences_path()));
  }
  // Where nothing asks for spelling, Enchant is not opened until the menu needs its languages; the menu
  // then has its switch and languages as always.
  EXPECT_EQ(state.spelling->deferred(), std::string(c.lang) == "C" && c.preferences == nullptr);
  app::update_context_menu(state, "1.0");
  EXPECT_TRUE(state.spelling->ready());
  EXPECT_FALSE(state.spelling->deferred());
  EXPECT_EQ(state.spelling->on(), c.on);
  EXPECT_GE(menu_entry("Check Spelling"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTest, ::testing::ValuesIn(START_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
