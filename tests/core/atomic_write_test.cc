/*
 * Exercises atomic file replacement against a real temporary directory: new content goes to a
 * temporary file beside the target and is renamed over it, so a reader finds either the old file
 * or the new one. The tests pass in a disk object, which is the real one, one that fails at a
 * chosen step, or one that records calls and forwards them. After each write they compare the
 * file's content and the directory's sorted listing, so a leftover temporary file shows up as an
 * extra name. Content is given whole or through a callback that hands over batches of pieces until
 * it marks the last one. Further cases cover links, permissions, ownership, cleanup of stale
 * temporary files and the sizes of the writes.
 */
#include "core/atomic_write.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string_view>
#include <sstream>
#include <stdexcept>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/data_files.h"
#include "core/failing_disk.h"
#include "core/forwarding_disk.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty directory, so an exact listing of names is a valid check and tests
// running at the same time cannot disturb one another.
struct AtomicWriteTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // A std::string rather than a path, because mkdtemp overwrites the six X characters in place
    // and needs a writable buffer. Afterwards base holds the name of the directory that was
    // created.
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
  std::vector<std::string> names() { return names_in(dir); }
  // Lists one level only, with subdirectories and links included by name. directory_iterator gives
  // entries in no specified order, so they are sorted to let tests compare against a fixed list.
  static std::vector<std::string> names_in(const fs::path& in) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(in)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The pieces of a file as a maker hands them over: a batch of two, then one, then the last.
struct Batches {
  std::vector<std::vector<std::string>> batches = {{"first ", "second "}, {"third "}, {"last"}};
  std::size_t given = 0;
  // given never gets past 4, the number of batches, so SIZE_MAX means no batch fails.
  std::size_t throw_at = SIZE_MAX;  // the batch whose making fails
  // Each call hands over one batch and advances given; the fourth call sets last. There must be no
  // call after that, since batches[given] would be out of range. The throw comes before pieces or
  // given is touched.
  void operator()(std::vector<const std::string*>* pieces, bool* last) {
    if (given == throw_at) throw std::runtime_error("cannot make it");
    pieces->clear();
    // The pieces are pointers to strings owned by this object, not copies, so it has to outlive
    // their use by the writer.
    for (const std::string& piece : batches[given]) pieces->push_back(&piece);
    *last = ++given == batches.size();
  }
};

TEST_F(AtomicWriteTest, ReplacesTheFileWhole) {
  std::string path = dir / "notes.json";
  core::Error err;
  // The first content is 17 characters and the second 6, so writing over the old bytes without
  // replacing the file would leave a visible tail.
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "first, and longer", &err)) << err.text;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "second", &err)) << err.text;
  EXPECT_EQ(read(path), "second");
  EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
}

