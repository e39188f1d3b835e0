#include "themes/settings_view.h"

#include <string>
#include <string_view>

#include "themes/theme_switch.h"
#include "themes/theme_table.h"
#include "tk/call.h"
#include "tk/callback.h"
#include "tk/timer.h"
#include "widgets/flat_button.h"
#include "widgets/label.h"
#include "widgets/style.h"

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace themes {

namespace {

// Host of the program's website.
constexpr std::string_view SITE_HOST = "pennywren.app";
// Path of the themes information page on the website.
constexpr std::string_view THEMES_PAGE_PATH = "/themes";

// Horizontal padding on each side of the "Themes Information" button, in pixels.
constexpr int WEBSITE_BUTTON_PADX = 5;

// The command that hands an address to the default browser.
#if defined(__APPLE__)
constexpr const char* BROWSER_PROGRAM = "open";
#elif !defined(_WIN32)
constexpr const char* BROWSER_PROGRAM = "xdg-open";
#endif

#ifndef _WIN32
// How often a started browser command is checked for having ended, in milliseconds.
constexpr int REAP_INTERVAL_MS = 500;

/// Collects the ended child `pid`, checking again later while it still runs.
void reap_when_done(pid_t pid) {
  tk::start_timer(REAP_INTERVAL_MS, [pid] {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0 || (done == -1 && errno == EINTR)) reap_when_done(pid);
  });
}
#endif

/// Returns the widget path of the theme button at `index` in the theme table.
std::string theme_button_path(const app::AppState& state, size_t index) {
  return state.window.settings_frame + ".theme_button_" + std::to_string(index);
}

}  // namespace

void create_theme_buttons(app::AppState& state) {
  Tcl_Interp* interp = state.interp;
  widgets::create_label(interp, state.window.theme_label, "Themes", widgets::THEME_LABEL_TEXT_COLOR);
  tk::call(interp, {"pack", state.window.theme_label});

  state.window.theme_button_widgets.clear();
  for (size_t i = 0; i < THEMES.size(); ++i) {
    const Theme& theme = THEMES[i];
    widgets::FlatButtonSpec look = app::scaled_button_spec(state.scale);
    look.text = std::string(theme.label);
    look.command = {std::string(theme.switch_name)};
    look.text_color = std::string(widgets::THEME_BUTTON_TEXT_COLOR);
    look.hover_color = std::string(widgets::DEFAULT_HOVER_COLOR);
    look.transparent = true;
    std::string path = theme_button_path(state, i);
    widgets::create_flat_button(interp, path, look);
    tk::call(interp, {"pack", path});
    state.window.theme_button_widgets.push_back(path);
  }
}

void create_website_button(app::AppState& state) {
  std::string command = tk::create_command(state.interp, "open_site", [](const auto&) { open_site(); });
  widgets::FlatButtonSpec look = app::scaled_button_spec(state.scale);
  look.text = "Themes Information";
  look.command = {command};
  look.hover_color = std::string(widgets::DEFAULT_HOVER_COLOR);
  look.transparent = true;
  look.font = state.window.button_underlined_font;
  widgets::create_flat_button(state.interp, state.window.website_button, look);
  tk::call(state.interp, {"pack", state.window.website_button, "-padx", state.scale.px(WEBSITE_BUTTON_PADX)});
}

std::string themes_page_url() { return "https://" + std::string(SITE_HOST) + std::string(THEMES_PAGE_PATH); }

#if defined(_WIN32)

void open_site() {
  // The shell's "open" verb hands the address to the default browser.
  ShellExecuteA(nullptr, "open", themes_page_url().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

#else

void open_site() { open_url_with(BROWSER_PROGRAM, themes_page_url()); }

void open_url_with(const std::string& program, const std::string& url) {
  // The browser command's own output stays off this program's console.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::string program_arg = program;
  std::string url_arg = url;
  char* argv[] = {program_arg.data(), url_arg.data(), nullptr};
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return;
  reap_when_done(pid);
}

#endif

}  // namespace themes
