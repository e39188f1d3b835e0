// The note as PDF, read back by poppler's pdftotext and pdfinfo (separate
// programs, run for real): the text comes back, pages break, links are
// clickable, and the paper follows the locale.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/pdf_writer.h"

namespace {

/// A temporary directory for one test's files.
struct PdfTest : ::testing::Test {
  // Holds the template first and the real folder name afterwards: mkdtemp overwrites the six X
  // characters in place, which is why it is handed dir.data() and why the other methods can build
  // paths from it.
  std::string dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / "pennywren-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  /// Writes the note as PDF; returns its path.
  std::string write(const std::string& content, const std::vector<core::PlannedRange>& ranges, core::Paper paper) {
    std::string pdf;
    core::Error err;
    // EXPECT, not ASSERT: a fatal assertion returns without a value, so it does not compile in a
    // function that returns a string.
    EXPECT_TRUE(core::pdf_from(core::styled_lines(content, ranges), "My note", paper, &pdf, &err)) << err.text;
    std::string path = dir + "/note.pdf";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before another program is started to read it.
    std::ofstream(path, std::ios::binary) << pdf;
    return path;
  }

  /// Runs `command` (a fixed test command with a path of ours) and returns what it prints.
  static std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t got;
      while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
      // A failed command is noted in the returned text rather than thrown, so the note turns up in
      // the messages of the expectations that print this output.
      if (pclose(pipe) != 0) out += "\n(failed: is poppler-utils installed? scripts/install-deps --test)";
    }
    return out;
  }
};

TEST_F(PdfTest, TheTextComesBackWithItsListsAndLinks) {
  std::string content =
      "Shopping\n\u2022 milk and a longer line that runs on and on so that it has to wrap under its own text "
      "rather than under the bullet\n\u2610 call \u00c4rger\n\u2611 done\nsee https://example.org/a?b=1 now\n";
  // Positions read as line.column, with lines from 1 and columns from 0 in characters: 1.0 to 1.8
  // takes in "Shopping", and 3.2 to 3.6 takes in "call", after the box and its space.
  std::string path = write(content, {{"heading", "1.0", "1.8"}, {"bold", "3.2", "3.6"}}, core::Paper::a4);
  std::string text = run("pdftotext -layout '" + path + "' -");
  // Short pieces are looked for one by one because the bullet's line wraps, so the content as a
  // whole would not be found in the output.
  for (const char* part : {"Shopping", "\u2022 milk", "\u2610 call \u00c4rger", "\u2611 done", "https://example.org/a?b=1"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
  std::string info = run("pdfinfo '" + path + "'");
  EXPECT_NE(info.find("Title:           My note"), std::string::npos) << info;
  // A4 is 210 by 297 mm; at 72 points to 25.4 mm that gives 595.276 by 841.89.
  EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // pdftotext shows only the visible address, so the link's target is looked for in the raw file;
  // this needs the writer to leave that object uncompressed.
  EXPECT_NE(bytes.find("/URI (https://example.org/a?b=1)"), std::string::npos) << "the link is clickable";
}

TEST_F(PdfTest, LongNotesBreakIntoNumberedPagesOnLetterPaper) {
  std::string content;
  for (int i = 1; i <= 200; ++i) content += "line " + std::to_string(i) + "\n";
  std::string path = write(content, {}, core::Paper::letter);
  std::string info = run("pdfinfo '" + path + "'");
  // 8.5 by 11 inches at 72 points each: 612 by 792.
  EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
  // How many lines a page holds depends on the fonts installed; at 10 points, 200 lines take several.
  std::size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // Skips the six characters of "Pages:"; atoi passes over the padding spaces and stops after the
  // digits.
  int pages = std::atoi(info.c_str() + at + 6);
  EXPECT_GE(pages, 3);
  EXPECT_LE(pages, 8);
  std::string page = std::to_string(pages);
  std::string last = run("pdftotext -f " + page + " -l " + page + " '" + path + "' -");
  EXPECT_NE(last.find("line 200"), std::string::npos);
  // A number alone on its line can only be the footer, since every line of the note starts with
  // "line".
  EXPECT_NE(last.find("\n" + page + "\n"), std::string::npos) << "the page's number at its foot:\n" << last;
  std::string first = run("pdftotext -f 1 -l 1 '" + path + "' -");
  EXPECT_NE(first.find("line 1\n"), std::string::npos);
  EXPECT_EQ(first.find("line 200"), std::string::npos);
}

TEST_F(PdfTest, AnEmptyNoteIsOneEmptyPage) {
  std::string info = run("pdfinfo '" + write("", {}, core::Paper::a4) + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
}

TEST(PaperTest, FollowsTheLocale) {
  struct Case {
    const char* lc_all;
    const char* lc_paper;
    const char* lang;
    core::Paper paper;
  };
  // The rows fix the order LC_ALL, LC_PAPER, LANG, with an empty value passed over like an unset
  // one. The territory decides, whatever the language, encoding or modifier: fr_CA.UTF-8@euro
  // gives letter through CA. A locale without a territory, or none at all, gives A4.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", core::Paper::letter},
      {nullptr, nullptr, "en_GB.UTF-8", core::Paper::a4},
      {nullptr, nullptr, "es_MX", core::Paper::letter},
      {nullptr, nullptr, "fr_CA.UTF-8@euro", core::Paper::letter},
      {nullptr, "de_DE.UTF-8", "en_US.UTF-8", core::Paper::a4},
      {nullptr, "en_CA.UTF-8", "de_DE.UTF-8", core::Paper::letter},
      {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", core::Paper::letter},
      {nullptr, "", "en_US.UTF-8", core::Paper::letter},
      {nullptr, nullptr, "C.UTF-8", core::Paper::a4},
      {nullptr, nullptr, nullptr, core::Paper::a4},
  };
  for (const Case& c : cases) {
    // Passing the lookup in keeps the test independent of the environment it runs in, which it
    // neither reads nor changes.
    auto getenv = [&](const char* name) -> const char* {
      std::string n = name;
      return n == "LC_ALL" ? c.lc_all : n == "LC_PAPER" ? c.lc_paper : n == "LANG" ? c.lang : nullptr;
    };
    EXPECT_EQ(core::paper_for_locale(getenv), c.paper)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_paper ? c.lc_paper : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