// Written whole or in pieces.
TEST_F(AtomicWriteTest, AFailureAtAnyStepKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  // Runs 2 ways of writing times 7 steps, 14 rounds. The flush of the directory is not among the
  // steps: it follows the rename, when the new content already stands at the path and the old
  // could not be expected.
  for (bool in_pieces : {false, true})
  for (DiskStep step : {DiskStep::resolve_link, DiskStep::stat, DiskStep::create_temp, DiskStep::write_all,
                        DiskStep::sync, DiskStep::close, DiskStep::rename}) {
    SCOPED_TRACE(std::string(in_pieces ? "in pieces, " : "whole, ") + std::to_string(static_cast<int>(step)));
    std::string path = dir / "notes.json";
    core::Error err;
    // Written through the real disk in every round, so the failing disk meets an existing file and
    // the check for "previous" does not depend on the round before.
    ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous", &err));
    FailingDisk disk;
    disk.fail_at = step;
    // Made anew for each round because given advances as batches are taken. std::ref passes this
    // very object on instead of a copy.
    Batches batches;
    EXPECT_FALSE(in_pieces ? core::write_pieces_atomic(disk, path, std::ref(batches), &err)
                           : core::write_file_atomic(disk, path, "new content", &err));
    // The message carries the path the caller gave, even when the step that failed was working on
    // the temporary file.
    EXPECT_EQ(err.text, "No space left on device: '" + path + "'");
    EXPECT_EQ(read(path), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
  }
}

TEST_F(AtomicWriteTest, ALookBeforeTheRenameCanCancelTheWriteAndLeavesNoTemporaryFile) {
  std::string path = dir / "notes.json";
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous", &err));
  core::WriteOptions options;
  std::vector<std::string> seen;
  // Returning false stops the write before the rename, and the text put in reason becomes the
  // caller's error.
  options.before_replace = [&](core::Error* reason) {
    seen = names();  // the new file is written and closed, beside the old one
    *reason = core::Error{core::NO_CODE, "kept nothing"};
    return false;
  };
  EXPECT_FALSE(core::write_file_atomic(core::real_disk(), path, "new content", options, &err));
  EXPECT_EQ(err.text, "kept nothing");
  // The two names are the old file and the finished temporary one, which shows the callback runs
  // after the writing and before the replacement.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(read(path), "previous");
  EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
}

TEST_F(AtomicWriteTest, TheWrittenIdentityIsTheNewFilesOrMissingWhenItsHandleCannotTell) {
  std::string path = dir / "notes.json";
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous", &err));
  // The first round fails nothing; the second fails the look at the open handle. The write must
  // succeed in both, as only the reported identity is affected.
  for (DiskStep step : {DiskStep::none, DiskStep::stat_handle}) {
    SCOPED_TRACE(static_cast<int>(step));
    FailingDisk disk;
    disk.fail_at = step;
    core::FileIdentity written;
    core::WriteOptions options;
    options.written = &written;
    ASSERT_TRUE(core::write_file_atomic(disk, path, "new content", options, &err)) << err.text;
    EXPECT_EQ(read(path), "new content");
    // Missing never matches the file there, so the next look keeps it rather than trusting it.
    if (step == DiskStep::none)
      EXPECT_TRUE(core::same_identity(written, core::identify(core::real_disk(), path)));
    else
      EXPECT_FALSE(written.exists);
  }
}

TEST_F(AtomicWriteTest, AMissingDirectoryIsReportedWithThePath) {
  std::string path = dir / "gone" / "notes.json";
  core::Error err;
  // The directory "gone" is not created by the write. The error names the full path of the file,
  // not the directory that is absent.
  EXPECT_FALSE(core::write_file_atomic(core::real_disk(), path, "x", &err));
  EXPECT_EQ(err.text, "No such file or directory: '" + path + "'");
}

TEST_F(AtomicWriteTest, TemporaryFileNamesAreRecognisedExactly) {
  // A match needs a known base name, then ".tmp-", then exactly six ASCII letters or digits.
  // "Ab12C" has five, "Ab12Cde" seven, and "Ab 2Cd" has six characters but one is a space, so all
  // three are refused.
  struct Case {
    const char* name;
    bool temp;
  } cases[] = {
      {"notes.json.tmp-Ab12Cd", true},   {"settings.json.tmp-000000", true},
      {"notes.json", false},             {"notes.json.tmp-Ab12C", false},
      {"notes.json.tmp-Ab12Cde", false}, {"notes.json.tmp-Ab 2Cd", false},
      {"other.json.tmp-Ab12Cd", false},  {"notes.json.unreadable-20261215-101010", false},
      {"xnotes.json.tmp-Ab12Cd", false},
      // A snapshot's own name, then the mark and the system's six characters.
      {"notes-20261215-091200.json.tmp-Ab12Cd", true},
      {"notes-20261215-091200-2.json.tmp-Ab12Cd", true},
      {"notes-20261215-091200.json.tmp-Ab12C", false},
      {"notes-20261215-091200.json.tmp-Ab_2Cd", false},
      {"notes-20261315-091200.json.tmp-Ab12Cd", false},  // no month 13: not a name this program gives
      {"notes-conflict-20261215-091200.json.tmp-Ab12Cd", false},
      {"mynotes-20261215-091200.json.tmp-Ab12Cd", false},
      {"notes-20261215-091200.json", false},
      {".tmp-Ab12Cd", false},
      {"notes.json.tmp-Ab12Cd.json", false},
  };
  for (const Case& c : cases) EXPECT_EQ(core::is_temp_file_name(c.name), c.temp) << c.name;
}

TEST_F(AtomicWriteTest, StaleTemporaryFilesAreRemovedAndNothingElse) {
  for (const char* name : {"notes.json.tmp-Ab12Cd", "settings.json.tmp-xY9zzz", "notes.json", "mine.json.tmp-Ab12Cd",
                           "notes-20261215-091200.json.tmp-Qr56St", "notes-20261215-091200.json"})
    std::ofstream(dir / name) << "x";
  // The name fits the pattern, with "DIR123" as its six characters, but it is a directory, and
  // cleanup must leave it in place.
  fs::create_directory(dir / "notes.json.tmp-DIR123");
  core::remove_stale_temp_files(core::real_disk(), dir.string());
  // Three files go: the temporary ones for the notes, the settings and the snapshot. The expected
  // list is in byte order, where '-' sorts before '.', so the snapshot precedes notes.json.
  EXPECT_EQ(names(), (std::vector<std::string>{"mine.json.tmp-Ab12Cd", "notes-20261215-091200.json", "notes.json",
                                               "notes.json.tmp-DIR123"}));
}

}  // namespace

