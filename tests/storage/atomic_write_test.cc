/*
 * Checks that a file is replaced whole or not at all, and that temporary files do not pile up.
 * Each test works in its own directory, writes through the real disk or one told to fail at a
 * chosen step, then looks at the target's bytes and at the full list of names left behind. That
 * list is what reveals a forgotten temporary file. The last tests cover which names count as
 * temporary, the removal of stale ones, and file permissions.
 */
#include "storage/atomic_write.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "storage/failing_disk.h"

namespace {

namespace fs = std::filesystem;

struct AtomicWriteTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Directory iteration has no fixed order, so the names are sorted to compare with a literal
  // list. Subdirectories are listed too.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(AtomicWriteTest, ReplacesTheFileWhole) {
  std::string path = dir / "notes.json";
  std::string err;
  ASSERT_TRUE(storage::write_file_atomic(storage::real_disk(), path, "first, and longer", &err)) << err;
  // The second text is shorter on purpose: written over the first without truncation, it would
  // read back as "second and longer".
  ASSERT_TRUE(storage::write_file_atomic(storage::real_disk(), path, "second", &err)) << err;
  EXPECT_EQ(read(path), "second");
  EXPECT_EQ(names(), std::vector<std::string>{"notes.json"});
}

TEST_F(AtomicWriteTest, AFailureAtAnyStepKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::close, DiskStep::rename}) {
    SCOPED_TRACE(static_cast<int>(step));
    std::string path = dir / "notes.json";
    std::string err;
    // Each round puts the old content back through the real disk, so every failing step starts
    // from the same file.
    ASSERT_TRUE(storage::write_file_atomic(storage::real_disk(), path, "previous", &err));
    FailingDisk disk;
    disk.fail_at = step;
    EXPECT_FALSE(storage::write_file_atomic(disk, path, "new content", &err));
    // The message names the target the caller asked for, not the temporary file.
    EXPECT_EQ(err, "No space left on device: '" + path + "'");
    EXPECT_EQ(read(path), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"notes.json"});
  }
}

TEST_F(AtomicWriteTest, AMissingDirectoryIsReportedWithThePath) {
  // "gone" is never created: the writer reports a missing parent directory and does not make it.
  std::string path = dir / "gone" / "notes.json";
  std::string err;
  EXPECT_FALSE(storage::write_file_atomic(storage::real_disk(), path, "x", &err));
  EXPECT_EQ(err, "No such file or directory: '" + path + "'");
}

TEST_F(AtomicWriteTest, TemporaryFileNamesAreRecognisedExactly) {
  struct Case {
    const char* name;
    bool temp;
  } cases[] = {
      {"notes.json.tmp-Ab12Cd", true},   {"settings.json.tmp-000000", true},
      {"notes.json", false},             {"notes.json.tmp-Ab12C", false},
      {"notes.json.tmp-Ab12Cde", false}, {"notes.json.tmp-Ab 2Cd", false},
      {"other.json.tmp-Ab12Cd", false},  {"notes.json.unreadable-20261215-101010", false},
      {"xnotes.json.tmp-Ab12Cd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(storage::is_temp_file_name(c.name), c.temp) << c.name;
}

TEST_F(AtomicWriteTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
  for (const char* name : {"notes.json.tmp-Ab12Cd", "settings.json.tmp-xY9zzz", "notes.json", "mine.json.tmp-Ab12Cd"})
    std::ofstream(dir / name) << "x";
  // The name fits the temporary pattern, with six characters after the dash, but it belongs to a
  // directory and so must stay.
  fs::create_directory(dir / "notes.json.tmp-DIR123");
  storage::remove_stale_temp_files(storage::real_disk(), dir.string());
  EXPECT_EQ(names(), (std::vector<std::string>{"mine.json.tmp-Ab12Cd", "notes.json", "notes.json.tmp-DIR123"}));
}

}  // namespace

namespace {

TEST_F(AtomicWriteTest, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheDefault) {
  std::string path = dir / "notes.json";
  std::string err;
  // A fixed umask makes the default predictable: 0666 without the bits of 022 is 0644. The mask
  // belongs to the whole process, so the old one is kept to be put back.
  mode_t mask = umask(022);
  ASSERT_TRUE(storage::write_file_atomic(storage::real_disk(), path, "new", &err)) << err;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  // 0640 differs from the 0644 a new file gets, so finding it after the next write shows that the
  // mode came from the replaced file.
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(storage::write_file_atomic(storage::real_disk(), path, "again", &err)) << err;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  umask(mask);
}

}  // namespace
