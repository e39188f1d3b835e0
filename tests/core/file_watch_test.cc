/*
 * Checks on a real temporary directory that a file watch reports changes to one note file, and
 * that file identities tell one state of a file from another. The watch tests follow one cycle:
 * change something on disk, poll the watch's descriptor until it is readable, then drain it and
 * look at the touched flag. Steps within a test build on the files left by earlier steps, so their
 * order matters. The identity tests need no watch: they describe the file before and after a
 * change and compare the two results.
 */
#include "core/file_watch.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

// Bounds the wait for an event only so a broken build fails instead of hanging.
constexpr int EVENT_WAIT_MS = 10000;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct FileWatchTest : ::testing::Test {
  fs::path dir;
  fs::path note;
  std::unique_ptr<core::FileWatch> watch;

  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-watch-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    note = dir / core::NOTE_FILE_NAME;
    std::string err;
    // The directory has to exist by now, but the note does not: the watch starts on a name that no
    // file has yet.
    watch = core::FileWatch::start(note, &err);
    ASSERT_NE(watch, nullptr) << err;
  }
  void TearDown() override {
    // The overload taking an error code does not throw, so trouble while cleaning up cannot hide a
    // test's result.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // poll gives 1 when the descriptor is readable, 0 on timeout and -1 on error, so the last two
  // both come out as false. Nothing is consumed here; drain does that.
  bool wait_for_event() {
    pollfd ready{watch->fd(), POLLIN, 0};
    return ::poll(&ready, 1, EVENT_WAIT_MS) == 1;
  }
};

TEST_F(FileWatchTest, ChangesToTheNoteFileAreSeenAndOtherFilesAreNot) {
  // The name begins with the note's own name, so a match on the prefix alone would report it.
  fs::path temp = dir / "notes.json.tmp-Ab12Cd";
  struct Step {
    const char* label;
    std::function<void()> act;
    bool touched;
  } steps[] = {
      {"created", [&] { write_text(note, "one"); }, true},
      {"written in place", [&] { write_text(note, "two"); }, true},
      {"our temporary file written", [&] { write_text(temp, "three"); }, false},
      {"the temporary file renamed over it", [&] { fs::rename(temp, note); }, true},
      {"its permissions changed", [&] { fs::permissions(note, fs::perms::owner_read); }, true},
      {"another file in the directory written", [&] { write_text(dir / core::SETTINGS_FILE_NAME, "{}"); }, false},
      {"a file whose name starts the same", [&] { write_text(dir / "notes.json.bak", "x"); }, false},
      {"a file whose name ends the same", [&] { write_text(dir / "old-notes.json", "x"); }, false},
      {"renamed away", [&] { fs::rename(note, dir / "notes.old"); }, true},
      {"re-created", [&] { write_text(note, "four"); }, true},
      {"deleted", [&] { fs::remove(note); }, true},
  };
  // The order is needed: the rename uses up the temporary file written one step earlier, and the
  // read-only note has to be moved away before "re-created" can write a new one.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    // An event is expected even for files that must not count, because the whole directory is
    // watched. A false flag therefore comes from drain's filtering and not from silence.
    ASSERT_TRUE(wait_for_event());
    // Starts as the opposite of the expected value, so a drain that forgets to set it fails the
    // step.
    bool touched = !step.touched;
    std::string err;
    // One drain has to take all the events of a step, since a leftover would be counted toward the
    // next one.
    EXPECT_TRUE(watch->drain(&touched, &err)) << err;
    EXPECT_EQ(touched, step.touched);
  }
}

