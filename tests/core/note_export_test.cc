// Exporting a note to a file: the format from the name, every kind of target,
// and a failing disk at each step of the write leaving the old file whole.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/note_export.h"
#include "failing_disk.h"

namespace {

// The extension is read from the last path component and matched without regard to case:
// "a/b.HtMl" is HTML, while the dot in "dir.md/notes" counts for nothing. The last extension
// decides, so "notes.md.bak" is unknown, and a bare ".md" is a name without an extension.
TEST(ExportFormatTest, ComesFromTheNamesExtension) {
  struct Case {
    const char* path;
    std::optional<core::ExportFormat> format;
  };
  const Case cases[] = {
      {"/x/notes.md", core::ExportFormat::markdown}, {"notes.MARKDOWN", core::ExportFormat::markdown},
      {"a/b.HtMl", core::ExportFormat::html},        {"b.htm", core::ExportFormat::html},
      {"n.pdf", core::ExportFormat::pdf},            {"n.txt", core::ExportFormat::text},
      {"notes", std::nullopt},                       {".md", std::nullopt},
      {"notes.json", std::nullopt},                  {"dir.md/notes", std::nullopt},
      {"notes.md.bak", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(core::export_format_of(c.path), c.format) << c.path;
}

// Each test gets a directory of its own, so it can count the files there and find nothing but what
// it made.
struct NoteExportTest : ::testing::Test {
  std::string dir;
  // Positions are "line.column" with lines counted from 1 and columns from 0, so 1.0 to 1.4 is the
  // word "Plan". The second line holds characters that Markdown and HTML must escape, the third a
  // checkbox.
  core::NoteData note{"Plan\n*not bold* <b>\n\u2610 task\n", {{"bold", {{"1.0", "1.4"}}}}};
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / "pennywren-export-XXXXXX";
    // mkdtemp overwrites the six X's in place with the generated name, so `dir` must already hold
    // the whole template.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
  // catches a missing file.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(NoteExportTest, WritesEachFormat) {
  struct Case {
    const char* name;
    std::string starts;
    std::string holds;
  };
  // The Markdown row is nearly the whole file: a backslash makes the hard break after "Plan", and
  // an empty line sets the task list apart. The text row must keep the content unchanged, with the
  // bold dropped.
  const Case cases[] = {
      {"n.md", "**Plan**\\\n\\*not bold\\* \\<b\\>\n\n- [ ] task\n", "- [ ] task"},
      {"n.html", "<!DOCTYPE html>", "&lt;b&gt;"},
      {"n.pdf", "%PDF-", "%%EOF"},
      {"n.txt", note.content, note.content},
  };
  for (const Case& c : cases) {
    core::Error err;
    std::string path = dir + "/" + c.name;
    ASSERT_TRUE(core::export_note(core::real_disk(), note, path, core::Paper::a4, &err)) << c.name << ": " << err.text;
    std::string bytes = read(path);
    EXPECT_TRUE(bytes.starts_with(c.starts)) << c.name << ":\n" << bytes.substr(0, 200);
    EXPECT_NE(bytes.find(c.holds), std::string::npos) << c.name;
  }
}

// Opening a FIFO for writing normally waits for a reader, and none comes here, so a plain open of
// the target would hang this test.
TEST_F(NoteExportTest, RefusesWhatItCannotWriteAndNeverBlocksOnAFifo) {
  std::filesystem::create_directory(dir + "/folder.md");
  ASSERT_EQ(mkfifo((dir + "/pipe.md").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir + "/folder.md", "Is a directory"},
      {dir + "/pipe.md", "not a regular file"},
      {dir + "/notes.doc", "unknown kind of file"},
      {dir + "/missing/notes.md", "No such file or directory"},
  };
  for (const Case& c : cases) {
    core::Error err;
    EXPECT_FALSE(core::export_note(core::real_disk(), note, c.path, core::Paper::a4, &err)) << c.path;
    EXPECT_NE(err.text.find(c.reason), std::string::npos) << err.text;
    EXPECT_NE(err.text.find(c.path), std::string::npos) << err.text;
  }
  // A rename over the target would succeed and turn the FIFO into a regular file, which a check of
  // the error alone would miss.
  struct stat info;
  ASSERT_EQ(stat((dir + "/pipe.md").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
}

TEST_F(NoteExportTest, AFailedWriteLeavesTheOldFileWhole) {
  std::string path = dir + "/n.md";
  std::ofstream(path) << "old export\n";
  // One step fails per round, in the order a write goes through them. The target is replaced by
  // the last one, the rename, so a failure anywhere must leave the old bytes readable.
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::close, DiskStep::rename}) {
    FailingDisk disk;
    disk.fail_at = step;
    core::Error err;
    EXPECT_FALSE(core::export_note(disk, note, path, core::Paper::a4, &err)) << static_cast<int>(step);
    EXPECT_NE(err.text.find("No space left on device"), std::string::npos) << err.text;
    EXPECT_EQ(read(path), "old export\n");
    // The one entry allowed is n.md itself; a temporary file left beside it would make the count
    // 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file is left";
  }
}

// A note large enough to be made in parts, with lists, headings and marks across them.
core::NoteData large_note() {
  core::NoteData note;
  for (int i = 0; i < 12000; ++i) {
    const std::string n = std::to_string(i + 1);
    note.content += i % 5 == 0 ? "\u2022 item " + n + " of the list *not marked*\n" : "line " + n + " of a paragraph, & <more>\n";
    // Every seventh line gets a format on its first six columns, bold and heading in turn: i = 0
    // gives bold 1.0 to 1.6, i = 7 gives heading 8.0 to 8.6.
    if (i % 7 == 0) note.formatting.push_back({i % 2 == 0 ? "bold" : "heading", {{n + ".0", n + ".6"}}});
  }
  note.formatting.push_back({"italic", {{"100.3", "11000.2"}}});
  return note;
}

/// Counts the pieces written to files.
struct PieceCountingDisk : ForwardingDisk {
  std::size_t pieces_written = 0;
  bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
    // Sums over calls, so several pieces in one call and several calls with one piece both count
    // as writing in parts.
    pieces_written += pieces.size();
    return real.write_all(handle, pieces, err);
  }
};

// Made in parts and written as they come, a large note's file holds what it would in one piece; a failing
// disk at any step leaves the old file and no temporary one.
TEST_F(NoteExportTest, ALargeNoteWrittenInPartsIsWrittenWhole) {
  const core::NoteData large = large_note();
  for (const auto& [name, format] : {std::pair{"n.md", core::ExportFormat::markdown}, std::pair{"n.html", core::ExportFormat::html}}) {
    std::string path = dir + "/" + name;
    std::string whole;
    core::Error err;
    // export_bytes builds the export in memory, the reference that the file must equal.
    ASSERT_TRUE(core::export_bytes(large, format, core::Paper::a4, &whole, &err));
    PieceCountingDisk counting;
    ASSERT_TRUE(core::export_note(counting, large, path, core::Paper::a4, &err)) << err.text;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two large files.
    EXPECT_TRUE(read(path) == whole) << name;
    EXPECT_GT(counting.pieces_written, 1u) << name << " is written in parts";
    for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::close, DiskStep::rename}) {
      FailingDisk disk;
      disk.fail_at = step;
      EXPECT_FALSE(core::export_note(disk, large, path, core::Paper::a4, &err)) << static_cast<int>(step);
      EXPECT_NE(err.text.find("No space left on device"), std::string::npos) << err.text;
      EXPECT_TRUE(read(path) == whole) << name << " " << static_cast<int>(step);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file is left";
    }
    // Without this, n.md would still stand beside n.html in the next round and the count of one
    // would fail.
    std::filesystem::remove(path);
  }
}

