// The stored theme: written by every switch, restored at the next start.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/data_files.h"
#include "gui_fixture.h"
#include "themes/stored_theme.h"
#include "themes/theme_switch.h"
#include "themes/theme_table.h"
#include "tk/call.h"
#include "tk/interp.h"
#include "tk/timer.h"

namespace {

struct StoredThemeTest : GuiTest {
  // Work left for idle time runs while this test's state still exists (the base cancels start-up's raise timer).
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  /// Ends the program and starts it again on the same data directory, in a new interpreter.
  void restart() {
    // Nothing of the last start-up may run into the next one's state.
    drain();
    if (state.raise_timer) tk::cancel_timer(*state.raise_timer);
    if (state.session) state.session->stop_timers();
    tk::delete_interp(interp);
    state = app::AppState{};
    interp = tk::create_interp();
    start();
  }

  /// Returns the console lines printed so far that are about the theme, and forgets all lines.
  std::vector<std::string> theme_lines() {
    std::vector<std::string> out;
    for (const std::string& line : take_lines())
      if (line.find("theme") != std::string::npos) out.push_back(line);
    return out;
  }

  /// Checks that the colours on show are those of the theme stored as `stored_name`.
  void expect_applied(const std::string& stored_name) {
    const themes::Theme* theme = themes::find_theme(stored_name);
    ASSERT_NE(theme, nullptr) << stored_name;
    // The first two colours alone tell all ten themes apart.
    EXPECT_EQ(tcl({state.window.toolbar, "cget", "-background"}), theme->palette.toolbar_bg) << stored_name;
    EXPECT_EQ(tcl({state.window.textbox, "cget", "-foreground"}), theme->palette.editor_fg) << stored_name;
    EXPECT_EQ(tcl({state.window.settings_frame, "cget", "-background"}), theme->palette.settings_bg) << stored_name;
  }

  /// Clicks the theme button showing `label`.
  void choose(const std::string& label) {
    for (const std::string& button : state.window.theme_button_widgets)
      if (tcl({button, "cget", "-text"}) == label) {
        tcl({button, "invoke"});
        return;
      }
    ADD_FAILURE() << "no theme button " << label;
  }
};

/// Whether a case's start-up prints the loading failure.
enum class Printed { nothing, load_error };

TEST_F(StoredThemeTest, StartUpRestoresTheStoredThemeAndRewritesTheFile) {
  struct Case {
    const char* what;
    std::optional<std::string> settings;  // nullopt: no settings file
    Printed printed;
    const char* applied;
  };
  const Case cases[] = {
      {"first run", std::nullopt, Printed::nothing, "Pennywren"},
      {"light", R"({"theme": "light"})", Printed::nothing, "light"},
      {"every other layout", "\n{ \"theme\"\t:\"green\" }\n\n", Printed::nothing, "green"},
      {"exact case", R"({"theme": "Dark"})", Printed::nothing, "Pennywren"},
      {"exact white space", R"({"theme": "dark "})", Printed::nothing, "Pennywren"},
      {"button label, not stored name", R"({"theme": "Dark Mode"})", Printed::nothing, "Pennywren"},
      {"unknown name", R"({"theme": "solarized"})", Printed::nothing, "Pennywren"},
      {"number", R"({"theme": 3})", Printed::nothing, "Pennywren"},
      {"null", R"({"theme": null})", Printed::nothing, "Pennywren"},
      {"nested object", R"({"theme": {"theme": "dark"}})", Printed::nothing, "Pennywren"},
      {"empty object", "{}", Printed::nothing, "Pennywren"},
      {"other members", R"({"size": 12, "theme": "velvet", "extra": [1, {"a": "b"}]})", Printed::nothing, "velvet"},
      {"invalid JSON", R"({"theme": "dark")", Printed::load_error, "Pennywren"},
      {"empty file", "", Printed::load_error, "Pennywren"},
      {"JSON array", R"(["dark"])", Printed::load_error, "Pennywren"},
      {"JSON string", R"("dark")", Printed::load_error, "Pennywren"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path(core::SETTINGS_FILE_NAME));
    if (c.settings) write_file(core::SETTINGS_FILE_NAME, *c.settings);
    restart();
    std::vector<std::string> lines = theme_lines();
    if (c.printed == Printed::nothing) {
      EXPECT_EQ(lines, std::vector<std::string>{});
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind("Error loading theme: ", 0), 0u) << lines[0];
    }
    expect_applied(c.applied);
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), std::string(R"({"theme": ")") + c.applied + "\"}");
  }
}