TEST_F(FileWatchTest, ANoteThatIsALinkIsWatchedInItsTargetsDirectoryToo) {
  fs::path elsewhere = dir / "synced";
  fs::create_directory(elsewhere);
  fs::path target = elsewhere / "real-notes.json";
  write_text(target, "one");
  fs::create_symlink(target, note);
  std::string err;
  // The fixture's watch began before the link existed. This one starts with the link in place, so
  // it can find the target's directory.
  watch = core::FileWatch::start(note, &err);
  ASSERT_NE(watch, nullptr) << err;
  fs::path temp = elsewhere / "incoming.tmp";
  // The third step writes a file with the note's name beside the target. It must not count, so a
  // name has to be matched together with the directory it is in.
  struct Step {
    const char* label;
    std::function<void()> act;
    bool touched;
  } steps[] = {
      {"the target replaced by another program", [&] { write_text(temp, "two"); fs::rename(temp, target); }, true},
      {"the target written in place", [&] { write_text(target, "three"); }, true},
      {"another file beside the target", [&] { write_text(elsewhere / core::NOTE_FILE_NAME, "x"); }, false},
      {"the link itself replaced", [&] { fs::remove(note); fs::create_symlink(target, note); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    ASSERT_TRUE(wait_for_event());
    bool touched = !step.touched;
    EXPECT_TRUE(watch->drain(&touched, &err)) << err;
    EXPECT_EQ(touched, step.touched);
  }
}

TEST_F(FileWatchTest, DrainingWithNothingPendingReturnsAtOnce) {
  // The second round begins with an empty drain again, which shows that the first round's last
  // drain left nothing behind.
  for (int round = 0; round < 2; ++round) {
    // Preset to true, so the false expected below has to be written by drain even when no event is
    // waiting.
    bool touched = true;
    std::string err;
    EXPECT_TRUE(watch->drain(&touched, &err)) << err;
    EXPECT_FALSE(touched);
    write_text(note, "x");
    ASSERT_TRUE(wait_for_event());
    EXPECT_TRUE(watch->drain(&touched, &err)) << err;
    EXPECT_TRUE(touched);
  }
}

TEST_F(FileWatchTest, TheWatchEndsWhenItsDirectoryGoes) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> remove;
  } cases[] = {
      {"removed", [](const fs::path& d) { fs::remove_all(d); }},
      {"renamed", [](const fs::path& d) { fs::rename(d, d.string() + "-moved"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A directory of its own inside the fixture's, so that it can vanish while the outer one
    // stays. The renamed one ends up beside it and goes with TearDown.
    fs::path watched = dir / c.label;
    fs::create_directory(watched);
    std::string err;
    auto inner = core::FileWatch::start(watched / core::NOTE_FILE_NAME, &err);
    ASSERT_NE(inner, nullptr) << err;
    c.remove(watched);
    pollfd ready{inner->fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, EVENT_WAIT_MS), 1);
    bool touched = false;
    // The loss of the directory is reported twice, as a failed drain and as a touched note, so a
    // caller that looks only at the flag still notices it.
    EXPECT_FALSE(inner->drain(&touched, &err));
    EXPECT_TRUE(touched);
    EXPECT_EQ(err, "The watched directory was moved or removed: '" + watched.string() + "'");
  }
}

TEST_F(FileWatchTest, AWatchCannotStartWithoutItsDirectory) {
  write_text(dir / "a-file", "");
  struct Case {
    const char* label;
    fs::path file;
    std::string reason;
  } cases[] = {
      {"missing", dir / "gone" / core::NOTE_FILE_NAME, "No such file or directory: '" + (dir / "gone").string() + "'"},
      {"a file", dir / "a-file" / core::NOTE_FILE_NAME, "Not a directory: '" + (dir / "a-file").string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string err;
    // The reason names the directory and not the note, since it is the directory that has to
    // exist.
    EXPECT_EQ(core::FileWatch::start(c.file, &err), nullptr);
    EXPECT_EQ(err, c.reason);
  }
}

TEST(FileIdentityTest, TheIdentityChangesWithTheFileAndOnlyThen) {
  std::string base = fs::temp_directory_path() / "pennywren-identity-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  fs::path dir = base;
  fs::path note = dir / core::NOTE_FILE_NAME;
  core::Disk& disk = core::real_disk();

  core::FileIdentity missing = core::identify(disk, note);
  EXPECT_FALSE(missing.exists);
  // Two looks at a missing file must agree, or its absence would pass for a change at every
  // comparison.
  EXPECT_TRUE(core::same_identity(missing, core::identify(disk, note)));

  write_text(note, "saved");
  core::FileIdentity saved = core::identify(disk, note);
  EXPECT_TRUE(saved.exists);
  EXPECT_EQ(saved.size, 5);
  EXPECT_FALSE(core::same_identity(missing, saved));
  EXPECT_FALSE(core::same_identity(saved, missing));
  EXPECT_TRUE(core::same_identity(saved, core::identify(disk, note)));

  // Another program replaces it with the same bytes: only the inode tells.
  write_text(dir / "replacement", "saved");
  // Both files exist until the rename, so they cannot share an inode number.
  fs::rename(dir / "replacement", note);
  core::FileIdentity replaced = core::identify(disk, note);
  EXPECT_EQ(replaced.size, saved.size);
  EXPECT_FALSE(core::same_identity(saved, replaced));

  std::ofstream(note, std::ios::app) << " and more";
  core::FileIdentity grown = core::identify(disk, note);
  EXPECT_EQ(grown.inode, replaced.inode);
  EXPECT_FALSE(core::same_identity(replaced, grown));
  EXPECT_TRUE(core::same_identity(grown, core::identify(disk, note)));

  fs::remove_all(dir);
}

TEST(FileIdentityTest, EachFieldTellsIdentitiesApart) {
  // The five numbers differ from one another, and every case below alters one field of a fresh
  // copy, so a field left out of the comparison shows up under its own label.
  core::FileIdentity base{true, 1, 2, 3, 4, 5};
  struct Case {
    const char* label;
    std::function<void(core::FileIdentity&)> change;
  } cases[] = {
      {"device", [](core::FileIdentity& i) { i.device++; }},
      {"inode", [](core::FileIdentity& i) { i.inode++; }},
      {"size", [](core::FileIdentity& i) { i.size++; }},
      {"modification time", [](core::FileIdentity& i) { i.modified_ns++; }},
      {"change time", [](core::FileIdentity& i) { i.changed_ns++; }},
      {"existence", [](core::FileIdentity& i) { i.exists = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    core::FileIdentity changed = base;
    c.change(changed);
    EXPECT_FALSE(core::same_identity(base, changed));
  }
  // What is recorded about a missing file does not matter.
  EXPECT_TRUE(core::same_identity(core::FileIdentity{false, 1, 2, 3, 4, 5}, core::FileIdentity{}));
}

TEST(FileIdentityTest, ARewriteInPlaceThatPutsTheTimeBackIsStillSeen) {
  std::string base = fs::temp_directory_path() / "pennywren-identity-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  fs::path dir = base;
  fs::path note = dir / core::NOTE_FILE_NAME;
  core::Disk& disk = core::real_disk();
  write_text(note, "saved");
  core::FileIdentity saved = core::identify(disk, note);
  // The file system stamps times from a clock that ticks every few milliseconds: wait for the tick
  // after the save, or the rewrite would get the very same times.
  timespec now{};
  // The loop goes on while the clock equals the recorded change time, because an equal value means
  // that the tick has not moved yet.
  do {
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME_COARSE, &now), 0);
  } while (static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec <= saved.changed_ns);

  // Same size, same inode, and the modification time put back as it was.
  write_text(note, "SAVED");
  // UTIME_OMIT leaves the access time alone. The nanoseconds are split in two: 1,500,000,007
  // becomes 1 second and 500,000,007 nanoseconds.
  timespec times[2] = {{0, UTIME_OMIT}, {saved.modified_ns / 1000000000, saved.modified_ns % 1000000000}};
  ASSERT_EQ(utimensat(AT_FDCWD, note.c_str(), times, 0), 0);
  core::FileIdentity rewritten = core::identify(disk, note);
  EXPECT_EQ(rewritten.inode, saved.inode);
  EXPECT_EQ(rewritten.size, saved.size);
  EXPECT_EQ(rewritten.modified_ns, saved.modified_ns);
  // Only the change time is left to tell the two apart. utimensat cannot set it to a chosen value,
  // and calling it moves that time forward.
  EXPECT_FALSE(core::same_identity(saved, rewritten));
  fs::remove_all(dir);
}

TEST(FileIdentityTest, AFileThatCannotBeDescribedCountsAsMissing) {
  FailingDisk disk;
  disk.fail_at = DiskStep::stat;
  // The directory does exist, so the answer "missing" comes from the failed stat alone.
  core::FileIdentity identity = core::identify(disk, fs::temp_directory_path());
  EXPECT_FALSE(identity.exists);
}

}  // namespace