namespace {

TEST_F(AtomicWriteTest, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheDefault) {
  std::string path = dir / "notes.json";
  core::Error err;
  // With mask 022 a new file's 0666 becomes 0644, whatever mask the test was started under. The
  // old mask is kept because it belongs to the whole process and is put back at the end.
  mode_t mask = umask(022);
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "new", &err)) << err.text;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  // 0640 differs from the 0644 a new file would get, so the second check can tell copied
  // permissions from default ones.
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "again", &err)) << err.text;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
  umask(mask);
}

}  // namespace

namespace {

TEST_F(AtomicWriteTest, AFailureToKeepTheOwnerIsIgnored) {
  std::string path = dir / "notes.json";
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous", &err)) << err.text;
  FailingDisk disk;
  // Giving a file to another owner usually needs privileges, so this step may fail in ordinary
  // use; the write has to finish all the same.
  disk.fail_at = DiskStep::set_owner_like;
  ASSERT_TRUE(core::write_file_atomic(disk, path, "new content", &err)) << err.text;
  EXPECT_EQ(read(path), "new content");
  EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
}

/// A place for links: the data directory and another one beside it.
struct LinkedWriteTest : AtomicWriteTest {
  fs::path data, elsewhere;
  std::string path;  // data/notes.json
  void SetUp() override {
    // The base set-up has to run first, since both directories are made under dir.
    AtomicWriteTest::SetUp();
    data = dir / "data";
    elsewhere = dir / "elsewhere";
    fs::create_directory(data);
    fs::create_directory(elsewhere);
    path = data / core::NOTE_FILE_NAME;
  }
};

TEST_F(LinkedWriteTest, ALinkStaysALinkAndItsFinalTargetIsReplaced) {
  struct Case {
    const char* name;
    // A text starting with "ABS" stands for an absolute path, as the temporary directory's name is
    // known only at run time. Other texts are relative to the directory that holds the link.
    std::vector<std::pair<std::string, std::string>> links;  // link (under dir) -> its text
    std::string target;                                      // under dir, where the content lands
    bool target_exists;
  } cases[] = {
      {"relative, same directory", {{"data/notes.json", "real.json"}}, "data/real.json", true},
      {"relative, another directory", {{"data/notes.json", "../elsewhere/real.json"}}, "elsewhere/real.json", true},
      {"absolute", {{"data/notes.json", "ABS/elsewhere/real.json"}}, "elsewhere/real.json", true},
      {"a chain", {{"data/notes.json", "middle.json"}, {"data/middle.json", "../elsewhere/real.json"}},
       "elsewhere/real.json", true},
      {"dangling", {{"data/notes.json", "../elsewhere/new.json"}}, "elsewhere/new.json", false},
      {"a dangling chain", {{"data/notes.json", "middle.json"}, {"data/middle.json", "ABS/elsewhere/new.json"}},
       "elsewhere/new.json", false},
      // The kernel reads "../" after the linked directory, not lexically.
      {"dangling through a linked directory",
       {{"data/notes.json", "../hop/../new.json"}, {"hop", "elsewhere/inner"}},
       "elsewhere/new.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& sub : {data, elsewhere}) {
      fs::remove_all(sub);
      fs::create_directories(sub);
    }
    // The hop link lies directly in dir, so emptying data and elsewhere does not remove it. remove
    // takes away the link, not what it points to, and does nothing when there is none.
    fs::remove(dir / "hop");
    fs::create_directory(elsewhere / "inner");
    if (c.target_exists) std::ofstream(dir / c.target) << "previous";
    // In the case with hop, the walk from data goes to dir/hop, which leads to elsewhere/inner;
    // ".." from there is elsewhere, giving elsewhere/new.json. Cancelling "hop/.." as text would
    // give dir/new.json instead.
    for (const auto& [link, text] : c.links) {
      std::string to = text;
      // substr(3) keeps the slash: "ABS/elsewhere/real.json" becomes dir followed by
      // "/elsewhere/real.json".
      if (to.rfind("ABS", 0) == 0) to = dir.string() + to.substr(3);
      fs::create_symlink(to, dir / link);
    }
    std::vector<std::string> data_before = names_in(data), elsewhere_before = names_in(elsewhere);
    // Every dangling case ends in elsewhere, so the one new name expected is the target's, and it
    // is added there. The list is then sorted again to match what names_in returns.
    if (!c.target_exists) elsewhere_before.push_back(fs::path(c.target).filename().string());
    std::sort(elsewhere_before.begin(), elsewhere_before.end());

    core::Error err;
    ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "new content", &err)) << err.text;
    // is_symlink looks at the path itself without following it, so this fails if the rename
    // replaced the link instead of its target.
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(read(dir / c.target), "new content");
    EXPECT_EQ(read(path), "new content");
    EXPECT_EQ(names_in(data), data_before);
    EXPECT_EQ(names_in(elsewhere), elsewhere_before);
  }
}

