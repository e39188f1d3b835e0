/*
 * Runs the disk operations on real files, links, FIFOs and sockets, and checks the process umask
 * and FileHandle's hold on a descriptor. DiskTest provides the real disk, a fresh directory and
 * helpers; its tests set up a state with direct system or filesystem calls, run the operation, and
 * compare the results, including the code or text in core::Error. Some tests change state that
 * belongs to the whole process, such as the umask, the file size limit or a signal's handling, and
 * set it back afterwards. Where that is impossible, because a remembered umask stays for good, the
 * test runs in a child process.
 */
#include "core/data_files.h"
#include "core/disk.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>
#include <utility>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/forwarding_disk.h"

namespace {

namespace fs = std::filesystem;

struct DiskTest : ::testing::Test {
  core::Disk& disk = core::real_disk();
  fs::path dir;
  // Descriptors opened by make_socket; they stay open until TearDown closes them.
  std::vector<int> sockets;
  void SetUp() override {
    std::string base = fs::temp_directory_path() / "pennywren-disk-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    // The system's temporary directory may itself be reached through a link. Resolving it here
    // lets the link tests compare fully resolved paths with dir directly.
    dir = fs::canonical(base);
  }
  // Closing a bound Unix socket leaves its file behind, so remove_all is what clears it away.
  void TearDown() override {
    for (int fd : sockets) ::close(fd);
    fs::remove_all(dir);
  }
  /// Makes a file at `path` holding `bytes`.
  static void make_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  /// Binds a Unix socket at `path`, which leaves a socket file there.
  void make_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Recorded before the checks that follow, so the descriptor is closed even if one of them ends
    // this helper early.
    sockets.push_back(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero
    // that strcpy writes.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
};

TEST_F(DiskTest, StatDescribesAFileFollowingLinks) {
  fs::path file = dir / core::NOTE_FILE_NAME;
  make_file(file, "twelve bytes");
  // Set explicitly, because the mode a new file gets depends on the umask.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // The nanoseconds are not zero, so a time kept only in whole seconds would fail: 1700000000 s
  // and 123456789 ns must come back as 1700000000123456789.
  timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  struct stat expected;
  ASSERT_EQ(::stat(file.c_str(), &expected), 0);
  fs::create_symlink(core::NOTE_FILE_NAME, dir / "link");

  // Both paths must give the same answers. A stat of the link itself would report another inode,
  // and as its size the length of its target text instead of 12.
  for (const fs::path& path : {file, dir / "link"}) {
    SCOPED_TRACE(path);
    core::FileInfo info;
    core::Error err;
    ASSERT_TRUE(disk.stat(path.string(), &info, &err)) << err.text;
    EXPECT_EQ(info.kind, core::FileKind::file);
    EXPECT_EQ(info.size, 12);
    EXPECT_EQ(info.modified_ns, 1700000000123456789);
    EXPECT_EQ(info.device, static_cast<std::uint64_t>(expected.st_dev));
    EXPECT_EQ(info.inode, static_cast<std::uint64_t>(expected.st_ino));
    EXPECT_EQ(info.mode, 0640u);
    EXPECT_EQ(info.uid, geteuid());
    EXPECT_EQ(info.gid, getegid());
  }
}

TEST_F(DiskTest, StatTellsKindsApartAndFailsWhereNothingStands) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("gone", dir / "dangling");
  core::FileInfo info;
  core::Error err;
  ASSERT_TRUE(disk.stat(dir.string(), &info, &err)) << err.text;
  EXPECT_EQ(info.kind, core::FileKind::directory);
  ASSERT_TRUE(disk.stat((dir / "fifo").string(), &info, &err)) << err.text;
  EXPECT_EQ(info.kind, core::FileKind::other);
  // A dangling link exists as a name, but following it ends at nothing, so it must fail just as a
  // missing file does.
  for (const char* name : {"missing", "dangling"}) {
    EXPECT_FALSE(disk.stat((dir / name).string(), &info, &err)) << name;
    EXPECT_EQ(err.text, "No such file or directory");
    EXPECT_EQ(err.code, ENOENT);
  }
}

TEST_F(DiskTest, ReadFileReadsARegularFileWholeAndThroughALink) {
  // The zero byte at index 7 catches code that treats the contents as a C string, and the size
  // together with the different last byte catches a read that stops early.
  std::string bytes(200000, 'x');
  bytes[7] = '\0';
  bytes.back() = 'z';
  make_file(dir / "big", bytes);
  fs::create_symlink("big", dir / "link");
  for (const char* name : {"big", "link"}) {
    // Old contents must be replaced, not appended to.
    std::string contents = "stale";
    core::Error err;
    ASSERT_TRUE(disk.read_file((dir / name).string(), &contents, &err)) << err.text;
    EXPECT_EQ(contents, bytes) << name;
  }
  std::string contents;
  core::Error err;
  EXPECT_FALSE(disk.read_file((dir / "missing").string(), &contents, &err));
  EXPECT_EQ(err.text, "No such file or directory");
}

// A read with a limit refuses a longer file with EFBIG and reads the rest whole: on the real disk, which
// checks the size on the handle it reads, and through the seam's own stat-then-read, which test disks use.
TEST_F(DiskTest, ReadFileUpToRefusesFilesOverTheLimit) {
  make_file(dir / "ten", "0123456789");
  make_file(dir / "empty", "");
  ForwardingDisk stat_then_read;
  struct Case {
    const char* name;
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9, and an
    // empty file passes with a limit of 0.
    std::int64_t limit;
    const char* contents;  // nullptr: refused
  } cases[] = {
      {"ten", 10, "0123456789"}, {"ten", 11, "0123456789"}, {"ten", 9, nullptr}, {"ten", 0, nullptr}, {"empty", 0, ""},
  };
  // The cast gives both entries the type core::Disk*, without which the braced list has no single
  // element type.
  for (core::Disk* under : {&disk, static_cast<core::Disk*>(&stat_then_read)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.limit) + (under == &disk ? "" : ", stat then read"));
      std::string contents = "stale";
      core::Error err;
      EXPECT_EQ(under->read_file_up_to((dir / c.name).string(), c.limit, &contents, &err), c.contents != nullptr);
      if (c.contents != nullptr) {
        EXPECT_EQ(contents, c.contents);
      } else {
        EXPECT_EQ(err.code, EFBIG);
        EXPECT_EQ(err.text, "File too large");
      }
    }
    std::string contents;
    core::Error err;
    // The kind of file has to be reported here, not its size: a directory gives NOT_REGULAR_FILE
    // whatever the limit is.
    EXPECT_FALSE(under->read_file_up_to(dir.string(), 100, &contents, &err));
    EXPECT_EQ(err.code, core::NOT_REGULAR_FILE);
    EXPECT_FALSE(under->read_file_up_to((dir / "missing").string(), 100, &contents, &err));
    EXPECT_EQ(err.code, ENOENT);
  }
}

