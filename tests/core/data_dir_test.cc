/*
 * Checks how the data directory is chosen, created and cleaned up. The choice is tested on tables:
 * env_of and home_of turn plain values into the lookups that user_data_dir asks, so those cases
 * touch no real environment. Creation and cleanup run on real folders, in a fresh temporary
 * directory that PrepareTest makes for each test and removes afterwards. Failures that a real disk
 * does not give on demand come from disks derived from ForwardingDisk that override one operation.
 * For the killed writes a child process is forked per case, so that the signal ends the child
 * while the parent inspects what is left.
 */
#include "core/data_dir.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/data_files.h"
#include "core/forwarding_disk.h"
#include "core/history.h"
#include "core/kept_copy.h"

namespace {

namespace fs = std::filesystem;
using core::Platform;

// The lookup hands out pointers into the map's strings, so the map sits behind a shared_ptr: every
// copy of the lambda refers to the same strings, and they live as long as the last copy. A name
// that is absent gives nullptr, as getenv does, while a name mapped to "" gives an empty string,
// which lets a case tell unset from empty.
core::EnvLookup env_of(std::map<std::string, std::string> values) {
  auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
  return [shared](const char* name) -> const char* {
    auto found = shared->find(name);
    return found == shared->end() ? nullptr : found->second.c_str();
  };
}

// Passing nullopt plays an account that names no home directory.
core::HomeLookup home_of(std::optional<std::string> home) {
  return [home] { return home; };
}

// XDG_DATA_HOME counts only as an absolute path: "relative/dir" and "" both fall back to HOME,
// while "/data" is enough with no home known at all. An absolute HOME goes before the account's
// home.
TEST(DataDir, FollowsEachPlatformsConvention) {
  struct Case {
    Platform platform;
    std::map<std::string, std::string> env;
    // Where a case gives both homes they differ, so the expected path shows which one was used:
    // "/home/ann" comes from HOME, "/home/acct" from the account.
    std::optional<std::string> account_home;
    std::string expected;
  } cases[] = {
      {Platform::linux_desktop, {{"HOME", "/home/ann"}}, "/home/acct", "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}}, std::nullopt,
       "/data/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "relative/dir"}}, std::nullopt,
       "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}}, std::nullopt,
       "/home/ann/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"XDG_DATA_HOME", "/data"}}, std::nullopt, "/data/Pennywren"},
      // Without a usable HOME the account's home directory stands in.
      {Platform::linux_desktop, {}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", ""}}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::linux_desktop, {{"HOME", "relative"}}, "/home/acct", "/home/acct/.local/share/Pennywren"},
      {Platform::macos, {{"HOME", "/Users/ann"}}, "/Users/acct", "/Users/ann/Library/Application Support/Pennywren"},
      {Platform::macos, {}, "/Users/acct", "/Users/acct/Library/Application Support/Pennywren"},
      {Platform::windows, {{"LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local"}}, std::nullopt,
       "C:\\Users\\ann\\AppData\\Local\\Brackenfold\\Pennywren"},
  };
  for (const Case& c : cases) {
    std::string dir, err;
    EXPECT_TRUE(core::user_data_dir(c.platform, env_of(c.env), home_of(c.account_home), &dir, &err)) << err;
    EXPECT_EQ(dir, c.expected);
  }
}

// A relative home is as bad as none, since the result would depend on the working directory: HOME
// "ann" with account home "acct" fails like two missing ones. On Windows neither HOME nor an
// absolute account home replaces LOCALAPPDATA.
TEST(DataDir, NoAbsoluteHomeIsAnError) {
  const std::string no_home =
      "cannot find the data directory: no home directory is known (HOME is unset or relative and the user account "
      "names none)";
  struct Case {
    const char* name;
    Platform platform;
    std::map<std::string, std::string> env;
    std::optional<std::string> account_home;
    std::string reason;
  } cases[] = {
      {"linux, neither", Platform::linux_desktop, {}, std::nullopt, no_home},
      {"linux, both relative", Platform::linux_desktop, {{"HOME", "ann"}}, "acct", no_home},
      {"linux, account empty", Platform::linux_desktop, {{"XDG_DATA_HOME", "data"}}, "", no_home},
      {"macos, neither", Platform::macos, {}, std::nullopt, no_home},
      {"windows, HOME is not enough", Platform::windows, {{"HOME", "/x"}}, "/home/acct",
       "cannot find the data directory: LOCALAPPDATA is not set"},
  };
  for (const Case& c : cases) {
    // The marker value proves that a failed call leaves the output string as it was.
    std::string dir = "untouched", err;
    EXPECT_FALSE(core::user_data_dir(c.platform, env_of(c.env), home_of(c.account_home), &dir, &err)) << c.name;
    EXPECT_EQ(err, c.reason) << c.name;
    EXPECT_EQ(dir, "untouched") << c.name;
  }
}

TEST(DataDir, TheAccountHomeComesFromThePasswordDatabase) {
  // The expected value is looked up for the user running the test, so the test does not depend on
  // a particular account.
  const passwd* entry = getpwuid(getuid());
  // A process can run under a user id without a password entry, for instance in a container. The
  // lookup must then give nullopt, and there is no home to compare the rest with.
  if (entry == nullptr) {
    EXPECT_EQ(core::account_home(), std::nullopt);
    return;
  }
  EXPECT_EQ(core::account_home(), std::string(entry->pw_dir));
  // Without a lookup of its own the real account stands in for HOME.
  if (entry->pw_dir[0] != '/') return;
  std::string dir, err;
  ASSERT_TRUE(core::user_data_dir(Platform::linux_desktop, env_of({}), &dir, &err)) << err;
  EXPECT_EQ(dir, std::string(entry->pw_dir) + "/.local/share/Pennywren");
}

struct PrepareTest : ::testing::Test {
  fs::path base;
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and base can be set
    // only after the call.
    std::string name = fs::temp_directory_path() / "pennywren-dir-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    base = name;
  }
  void TearDown() override { fs::remove_all(base); }
};

// The same path is prepared twice: the first call has to make three levels, the second finds them
// and must succeed without emptying the directory.
TEST_F(PrepareTest, CreatesMissingParentsAndKeepsAnExistingDirectory) {
  fs::path dir = base / "a" / "b" / "Pennywren";
  core::DataPaths paths;
  std::string err;
  ASSERT_TRUE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << err;
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(paths.data_dir, dir.string());
  // The names every earlier version kept the note and the settings under.
  EXPECT_EQ(paths.filepath, (dir / "notes.json").string());
  EXPECT_EQ(paths.settings_path, (dir / "settings.json").string());
  // The unnamed stream is destroyed at the end of the statement, which writes and closes the file
  // before the second call.
  std::ofstream(dir / "notes.json") << "kept";
  ASSERT_TRUE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << err;
  EXPECT_TRUE(fs::exists(dir / "notes.json"));
}

TEST_F(PrepareTest, APlainFileInThePlaceOfTheDirectoryIsAnError) {
  std::ofstream(base / "Pennywren") << "not a directory";
  std::ofstream(base / "parent") << "file";
  // The two paths fail at different places: the first is itself a file, the second has a file as
  // its parent.
  for (const fs::path& dir : {base / "Pennywren", base / "parent" / "Pennywren"}) {
    core::DataPaths paths;
    std::string err;
    EXPECT_FALSE(core::prepare_data_dir(core::real_disk(), dir.string(), &paths, &err)) << dir;
    // Only the fixed beginning is compared. The size check below then requires that some reason
    // follows, whatever its wording.
    std::string prefix = "cannot create the data directory '" + dir.string() + "': ";
    EXPECT_EQ(err.substr(0, prefix.size()), prefix);
    EXPECT_GT(err.size(), prefix.size());
  }
}

/// Sets the process's umask for as long as it lives.
struct UmaskScope {
  mode_t was;
  // umask returns the mask it replaces, so this one call both sets the new mask and saves the old
  // one for the destructor.
  explicit UmaskScope(mode_t mask) : was(::umask(mask)) {}
  ~UmaskScope() { ::umask(was); }
};

// Masking with 07777 drops the file type but keeps the setuid, setgid and sticky bits, so an
// unexpected one of those fails a comparison too. If stat fails, the failure is recorded and the
// zeroed info gives mode 0.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Notes are private: what the program makes for them only their owner may enter, as ssh's and GnuPG's
// folders; what was there before keeps its mode.
TEST_F(PrepareTest, TheDirectoriesItMakesArePrivateAndOnesAlreadyThereKeepTheirMode) {
  // Under 022 a directory asked for with 0777 comes out as 0755. A result of 0700 therefore has to
  // come from the code under test and not from a strict umask of whoever runs the tests.
  UmaskScope usual(022);
  // mkdtemp makes its directory 0700, so base is opened up first; otherwise a wrong tightening of
  // it would go unnoticed.
  fs::permissions(base, fs::perms(0755));
  fs::create_directories(base / "shared" / "kept");
  fs::permissions(base / "shared", fs::perms(0755));
  // 0751 is neither the private mode nor the umask's default, so a reset to either would show.
  fs::permissions(base / "shared" / "kept", fs::perms(0751));
  struct Case {
    const char* what;
    fs::path dir;
    std::vector<fs::path> made;  // 0700 afterwards
  } cases[] = {
      {"with two missing parents", base / "a" / "b" / "Pennywren", {base / "a", base / "a" / "b", base / "a" / "b" / "Pennywren"}},
      {"in a folder that is there", base / "shared" / "Pennywren", {base / "shared" / "Pennywren"}},
      {"named with a closing slash", base / "c" / "Pennywren" / "", {base / "c", base / "c" / "Pennywren"}},
      {"that is there already", base / "shared" / "kept", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    core::DataPaths paths;
    std::string err;
    ASSERT_TRUE(core::prepare_data_dir(core::real_disk(), c.dir.string(), &paths, &err)) << err;
    for (const fs::path& made : c.made) EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  // Checked after the whole loop, so a mode changed by any of the cases is caught.
  EXPECT_EQ(mode_of(base), 0755u);
  EXPECT_EQ(mode_of(base / "shared"), 0755u);
  EXPECT_EQ(mode_of(base / "shared" / "kept"), 0751u);
}

// What a kill in the middle of a write leaves goes at the next start, in the data directory and in
// history/; the user's own files, and names that only look alike, stay.
TEST_F(PrepareTest, LeftoverTemporaryFilesGoAndNothingElse) {
  fs::path history = base / "history";
  fs::create_directories(history);
  // A leftover is a name the program writes, then ".tmp-" and six letters or digits, as in
  // "settings.json.tmp-xY9zzz".
  std::vector<std::string> ours = {"notes.json.tmp-Ab12Cd", "settings.json.tmp-xY9zzz",
                                   "history/notes.json.tmp-Qr56St",
                                   "history/notes-20261215-091200.json.tmp-Zz00Aa",
                                   "history/notes-20261215-091200-2.json.tmp-Bb11Cc"};
  // These each miss part of that pattern: "mine" and "Ab12C" are too short, ".bak" follows the six
  // characters, and "mine.txt" is not a name the program writes.
  std::vector<std::string> theirs = {"notes.json", "notes.json.tmp-mine", "notes.json.tmp-Ab12Cd.bak",
                                     "notes-conflict-20261215-091200.json", "mine.txt.tmp-Ab12Cd",
                                     "history/notes-20261215-091200.json", "history/readme.txt",
                                     "history/notes-20261215-091200.json.tmp-", "history/notes.json.tmp-Ab12C"};
  for (const std::string& name : ours) std::ofstream(base / name) << "x";
  for (const std::string& name : theirs) std::ofstream(base / name) << "x";
  // "DIR123" fits the pattern in full, so being a directory is all that spares this entry.
  fs::create_directory(base / "notes.json.tmp-DIR123");  // not a file this program made
  theirs.push_back("notes.json.tmp-DIR123");
  // The recursive listing also reports the history folder itself.
  theirs.push_back("history");

  core::remove_leftover_temp_files(core::real_disk(), base.string());
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(base))
    left.push_back(fs::relative(entry.path(), base).string());
  // Directory iteration has no defined order, so both lists are sorted before they are compared.
  std::sort(left.begin(), left.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(left, theirs);
}

/// A disk on which the process is killed the moment a file is to be flushed: the temporary file is
/// written and still under its temporary name.
struct KilledOnFlushDisk : ForwardingDisk {
  // SIGKILL cannot be caught, so no destructor or error path of the writer gets to remove the
  // temporary file. The return merely satisfies the signature.
  bool sync(const core::FileHandle&, core::Error*) override {
    std::raise(SIGKILL);
    return false;
  }
};

// Each writer is killed in a process of its own mid-write, as a crash or `kill -9` would; the next
// start finds what it left and removes it.
TEST_F(PrepareTest, WhatAKilledWriteLeavesGoesAtTheNextStart) {
  std::string data = base.string();
  std::string note = (base / core::NOTE_FILE_NAME).string();
  std::ofstream(note) << "the note";
  std::string history = core::history_dir(data);
  struct Case {
    const char* what;
    std::function<void(core::Disk&)> write;
    std::string where;  // the directory the temporary file is in
  } cases[] = {
      {"a save of the note",
       [&](core::Disk& disk) {
         core::Error err;
         core::write_file_atomic(disk, note, "new", &err);
       },
       data},
      {"a copy kept beside the note",
       [&](core::Disk& disk) {
         std::string path;
         core::Error err;
         core::keep_copy(
             disk, data, [](int ordinal) { return core::conflict_copy_name("20261215-091200", ordinal); }, "theirs",
             note, &path, &err);
       },
       data},
      {"a snapshot",
       [&](core::Disk& disk) {
         core::SnapshotOutcome outcome;
         core::Error err;
         core::take_snapshot_if_due(disk, data, note, std::time(nullptr), true, &outcome, &err);
       },
       history},
      {"a snapshot as earlier versions wrote it",
       [&](core::Disk& disk) {
         core::Error err;
         core::write_file_atomic(disk, core::join_path(history, core::snapshot_name(std::time(nullptr), 1)), "old",
                                 &err);
       },
       history},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Listing a missing directory would throw, and the last writer puts its file straight into
    // history. Where the folder exists already this does nothing.
    fs::create_directories(history);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KilledOnFlushDisk disk;
      c.write(disk);
      // Reached only if the write never flushed. _exit skips the exit handlers and buffered output
      // copied from the parent, and the normal exit then fails the signal check below.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    auto leftovers = [&] {
      std::vector<std::string> found;
      for (const auto& entry : fs::directory_iterator(c.where))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos) found.push_back(entry.path());
      return found;
    };
    // Without this check an empty listing after the cleanup would prove nothing. The count is
    // exactly one because the round before ended with its leftover removed.
    ASSERT_EQ(leftovers().size(), 1u);

    core::remove_leftover_temp_files(core::real_disk(), data);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    // The killed save was writing "new" to this path, so the old text shows that the note is not
    // replaced before the flush.
    std::ifstream in(note);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "the note");
  }
}

/// A disk on which creating directories fails, or claims success but makes nothing.
struct NoDirsDisk : ForwardingDisk {
  // Chooses between the two failures: false reports a read-only file system, true reports success
  // with no directory made.
  bool pretend = false;
  bool make_dirs(const std::string&, core::Error* err) override {
    if (pretend) return true;
    *err = core::system_error(EROFS);
    return false;
  }
};

TEST_F(PrepareTest, TheReasonNamesTheDirectory) {
  std::string dir = (base / "Pennywren").string();
  NoDirsDisk disk;
  core::DataPaths paths;
  std::string err;
  EXPECT_FALSE(core::prepare_data_dir(disk, dir, &paths, &err));
  EXPECT_EQ(err, "cannot create the data directory '" + dir + "': Read-only file system");
  // prepare_data_dir must not take the disk's word for it: with success claimed and nothing there,
  // it still has to fail, now with a reason of its own.
  disk.pretend = true;
  EXPECT_FALSE(core::prepare_data_dir(disk, dir, &paths, &err));
  EXPECT_EQ(err, "cannot create the data directory '" + dir + "': not a directory");
}

}  // namespace
