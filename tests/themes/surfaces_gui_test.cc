// Every surface in the colours of the theme on show: the scroll bars, the find
// bar, the Earlier versions window, the context menu and the banner, all opened
// under one theme and then switched to the theme under test while open.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/context_menu.h"
#include "app/earlier_versions.h"
#include "app/views.h"
#include "core/data_files.h"
#include "core/history.h"
#include "editing/find.h"
#include "gui_fixture.h"
#include "storage/notes_list.h"
#include "themes/theme_table.h"
#include "widgets/banner.h"
#include "widgets/contrast.h"

namespace {

// The colours Tk gives a widget on X11 when nobody chooses one: its greys, and the check mark's maroon.
const std::set<std::string> TK_DEFAULT_COLORS = {"#d9d9d9", "#c3c3c3", "#ececec", "#a3a3a3", "#b03060"};

constexpr const char* ROWS_BAR = ".earlier_versions.rows_frame.scroll";
constexpr const char* PREVIEW_BAR = ".earlier_versions.preview_frame.scroll";

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct SurfacesTest : GuiTest, ::testing::WithParamInterface<std::size_t> {
  void TearDown() override {
    drain();
    GuiTest::TearDown();
  }

  const themes::Theme& theme() const { return themes::THEMES[GetParam()]; }

  /// The theme the surfaces are opened under: the next one in the table, so that every switch changes colours.
  const themes::Theme& before() const { return themes::THEMES[(GetParam() + 1) % themes::THEMES.size()]; }

  bool dark() const {
    widgets::Rgb editor;
    EXPECT_TRUE(widgets::parse_color(theme().palette.editor_bg, &editor));
    return widgets::relative_luminance(editor) < 0.18;
  }

  double ratio(const std::string& a, const std::string& b) {
    return widgets::contrast_ratio(widgets::resolve_color(interp, ".", a), widgets::resolve_color(interp, ".", b));
  }

  /// Checks that `option` of `widget` stands out from its `background_option` by `least` or more.
  void expect_contrast(const std::string& widget, const char* option, const char* background_option, double least) {
    std::string fg = tcl({widget, "cget", option});
    std::string bg = tcl({widget, "cget", background_option});
    EXPECT_GE(ratio(fg, bg), least) << widget << " " << option << " " << fg << " on " << background_option << " "
                                    << bg;
  }

  void expect_text(const std::string& widget) {
    expect_contrast(widget, "-foreground", "-background", widgets::MIN_TEXT_CONTRAST);
  }

  void expect_background(const std::string& widget, std::string_view color) {
    EXPECT_EQ(ratio(tcl({widget, "cget", "-background"}), std::string(color)), 1.0)
        << widget << " is " << tcl({widget, "cget", "-background"}) << ", not " << color;
  }

  void expect_scroll_bar(const std::string& bar, std::string_view trough) {
    SCOPED_TRACE(bar);
    EXPECT_EQ(tcl({bar, "cget", "-troughcolor"}), trough);
    expect_contrast(bar, "-background", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
    expect_contrast(bar, "-activebackground", "-troughcolor", widgets::MIN_CONTROL_CONTRAST);
  }

  /// Reports every option of every widget at or below `path` that still holds one of Tk's own colours.
  void expect_no_default_colors(const std::string& path) {
    tk::List options(interp, tk::call_obj(interp, {path, "configure"}));
    for (size_t i = 0; i < options.size(); ++i) {
      tk::List option(interp, options.obj(i));
      if (option.size() == 5 && TK_DEFAULT_COLORS.contains(lower(option.text(4))))
        ADD_FAILURE() << path << " " << option.text(0) << " is Tk's " << option.text(4);
    }
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", path})) expect_no_default_colors(child);
  }

  /// Starts with a snapshot in the history (for the Earlier versions window) and a second note in the list.
  void start_with_an_earlier_version_and_another_note() {
    std::filesystem::create_directories(path(core::HISTORY_DIR_NAME));
    write_file(std::string(core::HISTORY_DIR_NAME) + "/notes-20261215-091200.json",
               R"({"content": "An earlier line\n", "formatting": []})");
    write_file("other.json", "{}");
    start();
  }

  /// Opens every surface: the notes list, the find bar, the context menu (and its disabled entries), the
  /// Earlier versions window and the banner.
  void open_surfaces() {
    app::set_current_view(state, "notes_list");
    app::set_current_view(state, "textbox");
    editing::open_find(state);
    app::update_context_menu(state);
    tcl({app::OPEN_EARLIER_VERSIONS_COMMAND});
    widgets::show_banner(interp, state.window.save_banner, state.window.toolbar, "Not saved: the disk is full");
    tcl({"update"});
    ASSERT_EQ(tcl({"winfo", "exists", app::EARLIER_VERSIONS_PREVIEW}), "1");
  }
};

TEST_P(SurfacesTest, EverySurfaceTakesTheThemeAndReadsWell) {
  start_with_an_earlier_version_and_another_note();
  tcl({std::string(before().switch_name)});
  open_surfaces();
  tcl({std::string(theme().switch_name)});
  const themes::Palette& p = theme().palette;
  SCOPED_TRACE(std::string(theme().label));

  {
    SCOPED_TRACE("scroll bars");
    expect_scroll_bar(state.window.editor_scrollbar, p.editor_bg);
    expect_scroll_bar(state.window.notes_list_main_frame.scrollbar, p.notes_list_bg);
    expect_scroll_bar(ROWS_BAR, p.editor_bg);
    expect_scroll_bar(PREVIEW_BAR, p.editor_bg);
  }
  {
    SCOPED_TRACE("find bar");
    expect_background(state.window.find_bar, p.editor_bg);
    for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.window.find_bar})) {
      expect_background(child, p.editor_bg);
      expect_text(child);
    }
    std::string entry = editing::find_entry_path(state);
    expect_contrast(entry, "-selectforeground", "-selectbackground", widgets::MIN_TEXT_CONTRAST);
    expect_contrast(entry, "-insertbackground", "-background", widgets::MIN_CONTROL_CONTRAST);
  }
  {
    SCOPED_TRACE("Earlier versions window");
    expect_background(app::EARLIER_VERSIONS_WINDOW, p.toolbar_bg);
    for (const char* widget : {app::EARLIER_VERSIONS_ROWS, app::EARLIER_VERSIONS_PREVIEW}) {
      expect_background(widget, p.editor_bg);
      expect_text(widget);
      expect_contrast(widget, "-selectforeground", "-selectbackground", widgets::MIN_TEXT_CONTRAST);
    }
    expect_background(app::EARLIER_VERSIONS_RESTORE, p.toolbar_bg);
    expect_text(app::EARLIER_VERSIONS_RESTORE);
    expect_contrast(app::EARLIER_VERSIONS_RESTORE, "-activeforeground", "-activebackground", widgets::MIN_TEXT_CONTRAST);
    expect_contrast(app::EARLIER_VERSIONS_RESTORE, "-disabledforeground", "-background", widgets::MIN_CONTROL_CONTRAST);
  }
  {
    SCOPED_TRACE("context menu");
    expect_background(app::CONTEXT_MENU, p.editor_bg);
    expect_text(app::CONTEXT_MENU);
    expect_contrast(app::CONTEXT_MENU, "-activeforeground", "-activebackground", widgets::MIN_TEXT_CONTRAST);
    expect_contrast(app::CONTEXT_MENU, "-disabledforeground", "-background", widgets::MIN_CONTROL_CONTRAST);
    expect_contrast(app::CONTEXT_MENU, "-selectcolor", "-background", widgets::MIN_CONTROL_CONTRAST);
  }
  {
    SCOPED_TRACE("banner");
    ASSERT_EQ(widgets::banner_text(interp, state.window.save_banner), "Not saved: the disk is full");
    expect_background(state.window.save_banner, p.banner_bg);
    expect_text(state.window.save_banner);
  }
  if (dark()) {
    SCOPED_TRACE("no grey of Tk's on a dark theme");
    expect_no_default_colors(".");
  }
}

// What is built after the switch (the list's entries, rebuilt at each opening, and its search field; the
// find bar, the Earlier versions window) is built in the theme's colours, in every state a widget can show.
TEST_P(SurfacesTest, SurfacesBuiltAfterASwitchHoldNoGreyOfTks) {
  if (!dark()) GTEST_SKIP() << "a light theme may show Tk's own greys";
  start_with_an_earlier_version_and_another_note();
  tcl({std::string(theme().switch_name)});
  open_surfaces();
  app::set_current_view(state, "notes_list");
  tcl({storage::search_field_path(state), "insert", "end", "other"});  // the snippet labels of its results
  ASSERT_TRUE(pump_until([&] { return !storage::search_pending(state); }));
  SCOPED_TRACE(std::string(theme().label));
  expect_no_default_colors(".");
}

INSTANTIATE_TEST_SUITE_P(Themes, SurfacesTest, ::testing::Range<std::size_t>(0, themes::THEMES.size()),
                         [](const auto& info) {
                           std::string name;
                           for (char c : themes::THEMES[info.param].label)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