// Reads `path` on another thread and sets `blocked` when the read does not
// come back. The wait is only a hang guard, generous enough never to fire
// for a read that returns: a read blocked on a FIFO with no writer waits for
// ever, so a writer is then let in to free the thread and end the test.
bool read_or_unblock(core::Disk& disk, const std::string& path, core::Error* err, bool* blocked) {
  std::string contents;
  // The async policy is needed for the time limit: a deferred task would not start until get(),
  // and wait_for would never report a timeout. The lambda writes to contents and err by reference,
  // which holds because get() below waits for the thread.
  std::future<bool> done = std::async(std::launch::async, [&] { return disk.read_file(path, &contents, err); });
  *blocked = done.wait_for(std::chrono::seconds(30)) == std::future_status::timeout;
  if (*blocked) {
    // With O_NONBLOCK the open fails at once if no reader is there, instead of hanging as well. If
    // a reader is waiting, opening and closing lets it go on and see the end of the file.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return done.get();
}

TEST_F(DiskTest, ReadFileRefusesWhatIsNotARegularFileWithoutBlocking) {
  struct Case {
    const char* name;
    // Called inside the loop, so things are made in table order. The link to a FIFO relies on the
    // FIFO made by the case before it.
    std::function<std::string()> make;  // returns the path to read
    std::string reason;
  } cases[] = {
      {"a FIFO nobody writes to",
       [&] {
         EXPECT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
         return (dir / "fifo").string();
       },
       "not a regular file (a FIFO)"},
      {"a link to a FIFO",
       [&] {
         fs::create_symlink("fifo", dir / "fifo-link");
         return (dir / "fifo-link").string();
       },
       "not a regular file (a FIFO)"},
      {"a directory", [&] { return dir.string(); }, "not a regular file (a directory)"},
      {"a socket",
       [&] {
         make_socket(dir / "socket");
         return (dir / "socket").string();
       },
       "not a regular file (a socket)"},
      {"a character device", [] { return std::string("/dev/null"); }, "not a regular file (a character device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.make();
    if (path == "/dev/null" && !fs::is_character_file(path)) continue;  // a bare container may lack it
    core::Error err;
    bool blocked = false;
    EXPECT_FALSE(read_or_unblock(disk, path, &err, &blocked));
    // The right error is not enough: a read that gave it only after being unblocked would still
    // have hung the program.
    EXPECT_FALSE(blocked);
    EXPECT_EQ(err.text, c.reason);
    EXPECT_EQ(err.code, core::NOT_REGULAR_FILE);
  }
}

TEST_F(DiskTest, ResolveLinkFollowsEveryLinkToTheFinalName) {
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "elsewhere" / "inner");
  make_file(dir / "elsewhere" / "real.json", "x");
  // This makes ".." after a link matter. From data, "../hop/../new.json" enters elsewhere/inner
  // through hop, and its parent is elsewhere, so the result is elsewhere/new.json. Cancelling
  // "hop/.." as text would wrongly give new.json directly under dir.
  fs::create_symlink("elsewhere/inner", dir / "hop");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link (under dir) -> its text
    std::string path;                                        // under dir
    std::string expected;                                    // under dir, links resolved
  } cases[] = {
      {"a plain file", {}, "elsewhere/real.json", "elsewhere/real.json"},
      {"nothing there", {}, "data/new.json", "data/new.json"},
      {"a relative link", {{"data/a", "../elsewhere/real.json"}}, "data/a", "elsewhere/real.json"},
      {"an absolute link", {{"data/a", "ABS/elsewhere/real.json"}}, "data/a", "elsewhere/real.json"},
      {"a chain", {{"data/a", "b"}, {"data/b", "../elsewhere/c"}, {"elsewhere/c", "real.json"}}, "data/a",
       "elsewhere/real.json"},
      {"a dangling link", {{"data/a", "../elsewhere/new.json"}}, "data/a", "elsewhere/new.json"},
      {"a dangling chain", {{"data/a", "b"}, {"data/b", "ABS/elsewhere/c"}, {"elsewhere/c", "new.json"}}, "data/a",
       "elsewhere/new.json"},
      {"dangling past a linked directory", {{"data/a", "../hop/../new.json"}}, "data/a", "elsewhere/new.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, text] : c.links) {
      // "ABS" in the table stands for dir, whose name is known only at run time: "ABS/elsewhere/c"
      // becomes dir followed by "/elsewhere/c".
      std::string to = text.rfind("ABS", 0) == 0 ? dir.string() + text.substr(3) : text;
      fs::create_symlink(to, dir / link);
    }
    std::string target;
    core::Error err;
    ASSERT_TRUE(disk.resolve_link((dir / c.path).string(), &target, &err)) << err.text;
    if (c.links.empty()) {
      EXPECT_EQ(target, (dir / c.path).string());  // no link: the path as given
    } else {
      // The target may still hold ".." or linked directories, so it is normalised first.
      // weakly_canonical also accepts a last part that does not exist, which the dangling cases
      // need.
      EXPECT_EQ(fs::weakly_canonical(target), dir / c.expected) << target;
    }
    // Later cases reuse names such as data/a. Removing a link leaves its target in place.
    for (const auto& link : c.links) fs::remove(dir / link.first);
  }
}

