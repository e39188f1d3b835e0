// store_file: the cheaper stand-ins for a full rewrite (a new time for the same bytes, a new file's
// flush owed until later) and the cases where it must still rewrite in full.
#include "core/atomic_write.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

/// Records the calls that decide what a store costs, in order; fails the chosen step like FailingDisk.
struct CallLog : FailingDisk {
  // Each override adds its name before the base class runs, so a step made to fail is still
  // listed. Creating and writing the temporary file are not recorded: a failure there shows only
  // in what the list lacks.
  std::vector<std::string> calls;
  bool sync(const core::FileHandle& handle, core::Error* err) override {
    calls.push_back("sync");
    return FailingDisk::sync(handle, err);
  }
  bool close(core::FileHandle* handle, core::Error* err) override {
    calls.push_back("close");
    return FailingDisk::close(handle, err);
  }
  bool rename(const std::string& from, const std::string& to, core::Error* err) override {
    calls.push_back("rename");
    return FailingDisk::rename(from, to, err);
  }
  bool sync_dir(const std::string& dir, core::Error* err) override {
    calls.push_back("sync_dir");
    return FailingDisk::sync_dir(dir, err);
  }
  bool touch(const std::string& path, core::Error* err) override {
    calls.push_back("touch");
    return FailingDisk::touch(path, err);
  }
};

// Each test works in a directory of its own, so names() shows a temporary file left behind as well
// as the settings file.
struct StoreFileTest : ::testing::Test {
  fs::path dir;
  std::string path;
  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-store-XXXXXX";
    // mkdtemp replaces the X's in the string's own buffer, so `base` holds the real name only
    // after this call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    path = dir / core::SETTINGS_FILE_NAME;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string read() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  /// Writes `bytes` as an old file, dated an hour back so a new time shows.
  void write_old(const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement and so before the time is set
    // back. A stream still open could write later and bring the time forward again.
    std::ofstream(path, std::ios::binary) << bytes;
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
  }
  // Tells the two ways of storing apart: a new time keeps the file's inode, while a rename puts
  // another file under the same name.
  ino_t inode() {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  }
};

TEST_F(StoreFileTest, TheSameBytesOnlyGetANewTime) {
  write_old("{\"theme\": \"dark\"}");
  const ino_t before = inode();
  const auto old_time = fs::last_write_time(path);
  CallLog disk;
  std::unique_ptr<core::OwedFlush> owed;
  core::Error err;
  ASSERT_TRUE(core::store_file(disk, path, "{\"theme\": \"dark\"}", std::string("{\"theme\": \"dark\"}"), &err, true,
                               &owed))
      << err.text;
  EXPECT_EQ(disk.calls, std::vector<std::string>{"touch"});
  EXPECT_EQ(owed, nullptr);
  EXPECT_EQ(inode(), before);
  EXPECT_GT(fs::last_write_time(path), old_time);
  EXPECT_EQ(read(), "{\"theme\": \"dark\"}");
}