// A fault in the shape still counts as success, with the entries before it kept; bytes that are no
// JSON object or no UTF-8 fail. `ranges` is compared with the number of format entries.
TEST_F(NoteExportTest, ReadsANoteFileUpToItsFirstFault) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string content;
    std::size_t ranges;
  };
  const Case cases[] = {
      {"whole", R"({"content": "ab\n", "formatting": [{"type": "bold", "ranges": [["1.0", "1.1"]]}]})", true, "ab\n", 1},
      {"bad_shape_keeps_what_came_first",
       R"({"content": "ab\n", "formatting": [{"type": "bold", "ranges": [["1.0", "1.1"]]}, 7]})", true, "ab\n", 1},
      {"not_json", "nope", false, "", 0},
      {"not_an_object", "[1]", false, "", 0},
      {"not_utf8", "{\"content\": \"\xff\"}", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string path = dir + "/" + c.name + ".json";
    std::ofstream(path, std::ios::binary) << c.bytes;
    core::NoteData read_note;
    core::Error err;
    EXPECT_EQ(core::read_note_for_export(core::real_disk(), path, &read_note, &err), c.ok) << c.name << ": " << err.text;
    if (!c.ok) {
      EXPECT_NE(err.text.find(path), std::string::npos) << err.text;
      continue;
    }
    EXPECT_EQ(read_note.content, c.content) << c.name;
    EXPECT_EQ(read_note.formatting.size(), c.ranges) << c.name;
  }
  ASSERT_EQ(mkfifo((dir + "/fifo.json").c_str(), 0600), 0);
  core::NoteData from_fifo;
  core::Error err;
  EXPECT_FALSE(core::read_note_for_export(core::real_disk(), dir + "/fifo.json", &from_fifo, &err));
}

}  // namespace