// A missing final target is a valid answer for a link, but these are not: a loop never ends, and a
// path that goes on below a plain file can never be created.
TEST_F(DiskTest, ResolveLinkReportsWhatCannotBeFollowed) {
  make_file(dir / "file", "x");
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  fs::create_symlink("file/below", dir / "through-a-file");
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a loop", (dir / "loop-a").string(), "Too many levels of symbolic links"},
      {"a file used as a directory", (dir / "file" / core::NOTE_FILE_NAME).string(), "Not a directory"},
      {"a link through a file", (dir / "through-a-file").string(), "Not a directory"},
  };
  for (const Case& c : cases) {
    std::string target;
    core::Error err;
    EXPECT_FALSE(disk.resolve_link(c.path, &target, &err)) << c.name;
    EXPECT_EQ(err.text, c.reason) << c.name;
  }
}

TEST_F(DiskTest, SetOwnerLikeCopiesTheOwnerOrLeavesANewFileAlone) {
  std::string temp_path;
  core::Error err;
  core::FileHandle handle;
  ASSERT_TRUE(disk.create_temp(dir.string(), "t-", &handle, &temp_path, &err)) << err.text;
  make_file(dir / "old", "x");
  // Giving a file to another user needs root. As root the old file gets made-up ids, so a real
  // change can be seen; otherwise it already belongs to the current user and copying its owner
  // changes nothing.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir / "old").c_str(), 12345, 12346), 0);
  }
  struct stat info;

  EXPECT_TRUE(disk.set_owner_like(handle, (dir / "missing").string(), &err)) << err.text;
  ASSERT_EQ(fstat(handle.fd(), &info), 0);
  EXPECT_EQ(info.st_uid, geteuid());

  EXPECT_TRUE(disk.set_owner_like(handle, (dir / "old").string(), &err)) << err.text;
  ASSERT_EQ(fstat(handle.fd(), &info), 0);
  EXPECT_EQ(info.st_uid, root ? 12345u : geteuid());
  EXPECT_EQ(info.st_gid, root ? 12346u : getegid());
  ASSERT_TRUE(disk.close(&handle, &err)) << err.text;
  EXPECT_FALSE(handle.is_open());

  // The handle was closed above, so there is no descriptor to act on and the system's error must
  // come through.
  EXPECT_FALSE(disk.set_owner_like(handle, (dir / "old").string(), &err));
  EXPECT_EQ(err.text, "Bad file descriptor");
}

