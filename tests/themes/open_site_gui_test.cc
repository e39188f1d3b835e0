// The themes information link starts the browser command directly and reaps it.
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui_fixture.h"
#include "themes/settings_view.h"

namespace {

namespace fs = std::filesystem;

struct OpenSiteTest : GuiTest {
  std::string saved_path;
  std::string bin;  // holds the stand-in browser command

  void SetUp() override {
    GuiTest::SetUp();
    const char* old = std::getenv("PATH");
    saved_path = old ? old : "";
    bin = fs::path(dir).parent_path() / "bin";
    fs::create_directories(bin);
    setenv("PATH", bin.c_str(), 1);
  }

  void TearDown() override {
    drain();  // work left for idle time, while the state exists (the base cancels start-up's raise timer)
    setenv("PATH", saved_path.c_str(), 1);
    GuiTest::TearDown();
  }

  /// Puts an executable shell script `name` on PATH that writes one argument per line to `record`.
  void install_stand_in(const std::string& name, const std::string& record) {
    std::string script = bin + "/" + name;
    std::ofstream out(script);
    out << "#!/bin/sh\nfor arg in \"$@\"; do printf '%s\\n' \"$arg\" >> '" << record << "'; done\n"
        << "echo 'browser chatter'\necho 'browser complaint' >&2\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
  }

  /// Returns the whole content of a file ("" if missing).
  static std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }

  /// Runs the event loop until the started command has ended and been reaped (at most 5 s).
  void pump_until_reaped() {
    for (int i = 0; i < 50 && has_children(); ++i) pump(100);
  }

  /// Returns true while this process has a child, running or ended but not yet reaped.
  static bool has_children() {
    errno = 0;
    siginfo_t info{};
    int result = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT);
    return !(result == -1 && errno == ECHILD);
  }
};

TEST_F(OpenSiteTest, TheLinkOpensTheThemesPageOverHttpsAndLeavesNoZombie) {
  std::string record = fs::path(dir).parent_path() / "browser-args";
  install_stand_in("xdg-open", record);
  start();
  tcl({state.window.website_button, "invoke"});
  pump_until_reaped();
  EXPECT_EQ(slurp(record), themes::themes_page_url() + "\n");
  EXPECT_EQ(themes::themes_page_url().rfind("https://", 0), 0u);
  EXPECT_TRUE(themes::themes_page_url().ends_with("/themes"));
  EXPECT_FALSE(has_children());
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

TEST_F(OpenSiteTest, TheAddressIsOneArgumentWhateverItHolds) {
  std::string record = fs::path(dir).parent_path() / "args";
  install_stand_in("stand-in-browser", record);
  start();
  std::string url = "https://example.invalid/a b;$(touch x)'\"";
  themes::open_url_with("stand-in-browser", url);
  pump_until_reaped();
  EXPECT_EQ(slurp(record), url + "\n");
  EXPECT_FALSE(has_children());
}

TEST_F(OpenSiteTest, NoBrowserCommandPrintsNothing) {
  start();
  tcl({state.window.website_button, "invoke"});  // PATH holds no xdg-open
  pump_until_reaped();
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
  EXPECT_FALSE(has_children());
}

}  // namespace