/// Records where the write puts its temporary file, whose owner and mode it copies and what it renames and flushes.
struct RecordingDisk : ForwardingDisk {
  // One entry per call, in call order, added before forwarding so that a call that fails is listed
  // too. Operations not overridden here pass through without an entry.
  std::vector<std::string> calls;
  bool create_temp(const std::string& dir, const std::string& prefix, core::FileHandle* handle, std::string* temp_path,
                   core::Error* err) override {
    calls.push_back("create_temp in " + dir);
    return real.create_temp(dir, prefix, handle, temp_path, err);
  }
  bool set_owner_like(const core::FileHandle& handle, const std::string& target, core::Error* err) override {
    calls.push_back("owner like " + target);
    return real.set_owner_like(handle, target, err);
  }
  bool set_mode_like(const core::FileHandle& handle, const std::string& target, core::Error* err) override {
    calls.push_back("mode like " + target);
    return real.set_mode_like(handle, target, err);
  }
  bool rename(const std::string& from, const std::string& to, core::Error* err) override {
    calls.push_back("rename to " + to);
    return real.rename(from, to, err);
  }
  bool sync_dir(const std::string& dir, core::Error* err) override {
    calls.push_back("sync_dir " + dir);
    return real.sync_dir(dir, err);
  }
};

TEST_F(LinkedWriteTest, ThroughALinkEveryStepConcernsTheTargetAndItsDirectory) {
  std::ofstream(elsewhere / "real.json") << "previous";
  fs::create_symlink("../elsewhere/real.json", path);
  RecordingDisk disk;
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(disk, path, "new", &err)) << err.text;
  // The temporary directory's own path may contain links. The write works on the resolved path, so
  // the expected strings are built from the canonical one.
  std::string real_dir = fs::canonical(elsewhere).string();
  std::string target = real_dir + "/real.json";
  // The owner goes before the mode: changing it clears set-id bits.
  EXPECT_EQ(disk.calls, (std::vector<std::string>{"create_temp in " + real_dir, "owner like " + target,
                                                  "mode like " + target, "rename to " + target,
                                                  "sync_dir " + real_dir}));
}

// A rename needs write permission on the directory, not on the file, so the system alone would let
// a 0444 file be replaced. The refusal has to come from the write itself, and its message names
// the path given, not the link's target.
TEST_F(LinkedWriteTest, AReadOnlyFileIsNotReplaced) {
  struct Case {
    const char* name;
    bool through_link;
  } cases[] = {{"the file itself", false}, {"a link to it", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = c.through_link ? elsewhere / "real.json" : fs::path(path);
    std::ofstream(file) << "kept";
    fs::permissions(file, fs::perms(0444));
    if (c.through_link) fs::create_symlink(file, path);
    core::Error err;
    EXPECT_FALSE(core::write_file_atomic(core::real_disk(), path, "new", &err));
    EXPECT_EQ(err.text, "the file is read-only: '" + path + "'");
    EXPECT_EQ(read(file), "kept");
    EXPECT_EQ(names_in(data), std::vector<std::string>{core::NOTE_FILE_NAME});
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
    // Without a link, path and file are the same, so the second remove finds nothing and merely
    // returns false. With one, the link goes first and then its target.
    fs::remove(path);
    fs::remove(file);
  }
}

TEST_F(AtomicWriteTest, AReplacedFileKeepsItsOwnerAndGroupWhenRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  std::string path = dir / core::NOTE_FILE_NAME;
  std::ofstream(path) << "previous";
  // The ids are plain numbers, so no account with them need exist. They differ from root's 0,
  // which a newly created file would have as its owner.
  ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "new", &err)) << err.text;
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 12345u);
  // st_mode also holds the file type; the mask 07777 leaves the permission, set-id and sticky
  // bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(read(path), "new");
}

