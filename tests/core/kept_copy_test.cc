/*
 * Checks how copies of a note are named and written beside it. The naming tests compare fixed
 * strings. The others work in a fresh temporary directory holding one note: they keep copies
 * through `keep`, which pins the stamp to one second so that names collide, and then look at what
 * the directory holds. A real disk serves the tests of names and permissions, and a failing one
 * shows that a copy broken off at a given step leaves just the note behind.
 */
#include "core/kept_copy.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/data_files.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

// Ordinal 1 adds nothing to the name; from 2 on it is appended to the stamp as "-2". In conflict
// and unsaved copies that falls before ".json", while an unreadable copy has its stamp after the
// whole original file name, so the ordinal ends the name.
TEST(KeptCopyNameTest, TheOrdinalGoesBeforeTheExtensionOrAtTheEnd) {
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {core::conflict_copy_name("20261215-101010", 1), "notes-conflict-20261215-101010.json"},
      {core::conflict_copy_name("20261215-101010", 2), "notes-conflict-20261215-101010-2.json"},
      {core::conflict_copy_name("20261215-101010", 12), "notes-conflict-20261215-101010-12.json"},
      {core::unsaved_copy_name("20261215-101010", 1), "notes-unsaved-20261215-101010.json"},
      {core::unsaved_copy_name("20261215-101010", 3), "notes-unsaved-20261215-101010-3.json"},
      {core::unreadable_copy_name("notes.json", "20261215-101010", 1), "notes.json.unreadable-20261215-101010"},
      {core::unreadable_copy_name("notes.json", "20261215-101010", 2), "notes.json.unreadable-20261215-101010-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, c.expected);
}

// The expected text is in local time, so the input is built with mktime, which reads the parts in
// the same zone. That keeps the test independent of the machine's time zone.
TEST(KeptCopyNameTest, TheStampIsTheLocalTime) {
  std::tm parts{};
  // tm counts years from 1900 and months from 0, so 11 is December.
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 15;
  parts.tm_hour = 9;
  parts.tm_min = 5;
  parts.tm_sec = 7;
  // A negative value lets mktime work out whether daylight saving time applies; 0 would claim that
  // it does not.
  parts.tm_isdst = -1;
  EXPECT_EQ(core::local_stamp(static_cast<std::int64_t>(std::mktime(&parts))), "20261215-090507");
}

struct KeepCopyTest : ::testing::Test {
  fs::path dir;
  std::string note;
  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-copy-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer, and `base` holds the real path only after this call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    note = dir / core::NOTE_FILE_NAME;
    // The unnamed stream is closed at the end of the statement, so the note is on disk before a
    // test body starts.
    std::ofstream(note) << "the note";
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Lists whatever is in the directory, temporary files included, so a leftover shows up.
  // Directory order is unspecified, hence the sort.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  /// Keeps `bytes` as a conflict copy stamped with one fixed second.
  bool keep(core::Disk& disk, const std::string& bytes, std::string* path, core::Error* err) {
    auto name_for = [](int ordinal) { return core::conflict_copy_name("20261215-101010", ordinal); };
    return core::keep_copy(disk, dir.string(), name_for, bytes, note, path, err);
  }
};

TEST_F(KeepCopyTest, CopiesInTheSameSecondEachGetANameOfTheirOwn) {
  std::string first, second, third;
  core::Error err;
  ASSERT_TRUE(keep(core::real_disk(), "first version", &first, &err)) << err.text;
  ASSERT_TRUE(keep(core::real_disk(), "second version", &second, &err)) << err.text;
  // A name someone else took is passed over too.
  std::ofstream(dir / "notes-conflict-20261215-101010-3.json") << "not ours";
  // Ordinals 1 and 2 are taken by the earlier copies and 3 by the foreign file, so this copy must
  // land on 4.
  ASSERT_TRUE(keep(core::real_disk(), "third version", &third, &err)) << err.text;

  EXPECT_EQ(first, (dir / "notes-conflict-20261215-101010.json").string());
  EXPECT_EQ(second, (dir / "notes-conflict-20261215-101010-2.json").string());
  EXPECT_EQ(third, (dir / "notes-conflict-20261215-101010-4.json").string());
  EXPECT_EQ(read(first), "first version");
  EXPECT_EQ(read(second), "second version");
  EXPECT_EQ(read(dir / "notes-conflict-20261215-101010-3.json"), "not ours");
  EXPECT_EQ(read(third), "third version");
  EXPECT_EQ(names().size(), 5u);  // the note and four copies; no temporary file is left
}

TEST_F(KeepCopyTest, TheCopyTakesTheNotesPermissionsNotTheDefault) {
  // With this mask a file created the ordinary way would get 0644, which differs from the three
  // modes tried below, so a copy made with default permissions fails the test. None of the three
  // has a bit that the mask clears.
  mode_t saved = ::umask(022);
  for (unsigned mode : {0600u, 0640u, 0604u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(note.c_str(), mode), 0);
    std::string path;
    core::Error err;
    ASSERT_TRUE(keep(core::real_disk(), "version", &path, &err)) << err.text;
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // st_mode also carries the file type; the mask leaves the permission bits and the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  ::umask(saved);
}

TEST_F(KeepCopyTest, AFailureAtAnyStepLeavesNoFileAndNamesTheReason) {
  for (DiskStep step : {DiskStep::create_temp, DiskStep::write_all, DiskStep::sync, DiskStep::close,
                        DiskStep::rename_new}) {
    SCOPED_TRACE(static_cast<int>(step));
    FailingDisk disk;
    disk.fail_at = step;
    std::string path;
    core::Error err;
    EXPECT_FALSE(keep(disk, "version", &path, &err));
    // The message names the copy's final path, not the temporary file, even when the failure comes
    // before the rename. Ordinal 1 is expected in each round because the failed rounds before it
    // left that name free.
    EXPECT_EQ(err.text, "No space left on device: '" + (dir / "notes-conflict-20261215-101010.json").string() + "'");
    EXPECT_EQ(names(), std::vector<std::string>{"notes.json"});
  }
}

}  // namespace
