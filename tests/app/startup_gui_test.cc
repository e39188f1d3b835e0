// The main window as start-up leaves it.
#include <filesystem>
#include <fstream>

#include "app/startup.h"
#include "gui_fixture.h"
#include "tk/event_loop.h"

namespace {

namespace fs = std::filesystem;

TEST_F(GuiTest, TheMainWindowHasItsTitleSizeAndFixedGeometry) {
  start();
  EXPECT_EQ(tcl({"wm", "title", "."}), "Pennywren v0.3.0-alpha.0");
  EXPECT_EQ(tcl({"wm", "resizable", "."}), "0 0");
  // Xvfb's screen is 1280x800.
  EXPECT_EQ(tcl({"wm", "geometry", "."}).substr(0, 7), "400x450");
  pump(200);
  EXPECT_EQ(tcl({"winfo", "width", "."}), "400");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "450");
  EXPECT_EQ(tcl({"wm", "attributes", ".", "-topmost"}), "0");
}

TEST_F(GuiTest, TheToolbarShowsItsNineButtonsInOrder) {
  start();
  pump(100);
  std::vector<std::pair<int, std::string>> shown;
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.toolbar}))
    shown.emplace_back(std::stoi(tcl({"winfo", "x", child})), tcl({child, "cget", "-text"}));
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> labels;
  for (const auto& item : shown) labels.push_back(item.second);
  EXPECT_EQ(labels, (std::vector<std::string>{"Menu", "\u2699\ufe0f", "B", "I", "U", "H", "H2", "H3", "S"}));
  for (const std::string& child : tk::call_list(interp, {"winfo", "children", state.toolbar})) {
    EXPECT_GE(std::stoi(tcl({"winfo", "width", child})), 30);
    EXPECT_EQ(tcl({child, "cget", "-background"}), tcl({state.toolbar, "cget", "-background"}));
    EXPECT_NE(tcl({"pack", "info", child}).find("-padx 5"), std::string::npos);
  }
  EXPECT_GT(std::stoi(tcl({"winfo", "width", state.menu_button})), 30);  // grows with "Menu"
  EXPECT_EQ(tcl({"winfo", "y", state.toolbar}), "0");
}

TEST_F(GuiTest, NamedFontsAndBindingsAreRegistered) {
  start();
  struct Font {
    const char* name;
    const char* size;
    const char* weight;
    const char* slant;
  } fonts[] = {{"FONT_BOLD", "12", "bold", "roman"},     {"FONT_ITALIC", "12", "normal", "italic"},
               {"FONT_HEADING", "25", "bold", "roman"},  {"FONT_HEADING2", "20", "bold", "roman"},
               {"FONT_HEADING3", "17", "bold", "roman"}};
  for (const Font& font : fonts) {
    EXPECT_EQ(tcl({"font", "configure", font.name, "-size"}), font.size);
    EXPECT_EQ(tcl({"font", "configure", font.name, "-weight"}), font.weight);
    EXPECT_EQ(tcl({"font", "configure", font.name, "-slant"}), font.slant);
  }
  EXPECT_EQ(tcl({"font", "configure", "button_underlined_font", "-underline"}), "1");
  EXPECT_EQ(tcl({"bind", state.textbox, "<KeyRelease>"}), "save_note_debounced");
  EXPECT_EQ(tcl({"bind", state.textbox, "<Control-BackSpace>"}), "delete_line");
  EXPECT_EQ(tcl({"bind", ".", "<Control-s>"}), "open_mini");
  EXPECT_EQ(tcl({state.textbox, "cget", "-wrap"}), "word");
  EXPECT_EQ(tcl({state.textbox, "cget", "-background"}).empty(), false);
}

TEST_F(GuiTest, APlainFileWhereTheDataDirectoryBelongsStopsStartUp) {
  fs::remove_all(dir);
  std::ofstream(dir) << "in the way";
  EXPECT_THROW(start(), app::StartupError);
}

}  // namespace