TEST_F(AtomicWriteTest, PiecesAreWrittenInOrderAndReplaceTheFileWhole) {
  std::string path = dir / "notes.json";
  core::Error err;
  ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous, and longer", &err));
  Batches batches;
  ASSERT_TRUE(core::write_pieces_atomic(core::real_disk(), path, std::ref(batches), &err)) << err.text;
  EXPECT_EQ(read(path), "first second third last");
  EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
}

// When making a piece fails, before or after pieces were written, the old file stays and the temporary one
// goes, and that failure goes on to the caller.
TEST_F(AtomicWriteTest, MakingAPieceFailingKeepsThePreviousFile) {
  {
    // Written once, before the loop: each round must leave it untouched, so a round that damages
    // it also shows in the next.
    std::string path = dir / "notes.json";
    core::Error err;
    ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, "previous", &err));
  }
  // Batch 0 fails before anything was handed over, batch 1 after "first " and "second ", and batch
  // 2 after "third " as well.
  for (std::size_t throw_at : {0, 1, 2}) {
    SCOPED_TRACE(throw_at);
    std::string path = dir / "notes.json";
    Batches batches;
    batches.throw_at = throw_at;
    core::Error err;
    // The exception must pass through the writer after its cleanup, not be turned into a false
    // result with err filled in.
    EXPECT_THROW(core::write_pieces_atomic(core::real_disk(), path, std::ref(batches), &err), std::runtime_error);
    EXPECT_EQ(read(path), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});
  }
}

// Pieces go out as they come, but in writes that end on whole steps into the file (the last excepted): a
// piece's rest waits for the next batch, a batch that ends on a step goes out at once, and the file holds
// every byte in order.
TEST_F(AtomicWriteTest, PiecesGoOutInWritesThatEndOnWholeSteps) {
  // Records each write's bytes.
  struct RecordingDisk : ForwardingDisk {
    std::vector<std::size_t> writes;
    bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
      // One call can carry several pieces, so their sizes are summed: 10, 20, 30 and 5 handed over
      // together count as a single write of 65.
      std::size_t bytes = 0;
      for (std::string_view piece : pieces) bytes += piece.size();
      writes.push_back(bytes);
      return real.write_all(handle, pieces, err);
    }
  };
  constexpr std::size_t STEP = core::WRITE_STEP;
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> batches;  // the sizes of the pieces handed over together
    std::vector<std::size_t> writes;                // the bytes of each write
  };
  // Tracing the case with a rest: STEP + 100 writes STEP and keeps 100; adding STEP - 50 makes
  // STEP + 50, so STEP goes out and 50 stay; 2 * STEP more goes out as 2 * STEP, again leaving 50;
  // the last byte makes 51. With nothing to write, no write call is expected at all.
  const Case cases[] = {
      {"all at once", {{3 * STEP + 5}}, {3 * STEP + 5}},
      {"small pieces wait for the last", {{10}, {20, 30}, {5}}, {65}},
      {"a batch ending on a step goes out whole", {{STEP}, {STEP - 1, 1}, {7}}, {STEP, STEP, 7}},
      {"the rest of a piece goes out with the next",
       {{STEP + 100}, {STEP - 50, 0}, {2 * STEP}, {1}},
       {STEP, STEP, 2 * STEP, 51}},
      {"empty pieces and an empty last batch", {{0, STEP + 1}, {}, {0}}, {STEP, 1}},
      {"nothing at all", {{}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> batches;
    std::string whole;
    // Each piece is filled with the next letter, from 'a' to 'z' and round again, so neighbouring
    // pieces that were swapped, lost or repeated change the content.
    char fill = 'a';
    for (const std::vector<std::size_t>& sizes : c.batches) {
      batches.emplace_back();
      for (std::size_t size : sizes) {
        batches.back().emplace_back(size, fill);
        whole += batches.back().back();
        fill = fill == 'z' ? 'a' : static_cast<char>(fill + 1);
      }
    }
    std::size_t given = 0;
    // Hands out pointers into batches, which is complete by now and does not grow during the
    // write, so they stay valid.
    auto next = [&](std::vector<const std::string*>* pieces, bool* last) {
      pieces->clear();
      for (const std::string& piece : batches[given]) pieces->push_back(&piece);
      *last = ++given == batches.size();
    };
    RecordingDisk disk;
    std::string path = dir / "notes.json";
    core::Error err;
    ASSERT_TRUE(core::write_pieces_atomic(disk, path, next, &err)) << err.text;
    EXPECT_EQ(disk.writes, c.writes);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both strings, which can be several
    // steps long.
    EXPECT_TRUE(read(path) == whole);
  }
}

}  // namespace