/// Returns every option of every widget in the main window, its own windows left out, as "path option value".
std::vector<std::string> every_option(Tcl_Interp* interp, const std::string& widget = ".") {
  std::vector<std::string> out;
  for (const std::string& entry : tk::call_list(interp, {widget, "configure"})) out.push_back(widget + " " + entry);
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", widget})) {
    if (tk::call(interp, {"winfo", "toplevel", child}) != child) {
      std::vector<std::string> inner = every_option(interp, child);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

TEST_F(StoredThemeTest, EveryThemeStartsInTheColoursItsSwitchGives) {
  // The window is made in the stored theme's colours, not recoloured after: a switch to the same theme
  // then changes nothing anywhere.
  for (const themes::Theme& theme : themes::THEMES) {
    SCOPED_TRACE(theme.label);
    write_file(core::SETTINGS_FILE_NAME, R"({"theme": ")" + std::string(theme.stored_name) + "\"}");
    restart();
    expect_applied(std::string(theme.stored_name));
    std::vector<std::string> as_started = every_option(interp);
    themes::show_theme(state, theme);
    EXPECT_EQ(every_option(interp), as_started);
  }
}

TEST_F(StoredThemeTest, AThemeNameHoldingTclSyntaxIsOnlyData) {
  std::string canary = path("canary");
  const std::vector<std::string> names = {"[exec touch " + canary + "]", "$env(HOME)", "{dark}",
                                          "dark;exec touch " + canary};
  for (const std::string& name : names) {
    write_file(core::SETTINGS_FILE_NAME, R"({"theme": ")" + name + "\"}");
    restart();
    EXPECT_EQ(theme_lines(), std::vector<std::string>{}) << name;
    expect_applied("Pennywren");
    EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), R"({"theme": "Pennywren"})");
    EXPECT_FALSE(exists("canary")) << name;
  }
}

TEST_F(StoredThemeTest, TheChosenThemeSurvivesARestart) {
  start();
  choose("Light Mode");
  EXPECT_EQ(read_file(core::SETTINGS_FILE_NAME), R"({"theme": "light"})");
  restart();
  expect_applied("light");
  EXPECT_EQ(theme_lines(), std::vector<std::string>{});
}

TEST_F(StoredThemeTest, TheLinkHoverOfRedVelvetOutlivesDarkModeButNotARestart) {
  start();
  choose("Red Velvet");
  choose("Dark Mode");
  EXPECT_EQ(tcl({state.window.website_button, "cget", "-activebackground"}), "#85193C");
  EXPECT_EQ(tcl({state.window.website_button, "cget", "-foreground"}), "white");
  restart();
  expect_applied("dark");
  EXPECT_EQ(tcl({state.window.website_button, "cget", "-activebackground"}), "#48b5ff");
}

TEST_F(StoredThemeTest, AnUnwritableSettingsFileIsReportedOnEverySaveWhileTheColoursStay) {
  // A directory where the settings file should be: it can be neither read nor replaced.
  std::filesystem::create_directory(path(core::SETTINGS_FILE_NAME));
  start();
  std::vector<std::string> lines = theme_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Error loading theme: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Error saving theme: ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(path(core::SETTINGS_FILE_NAME)), std::string::npos) << lines[1];
  expect_applied("Pennywren");

  for (const themes::Theme& theme : themes::THEMES) {
    choose(std::string(theme.label));
    lines = theme_lines();
    ASSERT_EQ(lines.size(), 1u) << theme.label;
    EXPECT_EQ(lines[0].rfind("Error saving theme: ", 0), 0u) << lines[0];
    expect_applied(std::string(theme.stored_name));
  }
  EXPECT_TRUE(std::filesystem::is_directory(path(core::SETTINGS_FILE_NAME)));
  // No temporary file is left behind by the failed writes.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("settings.json.tmp-"), std::string::npos) << entry.path();
}

TEST_F(StoredThemeTest, LoadThemeReturnsTheStoredValueAsWritten) {
  start();
  struct Case {
    std::optional<std::string> settings;
    std::optional<std::string> loaded;
  };
  const Case cases[] = {
      {std::nullopt, "Pennywren"},
      {R"({"theme": "Dark"})", "Dark"},
      {R"({"theme": " dark"})", " dark"},
      {R"({"theme": "\u00e9"})", "\xC3\xA9"},
      {R"({"other": "dark"})", "Pennywren"},
      {R"({"theme": false})", std::nullopt},
      {"not json", "Pennywren"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(path(core::SETTINGS_FILE_NAME));
    if (c.settings) write_file(core::SETTINGS_FILE_NAME, *c.settings);
    EXPECT_EQ(themes::load_theme(state), c.loaded) << c.settings.value_or("(none)");
  }
}

}  // namespace