TEST_F(StoreFileTest, WhatANewTimeCannotStandInForIsRewrittenInFull) {
  // The bytes are flushed before the rename, so that after a crash the name does not stand for
  // unflushed contents; the directory is flushed last, as it holds the rename.
  const std::vector<std::string> full_rewrite = {"sync", "close", "rename", "sync_dir"};
  struct Case {
    const char* name;
    std::optional<std::string> current;  // what the caller read
    DiskStep fail_at;
    bool ok;
    std::vector<std::string> calls;
  } cases[] = {
      {"other bytes were read", std::string("{\"theme\": \"green\"}"), DiskStep::none, true, full_rewrite},
      {"nothing could be read", std::nullopt, DiskStep::none, true, full_rewrite},
      {"the time cannot be set", std::string("{\"theme\": \"dark\"}"), DiskStep::touch, true,
       {"touch", "sync", "close", "rename", "sync_dir"}},
      // The rewrite a new time would stand for could not be done: it is tried, and its failure reported.
      {"the directory takes no new file", std::string("{\"theme\": \"dark\"}"), DiskStep::create_temp, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The disk holds "green" in each case, whatever `current` claims. Where touch fails, `current`
    // equals the new bytes, so the new time is tried first; only the rewrite after it can make
    // read() return "dark".
    write_old("{\"theme\": \"green\"}");
    const ino_t before = inode();
    CallLog disk;
    disk.fail_at = c.fail_at;
    std::unique_ptr<core::OwedFlush> owed;
    core::Error err;
    EXPECT_EQ(core::store_file(disk, path, "{\"theme\": \"dark\"}", c.current, &err, true, &owed), c.ok) << err.text;
    EXPECT_EQ(disk.calls, c.calls);
    // A file already stands at `path`, so a store that succeeds has flushed before it returns,
    // even when nothing could be read and a place for an owed flush was given.
    EXPECT_EQ(owed, nullptr);
    EXPECT_EQ(read(), c.ok ? "{\"theme\": \"dark\"}" : "{\"theme\": \"green\"}");
    if (c.ok) {
      // Both files exist until the rename, so the new one cannot have been given the old one's
      // inode number.
      EXPECT_NE(inode(), before);
    } else {
      EXPECT_EQ(err.text, disk.error.text + ": '" + path + "'");
    }
    EXPECT_EQ(names(), std::vector<std::string>{core::SETTINGS_FILE_NAME});
  }
}

TEST_F(StoreFileTest, ANewFileIsInPlaceAtOnceAndFlushedWhenAsked) {
  // Declared before `owed` and so destroyed after it: the owed flush still calls this disk after
  // store_file has returned.
  CallLog disk;
  std::unique_ptr<core::OwedFlush> owed;
  core::Error err;
  ASSERT_TRUE(core::store_file(disk, path, "{\"theme\": \"Pennywren\"}", std::nullopt, &err, true, &owed)) << err.text;
  // In place, nothing flushed, the handle still open for the flush.
  EXPECT_EQ(disk.calls, std::vector<std::string>{"rename"});
  EXPECT_EQ(read(), "{\"theme\": \"Pennywren\"}");
  EXPECT_EQ(names(), std::vector<std::string>{core::SETTINGS_FILE_NAME});
  ASSERT_NE(owed, nullptr);
  ASSERT_TRUE(owed->flush(&err)) << err.text;
  EXPECT_EQ(disk.calls, (std::vector<std::string>{"rename", "sync", "close", "sync_dir"}));
  // Once only.
  ASSERT_TRUE(owed->flush(&err));
  owed.reset();
  EXPECT_EQ(disk.calls.size(), 4u);
}

TEST_F(StoreFileTest, AnOwedFlushReportsItsFailureAndDroppingItClosesTheFile) {
  struct Case {
    const char* name;
    DiskStep fail_at;
  } cases[] = {{"the flush fails", DiskStep::sync}, {"the close fails", DiskStep::close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An existing file would be rewritten in full and owe no flush, so each round starts without
    // one.
    fs::remove(path);
    CallLog disk;
    std::unique_ptr<core::OwedFlush> owed;
    core::Error err;
    ASSERT_TRUE(core::store_file(disk, path, "{}", std::nullopt, &err, true, &owed)) << err.text;
    // Set only after the store has succeeded, so that the step fails inside flush().
    disk.fail_at = c.fail_at;
    EXPECT_FALSE(owed->flush(&err));
    EXPECT_EQ(err.text, disk.error.text + ": '" + path + "'");
    // The file is closed even when its flush failed, and the directory is not flushed after either
    // failure.
    EXPECT_EQ(disk.calls, (std::vector<std::string>{"rename", "sync", "close"}));
  }
  fs::remove(path);
  CallLog disk;
  std::unique_ptr<core::OwedFlush> owed;
  core::Error err;
  ASSERT_TRUE(core::store_file(disk, path, "{}", std::nullopt, &err, true, &owed)) << err.text;
  // Dropped without flush(): the handle is closed and nothing is flushed, but the file stays in
  // place.
  owed.reset();
  EXPECT_EQ(disk.calls, (std::vector<std::string>{"rename", "close"}));
  EXPECT_EQ(read(), "{}");
}

TEST_F(StoreFileTest, ANewFileThatCannotBeWrittenLeavesNothingAndOwesNothing) {
  struct Case {
    DiskStep fail_at;
    std::vector<std::string> calls;  // the temporary file's handle is closed, not left for a flush
  } cases[] = {{DiskStep::create_temp, {}}, {DiskStep::write_all, {"close"}}, {DiskStep::rename, {"rename", "close"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fail_at));
    CallLog disk;
    disk.fail_at = c.fail_at;
    std::unique_ptr<core::OwedFlush> owed;
    core::Error err;
    EXPECT_FALSE(core::store_file(disk, path, "{}", std::nullopt, &err, true, &owed));
    EXPECT_EQ(err.text, disk.error.text + ": '" + path + "'");
    EXPECT_EQ(owed, nullptr);
    // The rename is logged before it fails, and the close follows it because the handle was being
    // kept open for the owed flush.
    EXPECT_EQ(disk.calls, c.calls);
    EXPECT_TRUE(names().empty());
  }
}

}  // namespace
