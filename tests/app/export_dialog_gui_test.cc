// Exporting from the window: the save dialog's options, the file written in
// the chosen format, a cancelled dialog, and a failure's console line.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/export_dialog.h"
#include "gui_fixture.h"
#include "state/commands.h"

namespace {

struct ExportDialogTest : GuiTest {
  std::vector<std::string> dialog_args;  // what the save dialog was asked

  void SetUp() override {
    GuiTest::SetUp();
    start();
    // The dialog is Tk's own; the test stands in for the person choosing a name: it keeps what it was
    // asked and answers with ::pw_test_answer.
    tcl({"proc", "tk_getSaveFile", "args", "set ::pw_test_dialog_args $args; return $::pw_test_answer"});
    tcl({state.window.textbox, "insert", "1.0", "Plan\n<b>not bold</b>"});
    tcl({state.window.textbox, "tag", "add", "format_bold_1_0_1_4", "1.0", "1.4"});
    take_lines();
  }

  void choose(const std::string& answer) { tcl({"set", "::pw_test_answer", answer}); }

  std::string option(const std::string& name) {
    dialog_args = tk::call_list(interp, {"set", "::pw_test_dialog_args"});
    for (std::size_t i = 0; i + 1 < dialog_args.size(); ++i)
      if (dialog_args[i] == name) return dialog_args[i + 1];
    return "(none)";
  }

  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(ExportDialogTest, TheChosenNamesExtensionGivesTheFormat) {
  for (const char* name : {"out.md", "out.html", "out.txt"}) {
    choose(path(name));
    tcl({app::EXPORT_COMMAND});
    EXPECT_EQ(take_lines(), std::vector<std::string>{"Note exported to: " + path(name)});
  }
  EXPECT_EQ(read(path("out.md")), "**Plan**\\\n\\<b\\>not bold\\</b\\>\n");
  EXPECT_NE(read(path("out.html")).find("<strong>Plan</strong><br>\n&lt;b&gt;not bold&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(read(path("out.txt")), "Plan\n<b>not bold</b>\n");
  EXPECT_EQ(option("-initialfile"), "notes.md");
  EXPECT_EQ(option("-title"), "Export note");
  EXPECT_EQ(option("-filetypes"), "{Markdown .md} {HTML .html} {PDF .pdf} {Text .txt}");
  EXPECT_TRUE(std::filesystem::is_directory(option("-initialdir"))) << option("-initialdir");
}

TEST_F(ExportDialogTest, ACancelledDialogWritesNothingAndAFailureSaysWhy) {
  choose("");
  tcl({app::EXPORT_COMMAND});
  EXPECT_TRUE(take_lines().empty());
  std::filesystem::create_directory(path("folder.md"));
  choose(path("folder.md"));
  tcl({app::EXPORT_COMMAND});
  std::vector<std::string> lines = take_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Error exporting note: ")) << lines[0];
  EXPECT_NE(lines[0].find("folder.md"), std::string::npos) << lines[0];
}

}  // namespace