TEST_F(DiskTest, NewFilesFromTwoThreadsNeverGetGroupOrOtherWrite) {
  // Files are made on the save writer and on the UI thread at once; each new
  // one must get the umask's mode, and the umask must stay what it was.
  mode_t saved = ::umask(022);
  // The umask belongs to the whole process. Code that read it by setting it to 0 and back would,
  // for a moment, let the other thread compute 0666 instead of 0666 & ~022 = 0644. Many rounds on
  // two threads make such an overlap likely to show.
  constexpr int ROUNDS = 20000;
  std::atomic<int> bad{0};
  auto make_files = [&](const std::string& prefix) {
    std::string temp_path;
    core::Error err;
    core::FileHandle handle;
    if (!disk.create_temp(dir.string(), prefix, &handle, &temp_path, &err)) {
      ++bad;
      return;
    }
    // This path never exists, so set_mode_like has no old file to copy from and must use the mode
    // of a new one.
    std::string missing = (dir / (prefix + "new")).string();
    for (int i = 0; i < ROUNDS; ++i) {
      struct stat info;
      if (!disk.set_mode_like(handle, missing, &err) || ::fstat(handle.fd(), &info) != 0 ||
          (info.st_mode & 0777) != 0644)
        ++bad;
    }
    disk.close(&handle, &err);
  };
  std::thread writer(make_files, "writer-");
  std::thread ui(make_files, "ui-");
  writer.join();
  ui.join();
  // One call restores the earlier mask and returns the one that was in force, which must still be
  // 022.
  mode_t after = ::umask(saved);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(after, 022);
}

// A write of many pieces leaves them one after another in the file, however many and however small.
TEST_F(DiskTest, WriteAllWritesEveryPieceInOrder) {
  std::vector<std::string> many;
  // IOV_MAX is the most pieces a single writev accepts, so this list needs at least two calls. The
  // changing numbers would reveal a piece lost, repeated or out of order at the seam.
  for (int i = 0; i < IOV_MAX + 10; ++i) many.push_back(std::to_string(i % 100));  // more than one call takes
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"none", {}},
      {"one", {"one piece"}},
      {"empty ones among them", {"", "a", "", "", "bc", ""}},
      {"a large one", {"head ", std::string(3 << 20, 'x'), " tail"}},
      {"more than one call takes", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::FileHandle handle;
    std::string path;
    core::Error err;
    ASSERT_TRUE(disk.create_temp(dir.string(), "pieces", &handle, &path, &err)) << err.text;
    // The views point into the strings of c.pieces, which outlive the write.
    const std::vector<std::string_view> views(c.pieces.begin(), c.pieces.end());
    std::string whole;
    for (const std::string& piece : c.pieces) whole += piece;
    EXPECT_TRUE(disk.write_all(handle, views, &err)) << err.text;
    ASSERT_TRUE(handle.close(&err)) << err.text;
    std::string read;
    ASSERT_TRUE(disk.read_file(path, &read, &err)) << err.text;
    // Compared as a plain truth value so that a failure does not print megabytes of text.
    EXPECT_TRUE(read == whole);
    fs::remove(path);
  }
}

// A write the system takes only in part goes on from where it stopped, in the middle of a piece; what then
// stops it is reported. A file size limit makes the system do both.
TEST_F(DiskTest, WriteAllGoesOnAfterAPartialWriteAndReportsWhatStopsIt) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);  // the limit fails the write instead of ending us
  rlimit limited = before;
  // Only the soft limit is lowered, so the process may raise it again without privileges. The
  // pieces hold 6 + 10 bytes and the limit is 10: the first piece and "ghij" fit, then the
  // continued write at "k" fails with EFBIG.
  limited.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  core::FileHandle handle;
  std::string path;
  core::Error err;
  bool made = disk.create_temp(dir.string(), "limited", &handle, &path, &err);
  const std::vector<std::string_view> pieces = {"abcdef", "ghijklmnop"};
  // The outcomes are kept in variables and checked after the limit and the signal handling are
  // restored. An assertion that returned earlier would leave both in force for the tests that
  // follow.
  bool wrote = made && disk.write_all(handle, pieces, &err);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(made);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(err.code, EFBIG);
  handle.reset();
  std::string read;
  ASSERT_TRUE(disk.read_file(path, &read, &err)) << err.text;
  EXPECT_EQ(read, "abcdefghij");
}

TEST(UmaskTest, TheUmaskIsReadWithoutBeingChanged) {
  mode_t saved = ::umask(022);
  // Several masks are tried, so an answer fixed at one common value cannot pass.
  for (mode_t mask : {022, 027, 077, 002}) {
    ::umask(mask);
    EXPECT_EQ(core::process_umask(), mask);
    EXPECT_EQ(::umask(mask), mask);  // still what it was
  }
  ::umask(saved);
}

// The first remembered mask wins: after 027 is remembered, a change to 002 and a second call must
// leave process_umask at 027, while the real umask stays 002. The child's exit code carries the
// verdict, 0 if both hold.
TEST(UmaskTest, TheUmaskRememberedAtStartUpIsKept) {
  // In a child of its own: what is remembered is kept for the rest of the process.
  EXPECT_EXIT(
      {
        ::umask(027);
        core::remember_umask();
        ::umask(002);
        core::remember_umask();
        std::exit(core::process_umask() == 027 && ::umask(002) == 002 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A handle closes its descriptor exactly once, wherever it ends up, and says when a close fails.
TEST(FileHandleTest, ClosesItsDescriptorOnceWhereverItEndsUp) {
  // F_GETFD fails on a descriptor that is not open and changes nothing on one that is.
  auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // Declared in the outer block so that it outlives the handle it takes over from. The
    // destructor of first then runs while the descriptor must still be open.
    core::FileHandle moved;
    {
      core::FileHandle first(fd);
      moved = std::move(first);
      EXPECT_FALSE(first.is_open());
    }
    EXPECT_TRUE(is_open(fd)) << "the moved-from handle closed nothing";
    EXPECT_EQ(moved.fd(), fd);
  }
  EXPECT_FALSE(is_open(fd)) << "the destructor closed it";

  core::FileHandle reported(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(reported.is_open());
  core::Error err;
  EXPECT_TRUE(reported.close(&err)) << err.text;
  EXPECT_FALSE(reported.is_open());
  EXPECT_TRUE(reported.close(&err)) << "closing nothing is no failure";

  core::FileHandle stolen(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ::close(stolen.fd());  // closed behind its back: the handle's own close fails and says so
  // A handle that ignored the result of the system's close would return true here.
  EXPECT_FALSE(stolen.close(&err));
  EXPECT_EQ(err.code, EBADF);
  EXPECT_EQ(err.text, "Bad file descriptor");
}

}  // namespace
