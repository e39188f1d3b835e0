/*
 * Tests how one running program claims a data directory and how a later start reaches it. A claim
 * takes a lock in the directory and opens a Unix socket, in the runtime directory if that is
 * usable and otherwise in the data directory; a second claim finds the lock held and sends a raise
 * request over the socket. The tests play the event loop themselves: they poll the server's
 * descriptors and hand over the readable ones, while a blocking client runs in a thread or a
 * forked child. Time is passed in as a number, so deadlines are tested without waiting.
 */
#include "core/data_files.h"
#include "core/disk.h"
#include "core/single_instance.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <future>

#include <gtest/gtest.h>

// Every umask() call in this program, counted: the umask is shared by every thread, and a thread
// creating a file while another has it changed gets the wrong mode, so the single-instance code
// must never set it. Defined here, this umask() is the one the code under test calls.
namespace {
// Atomic because tests run client threads beside the server, and a call from whichever thread must
// be counted.
std::atomic<int> umask_calls{0};
}  // namespace
// Goes to the kernel by system call, since calling umask() here would call this function again. It
// returns the previous mask as the library's does, so callers can restore it. The tests' own calls
// are counted too, which is why a test must read the counter after setting its mask.
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umask_calls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

namespace fs = std::filesystem;

// Serves as user id and as group id, both for children that drop root's rights and for files given
// away with chown.
constexpr uid_t NOBODY = 65534;
// Waits on events are bounded only so a broken build fails instead of hanging.
constexpr int EVENT_WAIT_MS = 10000;

// Gives an empty string when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the text is in the file by
// the time this returns. What the file held before is cut off.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool ends_with(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction is unsigned: with a tail longer than the
  // text it would wrap round to a huge position.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and one byte is held back from the copy, so the path keeps its
  // terminating NUL even at full length.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A socket bound at `path` that listens (or not) and never accepts.
int bare_socket(const std::string& path, bool listening) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = address_of(path);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  // Without listen() a client's connect is refused, as with a dead owner. With it the kernel
  // completes connections into the backlog although nobody accepts, so a client gets through and
  // then hears nothing.
  if (listening) ::listen(fd, 8);
  return fd;
}

// A blocking client connection that sends bytes of the test's choosing.
int connect_raw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = address_of(path);
  // On a listening socket this succeeds as soon as the connection is queued, before the server
  // accepts it. A test can therefore connect and send on the same thread that runs the server
  // afterwards.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void send_text(int fd, const std::string& text) {
  // Non-blocking: a server that closed on the first bytes leaves the rest unsent.
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Everything the peer sends until it closes (a reset counts as closing).
std::string read_until_closed(int fd) {
  std::string out;
  char buffer[256];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    // The marker makes a comparison with the expected reply fail and shows that the peer kept the
    // connection open, instead of passing a timeout off as a close.
    if (::poll(&watch, 1, EVENT_WAIT_MS) <= 0) return out + "<still open>";
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Zero is an orderly end and a negative result a reset; both hand back what had arrived until
    // then.
    if (got <= 0) return out;
    out.append(buffer, static_cast<size_t>(got));
  }
}

bool is_root() { return ::geteuid() == 0; }

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the name it chose over the six X's, so it needs the string's own writable
    // buffer, and the path is taken only after it succeeded.
    std::string base = fs::temp_directory_path() / "pennywren-instance-XXXXXX";
    if (mkdtemp(base.data()) != nullptr) path = base;
  }
  ~TempDir() {
    std::error_code ignored;
    // Tests take permissions away from directories, and remove_all could not empty those as an
    // ordinary user. The iterator goes into a directory only when it advances, after its
    // permissions were restored here. Links are passed over because changing permissions would
    // follow them to their target. Errors go into the error code, so the destructor does not throw
    // on them.
    for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
    }
    fs::remove_all(path, ignored);
  }
};

// Drives the server the way the event loop does: poll every descriptor it
// names, hand each readable one over, until `done` holds.
struct Driver {
  core::InstanceServer& server;
  // The clock the server is shown. It moves only when a test sets it, so a deadline passes exactly
  // when the test says so.
  std::int64_t now_ms = 0;
  // The sum of what handle_readable returned; the tests count on it going up by one for each raise
  // request that was answered.
  int completed = 0;

  bool run_until(const std::function<bool()>& done) {
    // The condition is tested before polling, so one that already holds returns true without
    // touching the server. The descriptors are asked for again in each round because the last
    // round may have accepted or closed connections. False means no event came within
    // EVENT_WAIT_MS.
    while (!done()) {
      std::vector<int> fds = server.fds();
      std::vector<pollfd> watches;
      for (int fd : fds) watches.push_back({fd, POLLIN, 0});
      if (::poll(watches.data(), watches.size(), EVENT_WAIT_MS) <= 0) return false;
      for (const pollfd& watch : watches) {
        // Any event counts, not just POLLIN: a hang-up or an error must reach the server as well,
        // or the next poll would report it again at once.
        if (watch.revents != 0) completed += server.handle_readable(watch.fd, now_ms);
      }
    }
    return true;
  }
  // Hands over only connections, so a test can be sure the bytes already sent were read.
  bool read_connections_once() {
    std::vector<int> fds = server.fds();
    std::vector<pollfd> watches;
    // Starts at 1 because the server lists its listening socket first. There is one poll and one
    // pass; with no connection open, the poll has nothing to watch and runs into its timeout,
    // which gives false.
    for (size_t i = 1; i < fds.size(); ++i) watches.push_back({fds[i], POLLIN, 0});
    if (::poll(watches.data(), watches.size(), EVENT_WAIT_MS) <= 0) return false;
    for (const pollfd& watch : watches) {
      if (watch.revents != 0) completed += server.handle_readable(watch.fd, now_ms);
    }
    return true;
  }
};

// Starts `body` in a forked child as the user nobody; what it writes comes out of `*output_fd`.
// Root ignores permissions, so that is the only way root can meet a door closed to others.
pid_t spawn_as_nobody(const std::function<std::string()>& body, int* output_fd) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  pid_t child = ::fork();
  // The child ends with _exit and so does not return into the test, where TempDir's destructor
  // would delete the directory the parent is still using.
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The group goes first: once the user id is dropped, the process no longer has the right to
    // change its group. Tests look for the text "no setuid" and skip themselves when they find it.
    std::string text = ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0 ? body() : "no setuid";
    ::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  *output_fd = pipe_fds[0];
  return child;
}

std::string collect(pid_t child, int output_fd) {
  // Reads to the end before waiting for the child, because a child whose output filled the pipe
  // would block and not exit. The end is seen only because spawn_as_nobody closed the parent's
  // copy of the writing side.
  std::string output;
  char buffer[512];
  ssize_t got;
  while ((got = ::read(output_fd, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
  ::close(output_fd);
  ::waitpid(child, nullptr, 0);
  return output;
}

// ---- the lock ------------------------------------------------------------

struct InstanceLockTest : ::testing::Test {
  // Must stay the first member: the paths below are built from it during construction, and the
  // directory is deleted only after they are destroyed.
  TempDir temp;
  std::string data = temp.path / "data";
  std::string runtime = temp.path / "run";
  void SetUp() override {
    fs::create_directory(data);
    fs::create_directory(runtime);
    // Set outright to 0700, since the mode create_directory leaves depends on the umask, and a
    // runtime directory that the group or others can write to is refused.
    fs::permissions(runtime, fs::perms::owner_all);
  }
};

TEST_F(InstanceLockTest, AnOwnerInAnotherProcessBlocksTheDirectoryUntilItIsKilled) {
  // The child reports through this pipe when its claim is made. Without that the parent could
  // claim first and the roles would be swapped.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other program: claims the directory and serves raise requests until killed.
    core::InstanceClaim claim = core::claim_instance(data, runtime.c_str());
    // One byte tells the whole result: 'o' only if the child has both the lock and a server to
    // answer with, since the parent goes on to test each of them.
    char outcome = claim.outcome == core::ClaimOutcome::owner && claim.server ? 'o' : 'x';
    ::write(ready[1], &outcome, 1);
    if (outcome != 'o') ::_exit(1);
    for (;;) {
      // Built anew in each pass, since answering a request adds a connection and removes it again.
      // Nothing ends this loop but the parent's SIGKILL, which leaves the child no chance to clean
      // up.
      std::vector<pollfd> watches;
      for (int fd : claim.server->fds()) watches.push_back({fd, POLLIN, 0});
      ::poll(watches.data(), watches.size(), -1);
      for (const pollfd& watch : watches) {
        if (watch.revents != 0) claim.server->handle_readable(watch.fd, 0);
      }
    }
  }
  ::close(ready[1]);
  char outcome = 0;
  // Blocks until the child has claimed the directory. The parent has closed its own writing end,
  // so a child that died early gives 0 here and fails the test instead of hanging it.
  ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(outcome, 'o');

  // The loser gets neither lock nor server, but it does learn the socket path, which is all it
  // needs to ask the owner to come forward.
  core::InstanceClaim second = core::claim_instance(data, runtime.c_str());
  EXPECT_EQ(second.outcome, core::ClaimOutcome::another_running);
  EXPECT_FALSE(second.lock.held());
  EXPECT_EQ(second.server, nullptr);
  std::string err;
  EXPECT_TRUE(core::request_raise(second.socket_path, EVENT_WAIT_MS, &err)) << err;

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The killed owner left its lock file and its socket behind; neither is in the way.
  EXPECT_TRUE(fs::exists(fs::path(data) / core::INSTANCE_LOCK_NAME));
  EXPECT_TRUE(fs::is_socket(second.socket_path));
  // The child has been waited for, so the kernel has closed its descriptors and its lock is gone
  // with them. The lock file that remains means nothing by itself, and the socket file is replaced
  // at the same path.
  core::InstanceClaim third = core::claim_instance(data, runtime.c_str());
  EXPECT_EQ(third.outcome, core::ClaimOutcome::owner) << third.reason;
  EXPECT_TRUE(third.lock.held());
  ASSERT_NE(third.server, nullptr) << third.reason;
  EXPECT_EQ(third.socket_path, second.socket_path);
}

TEST_F(InstanceLockTest, TheLockMovesAndIsReleasedByItsLastHolder) {
  core::InstanceLock first;
  std::string err;
  ASSERT_EQ(core::lock_data_dir(data, &first, &err), core::LockOutcome::acquired) << err;
  // The move empties its source, so just one object can release the lock; if both held it, the
  // first to be destroyed would let it go too early.
  core::InstanceLock moved(std::move(first));
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(moved.held());

  core::InstanceLock other;
  // The refusal comes although the same process holds the lock, so these tests can play two
  // programs without forking.
  EXPECT_EQ(core::lock_data_dir(data, &other, &err), core::LockOutcome::held);
  EXPECT_FALSE(other.held());

  core::InstanceLock assigned;
  assigned = std::move(moved);
  // Still held after the move assignment: the object assigned from must not have released the lock
  // on its way.
  EXPECT_EQ(core::lock_data_dir(data, &other, &err), core::LockOutcome::held);
  assigned.release();
  EXPECT_EQ(core::lock_data_dir(data, &other, &err), core::LockOutcome::acquired);
  EXPECT_TRUE(other.held());
}

TEST_F(InstanceLockTest, ADirectoryThatCannotBeWrittenLeavesTheProgramUnprotected) {
  std::string lock_path = (fs::path(data) / core::INSTANCE_LOCK_NAME).string();
  // Packs the result into one string because under root it is made in a child process and has to
  // come back through a pipe. The form is outcome, reason and lock state, parted by bars.
  auto attempt = [&] {
    core::InstanceClaim claim = core::claim_instance(data, runtime.c_str());
    std::string outcome = claim.outcome == core::ClaimOutcome::unprotected ? "unprotected" : "other";
    return outcome + "|" + claim.reason + "|" + (claim.lock.held() ? "held" : "free");
  };
  std::string result;
  if (is_root()) {
    // Mode 0711 lets the other user pass through both directories but not write in them, so the
    // failure comes from creating the lock file and not from reaching it.
    fs::permissions(temp.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(data, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    int output_fd;
    pid_t child = spawn_as_nobody(attempt, &output_fd);
    ASSERT_GE(child, 0);
    result = collect(child, output_fd);
    if (result == "no setuid") GTEST_SKIP() << "cannot drop root rights here";
  } else {
    // For an ordinary user mode 0500 is enough: the directory can be read and entered, but no file
    // can be made in it.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    result = attempt();
  }
  EXPECT_EQ(result, "unprotected|Permission denied: '" + lock_path + "'|free");
  EXPECT_FALSE(fs::exists(lock_path));
}

TEST_F(InstanceLockTest, AMissingDirectoryIsAFailure) {
  std::string gone = (fs::path(data) / "gone").string();
  core::InstanceLock lock;
  std::string err;
  EXPECT_EQ(core::lock_data_dir(gone, &lock, &err), core::LockOutcome::failed);
  EXPECT_EQ(err, "No such file or directory: '" + core::join_path(gone, core::INSTANCE_LOCK_NAME) + "'");
  // The claim passes on the lock's own message. A missing directory is "failed", unlike one that
  // exists but cannot be written, which is "unprotected" and lets the program run.
  core::InstanceClaim claim = core::claim_instance(gone, runtime.c_str());
  EXPECT_EQ(claim.outcome, core::ClaimOutcome::failed);
  EXPECT_EQ(claim.reason, err);
  EXPECT_FALSE(claim.lock.held());
}

// Whatever stands at the lock file's path, start-up goes on at once: anything but a regular file
// leaves the program unprotected, saying why. A FIFO there once blocked start-up for ever.
TEST_F(InstanceLockTest, ALockFileThatIsNoRegularFileNeverHoldsUpStartUp) {
  std::string lock_path = (fs::path(data) / core::INSTANCE_LOCK_NAME).string();
  std::string fifo = temp.path / "fifo";
  std::string plain = temp.path / "plain";
  struct Case {
    const char* label;
    // Puts the case's object at the lock path. It runs inside the loop because all cases use that
    // one path, which is cleared after each.
    std::function<void()> place;
    core::ClaimOutcome outcome;
    std::string reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock_path.c_str(), 0600), 0); }, core::ClaimOutcome::unprotected,
       "Is not a regular file: '" + lock_path + "'"},
      {"a link to a FIFO", [&] { fs::create_symlink(fifo, lock_path); }, core::ClaimOutcome::unprotected,
       "Is not a regular file: '" + lock_path + "'"},
      {"a link to a device", [&] { fs::create_symlink("/dev/null", lock_path); }, core::ClaimOutcome::unprotected,
       "Is not a regular file: '" + lock_path + "'"},
      {"a link to a regular file", [&] { fs::create_symlink(plain, lock_path); }, core::ClaimOutcome::owner, ""},
  };
  // The targets of the links are made once and outlive the cases; only what stands at the lock
  // path changes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write_text(plain, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.place();
    // Claiming runs in its own thread so that this one can notice if it blocks, as opening a FIFO
    // does until the other end is opened. The future would wait for the thread in its destructor
    // too, so a blocked open has to be let go before the test can end.
    auto claiming = std::async(std::launch::async, [&] { return core::claim_instance(data, runtime.c_str()); });
    if (claiming.wait_for(std::chrono::milliseconds(EVENT_WAIT_MS)) != std::future_status::ready) {
      // A writer lets the blocked open go, so the test ends instead of hanging.
      ::close(::open(lock_path.c_str(), O_WRONLY | O_NONBLOCK));
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      ADD_FAILURE() << "claiming the directory waited on the lock file";
    }
    core::InstanceClaim claim = claiming.get();
    EXPECT_EQ(claim.outcome, c.outcome);
    EXPECT_EQ(claim.reason, c.reason);
    EXPECT_EQ(claim.lock.held(), c.outcome == core::ClaimOutcome::owner);
    // Drops the lock and the server before the file is removed, so the next case starts with the
    // directory unclaimed.
    claim = core::InstanceClaim();
    fs::remove(lock_path);
  }
}

// ---- where the socket goes -----------------------------------------------

struct SocketPathTest : InstanceLockTest {
  std::vector<std::string> paths_for(const std::string& dir, const char* runtime_dir) {
    // The paths come in order of preference: a server is tried at the first and falls back to the
    // next.
    std::vector<std::string> paths;
    std::string err;
    EXPECT_TRUE(core::instance_socket_paths(dir, runtime_dir, &paths, &err)) << err;
    return paths;
  }
  std::string path_for(const std::string& dir, const char* runtime_dir) {
    std::vector<std::string> paths = paths_for(dir, runtime_dir);
    return paths.empty() ? "" : paths.front();
  }
};

TEST_F(SocketPathTest, TheRuntimeDirectoryIsUsedWhenSetAndUsable) {
  // The name in the data directory is fixed, since the directory itself already tells one owner
  // from another. In the shared runtime directory the name has to do that.
  std::string in_data = (fs::path(data) / "pennywren.sock").string();
  struct Case {
    const char* label;
    const char* runtime_dir;
    std::vector<std::string> expected;
  } cases[] = {
      {"unset", nullptr, {in_data}},
      {"empty", "", {in_data}},
      {"relative, so ignored", "run", {in_data}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(paths_for(data, c.runtime_dir), c.expected);
  }
  std::vector<std::string> both = paths_for(data, runtime.c_str());
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both.back(), in_data);  // where a start without the runtime directory looks
  std::string in_runtime = both.front();
  EXPECT_EQ(fs::path(in_runtime).parent_path(), runtime);
  std::string name = fs::path(in_runtime).filename();
  // Compares lengths only: 10 characters of prefix, 16 of digits and 5 of suffix make 31. The
  // digits depend on the temporary directory's name, so they cannot be written down here.
  EXPECT_EQ(name.size(), std::string("pennywren-0123456789abcdef.sock").size()) << name;
  EXPECT_EQ(name.rfind("pennywren-", 0), 0u) << name;
  EXPECT_TRUE(ends_with(name, ".sock")) << name;
}

TEST_F(SocketPathTest, EachDataDirectoryHasItsOwnSocketWhateverItsSpelling) {
  std::string other = temp.path / "other";
  fs::create_directory(other);
  // The name is derived from the data directory, so two owners with different directories can
  // share one runtime directory.
  EXPECT_NE(path_for(data, runtime.c_str()), path_for(other, runtime.c_str()));
  // The path is brought to one form before the name is made from it. Otherwise a second start
  // given another spelling would find the lock held but look for the owner at the wrong socket.
  EXPECT_EQ(path_for(data, runtime.c_str()), path_for(data + "/", runtime.c_str()));
  EXPECT_EQ(path_for(data, runtime.c_str()), path_for(data + "/./", runtime.c_str()));
  EXPECT_EQ(path_for(data, runtime.c_str()), path_for(other + "/../data", runtime.c_str()));
}

// Uses a fixed data directory so that the digits can be written out. It does not exist, which also
// shows that the name is made from the path alone and needs nothing on disk.
TEST_F(SocketPathTest, TheNameStaysTheSameAcrossVersions) {
  // A newer version must find the socket of an older one that is still running.
  EXPECT_EQ(path_for("/nonexistent/Pennywren", runtime.c_str()),
            (fs::path(runtime) / "pennywren-d252571675c97f5e.sock").string());
}

// An unusable runtime directory costs nothing but its place first in line: the data directory
// still takes the socket, and only when that is refused too is there no place at all.
TEST_F(SocketPathTest, AnUnusableRuntimeDirectoryLeavesTheDataDirectory) {
  std::string open_run = temp.path / "open-run";
  std::string sticky_run = temp.path / "sticky-run";
  std::string group_run = temp.path / "group-run";
  std::string linked_run = temp.path / "linked-run";
  std::string file_run = temp.path / "file-run";
  std::string linked_data = temp.path / "linked-data";
  fs::create_directory(open_run);
  fs::permissions(open_run, fs::perms::all);
  fs::create_directory(sticky_run);
  fs::permissions(sticky_run, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(group_run);
  fs::permissions(group_run, fs::perms::owner_all | fs::perms::group_all);
  // Links to directories that would do by themselves, so the link is the only thing there is to
  // object to.
  fs::create_directory_symlink(runtime, linked_run);
  write_text(file_run, "");
  fs::create_directory_symlink(data, linked_data);
  struct Case {
    const char* label;
    std::string runtime_dir;
    std::string reason;
  } cases[] = {
      {"writable by others", open_run, "Can be written by other users: '" + open_run + "'"},
      {"writable by all, sticky like /tmp", sticky_run, "Can be written by other users: '" + sticky_run + "'"},
      {"writable by the group", group_run, "Can be written by other users: '" + group_run + "'"},
      {"a link", linked_run, "Is a symbolic link, not a directory: '" + linked_run + "'"},
      {"a file", file_run, "Is not a directory: '" + file_run + "'"},
      {"missing", runtime + "/gone", "No such file or directory: '" + runtime + "/gone'"},
  };
  const std::string linked_data_reason = "Is a symbolic link, not a directory: '" + linked_data + "'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The runtime directory drops out without an error, because one usable place is enough for
    // success.
    EXPECT_EQ(paths_for(data, c.runtime_dir.c_str()), std::vector<std::string>{data + "/pennywren.sock"});

    std::vector<std::string> paths{"unchanged"};
    std::string err;
    // With the data directory reached through a link, both places are refused. The reasons then
    // come in the order the places were tried, joined by a semicolon, and the caller's list is
    // left as it was.
    EXPECT_FALSE(core::instance_socket_paths(linked_data, c.runtime_dir.c_str(), &paths, &err));
    EXPECT_EQ(err, c.reason + "; " + linked_data_reason);
    EXPECT_EQ(paths, std::vector<std::string>{"unchanged"});
  }
  std::vector<std::string> paths;
  std::string err;
  // With no runtime directory set there is just one place to refuse, so the message has a single
  // reason and no semicolon.
  EXPECT_FALSE(core::instance_socket_paths(linked_data, nullptr, &paths, &err));
  EXPECT_EQ(err, linked_data_reason);
}

TEST_F(SocketPathTest, AnotherUsersDirectoryIsRefused) {
  if (!is_root()) GTEST_SKIP() << "only root can give a directory away";
  // The directory keeps its mode of 0700, so only its owner can be the reason for turning it down.
  ASSERT_EQ(::chown(runtime.c_str(), NOBODY, NOBODY), 0);
  EXPECT_EQ(paths_for(data, runtime.c_str()), std::vector<std::string>{data + "/pennywren.sock"});
  ASSERT_EQ(::chown(data.c_str(), NOBODY, NOBODY), 0);
  std::vector<std::string> paths;
  std::string err;
  EXPECT_FALSE(core::instance_socket_paths(data, runtime.c_str(), &paths, &err));
  EXPECT_EQ(err, "Belongs to another user: '" + runtime + "'; Belongs to another user: '" + data + "'");
}

TEST_F(SocketPathTest, APathTooLongForASocketIsRefused) {
  // The loop runs past 107 bytes, the longest path a socket address takes here. Each round adds 29
  // bytes with the slash: a temporary path of 30 grows to 59, 88, 117 and then 146, where it
  // stops.
  fs::path deep = temp.path;
  while (deep.string().size() < 120) deep /= "a-rather-long-directory-name";
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_all);
  EXPECT_EQ(paths_for(data, deep.c_str()), std::vector<std::string>{data + "/pennywren.sock"});
  std::vector<std::string> paths;
  std::string err;
  // The deep directory is now data directory and runtime directory at once. Even the short name
  // pennywren.sock does not fit, so both reasons appear.
  EXPECT_FALSE(core::instance_socket_paths(deep.string(), deep.c_str(), &paths, &err));
  std::string expected_path = (deep / "pennywren-").string();
  EXPECT_EQ(err.rfind("Socket path is too long (", 0), 0u) << err;
  EXPECT_NE(err.find("at most 107): '" + expected_path), std::string::npos) << err;
  EXPECT_NE(err.find("; Socket path is too long"), std::string::npos) << err;
  EXPECT_FALSE(core::instance_socket_paths(deep.string(), nullptr, &paths, &err));
  EXPECT_EQ(err.rfind("Socket path is too long", 0), 0u) << err;
}

// ---- the owner's end -----------------------------------------------------

struct InstanceServerTest : ::testing::Test {
  TempDir temp;
  std::string path = temp.path / "pennywren.sock";

  std::unique_ptr<core::InstanceServer> start() {
    // Tests keep the returned server in a local variable, so it goes before the fixture's
    // temporary directory does and can still remove its socket file.
    std::string err;
    auto server = core::InstanceServer::start(path, &err);
    EXPECT_NE(server, nullptr) << err;
    return server;
  }
};

TEST_F(InstanceServerTest, ARaiseRequestIsAnsweredThroughAPrivateSocket) {
  mode_t previous = ::umask(0);  // the socket must be private whatever the umask
  auto server = start();
  ::umask(previous);
  ASSERT_NE(server, nullptr);
  struct stat info;
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(server->path(), path);
  EXPECT_EQ(server->fds(), std::vector<int>{server->listen_fd()});
  // Non-blocking, so a call to accept with no client waiting returns instead of stopping the event
  // loop; close-on-exec, so a program started from this one does not inherit the listener and keep
  // it alive.
  EXPECT_NE(::fcntl(server->listen_fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(server->listen_fd(), F_GETFD) & FD_CLOEXEC, 0);

  // The second round shows that the server goes on serving after an answer and that nothing of the
  // first connection is left to upset the count.
  for (int round = 0; round < 2; ++round) {
    bool answered = false;
    std::string err;
    // The request blocks until it is answered, so it needs its own thread while this one runs the
    // server. Its results are read only after join(), which makes the thread's writes visible
    // here.
    std::thread client([&] { answered = core::request_raise(path, EVENT_WAIT_MS, &err); });
    Driver driver{*server};
    bool done = driver.run_until([&] { return driver.completed == 1; });
    client.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(answered) << err;
    EXPECT_EQ(server->connection_count(), 0u);
  }
}

// The socket file is private from the moment it exists, and the umask is never touched for it: other
// threads create files meanwhile. Under a umask of 022 a socket file left to the umask would be
// 0755, which is no lock on connecting, but a changed umask would leak into their files.
TEST_F(InstanceServerTest, TheSocketIsPrivateWithoutTouchingTheUmask) {
  // Left to the umask, a socket made with mode 0777 would come out as 0755, 0777 and 0700 under
  // these three; 0600 is expected under each.
  for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    mode_t previous = ::umask(mask);
    // Read after the test's own umask() call, which counts as well, so that whatever is added from
    // here on comes from starting the server.
    int calls = umask_calls;
    auto server = start();
    EXPECT_EQ(umask_calls, calls) << "the umask was changed";
    ::umask(previous);
    ASSERT_NE(server, nullptr);
    struct stat info;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(InstanceServerTest, AnythingButTheRequestIsClosedWithoutAnAnswer) {
  auto server = start();
  ASSERT_NE(server, nullptr);
  struct Case {
    const char* label;
    // The request is exactly "raise" and a newline. The NUL case has the same six bytes in length,
    // so it must be turned down for its content.
    std::string bytes;
    bool hang_up;  // close the sending side after the bytes
  } cases[] = {
      {"garbage", "hello\n", false},
      {"the request in capitals", "RAISE\n", false},
      {"the request and more", "raise\nraise\n", false},
      {"a 100 KB message", std::string(100 * 1024, 'a'), false},
      {"the request's start and more than 64 bytes", "rai" + std::string(100, 's'), false},
      {"half the request, then hanging up", "rai", true},
      {"nothing, then hanging up", "", true},
      {"a NUL byte", std::string("rai\0e\n", 6), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int client = connect_raw(path);
    ASSERT_GE(client, 0);
    send_text(client, c.bytes);
    // Closes only the sending direction: the server sees the end of the input, while the client
    // could still read an answer if one came.
    if (c.hang_up) ::shutdown(client, SHUT_WR);
    Driver driver{*server};
    // The connection has to be seen open before it is seen closed. This relies on the listener's
    // call only accepting; bytes that are already waiting are read in a later round.
    EXPECT_TRUE(driver.run_until([&] { return server->connection_count() == 1; }));
    EXPECT_TRUE(driver.run_until([&] { return server->connection_count() == 0; }));
    EXPECT_EQ(driver.completed, 0);
    EXPECT_EQ(read_until_closed(client), "");
    ::close(client);
  }
}

TEST_F(InstanceServerTest, ARequestSplitOverSeveralWritesIsAccepted) {
  auto server = start();
  ASSERT_NE(server, nullptr);
  int client = connect_raw(path);
  ASSERT_GE(client, 0);
  Driver driver{*server};
  ASSERT_TRUE(driver.run_until([&] { return server->connection_count() == 1; }));
  // Each piece is read before the next is sent, so the server really meets them apart and has to
  // keep what came before. An incomplete request that could still become the right one leaves the
  // connection open.
  for (const char* part : {"ra", "is", "e"}) {
    send_text(client, part);
    ASSERT_TRUE(driver.read_connections_once());
    EXPECT_EQ(server->connection_count(), 1u) << part;
  }
  EXPECT_EQ(driver.completed, 0);
  send_text(client, "\n");
  ASSERT_TRUE(driver.read_connections_once());
  EXPECT_EQ(driver.completed, 1);
  EXPECT_EQ(read_until_closed(client), "ok\n");
  ::close(client);
}

TEST_F(InstanceServerTest, AStalledClientHoldsUpNobodyAndIsDroppedAfterTheDeadline) {
  auto server = start();
  ASSERT_NE(server, nullptr);
  // With no connection open there is nothing to time out, and -1 says so.
  EXPECT_EQ(server->next_deadline_ms(), -1);
  Driver driver{*server};
  driver.now_ms = 10000;
  int stalled = connect_raw(path);
  ASSERT_GE(stalled, 0);
  send_text(stalled, "rai");
  ASSERT_TRUE(driver.run_until([&] { return server->connection_count() == 1; }));
  ASSERT_TRUE(driver.read_connections_once());
  // The server has been shown no time but 10000 so far, so this is 2000 ms of patience plus one:
  // the first moment at which the connection may be dropped.
  EXPECT_EQ(server->next_deadline_ms(), 12001);

  // Within the stalled client's time, so the second request has to be served beside it and not
  // after it is gone.
  driver.now_ms = 11000;
  bool answered = false;
  std::string err;
  std::thread client([&] { answered = core::request_raise(path, EVENT_WAIT_MS, &err); });
  EXPECT_TRUE(driver.run_until([&] { return driver.completed == 1; }));
  client.join();
  EXPECT_TRUE(answered) << err;
  // The one left is the stalled client; the answered one is closed.
  EXPECT_EQ(server->connection_count(), 1u);

  // No client is waiting on the listener, so this call only brings the time. At 12000 the
  // connection is kept and at 12001 it is dropped, which puts the limit on the exact millisecond
  // promised by next_deadline_ms.
  EXPECT_EQ(server->handle_readable(server->listen_fd(), 12000), 0);
  EXPECT_EQ(server->connection_count(), 1u);
  EXPECT_EQ(server->handle_readable(server->listen_fd(), 12001), 0);
  EXPECT_EQ(server->connection_count(), 0u);
  EXPECT_EQ(server->next_deadline_ms(), -1);
  EXPECT_EQ(read_until_closed(stalled), "");
  ::close(stalled);
}

TEST_F(InstanceServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  auto server = start();
  ASSERT_NE(server, nullptr);
  std::vector<int> clients;
  // Runs up to and including the cap, which makes one client more than the server keeps.
  for (size_t i = 0; i <= core::MAX_CONNECTIONS; ++i) {
    clients.push_back(connect_raw(path));
    ASSERT_GE(clients.back(), 0);
  }
  // A single call takes in the whole queue. Clients are accepted in the order they connected, so
  // the one turned away is the last.
  EXPECT_EQ(server->handle_readable(server->listen_fd(), 0), 0);
  EXPECT_EQ(server->connection_count(), core::MAX_CONNECTIONS);
  EXPECT_EQ(read_until_closed(clients.back()), "");
  // The ones kept are still served.
  send_text(clients.front(), "raise\n");
  Driver driver{*server};
  EXPECT_TRUE(driver.run_until([&] { return driver.completed == 1; }));
  EXPECT_EQ(read_until_closed(clients.front()), "ok\n");
  for (int fd : clients) ::close(fd);
}

// Once handed to watches, the server never closes a descriptor itself: a connection ends, and the
// server ends, by destroying the watches, which close their descriptors only after letting go.
TEST_F(InstanceServerTest, HandedOverDescriptorsAreClosedOnlyByTheirWatches) {
  // Stands in for the event loop's watch. A descriptor the server closed before destroying its
  // watch would leave the loop holding a closed one.
  struct RecordingWatch : core::DescriptorWatch {
    RecordingWatch(int fd, std::vector<std::string>* log) : fd(fd), log(log) {}
    ~RecordingWatch() override {
      // fcntl fails on a descriptor that is no longer open, which tells whether the server closed
      // it first. The check must come before this watch's own close.
      log->push_back(::fcntl(fd, F_GETFD) == -1 ? "closed before its watch went" : "closed by its watch");
      ::close(fd);
    }
    int fd;
    std::vector<std::string>* log;
  };
  auto server = start();
  ASSERT_NE(server, nullptr);
  std::vector<int> watched;
  std::vector<std::string> log;
  // The factory is called at once for the listener and later for each connection accepted. The
  // server keeps the watch it returns and ends the connection by destroying it.
  server->watch_with([&](int fd) {
    watched.push_back(fd);
    return std::make_unique<RecordingWatch>(fd, &log);
  });
  EXPECT_EQ(watched, std::vector<int>{server->listen_fd()});

  struct Case {
    const char* label;
    std::string bytes;
    bool stalls;  // dropped at its deadline
    std::string reply;
  } cases[] = {
      {"the request", "raise\n", false, "ok\n"},
      {"garbage", "hello\n", false, ""},
      {"half the request, then nothing", "rai", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Entries are counted per case, and a second client's watch would otherwise add to the first
    // one's.
    log.clear();
    int client = connect_raw(path);
    ASSERT_GE(client, 0);
    send_text(client, c.bytes);
    Driver driver{*server};
    ASSERT_TRUE(driver.run_until([&] { return server->connection_count() == 1; }));
    EXPECT_EQ(watched.back(), server->fds().back());  // the new connection has its watch
    if (c.stalls) {
      // Takes in the half request first, so the connection is dropped for its age with input
      // pending and not before it was read.
      ASSERT_TRUE(driver.read_connections_once());
      // The driver's clock stands at 0, so one millisecond past the limit is the earliest time at
      // which the connection counts as stale.
      server->drop_stale(core::REQUEST_DEADLINE_MS + 1);
    }
    EXPECT_TRUE(driver.run_until([&] { return server->connection_count() == 0; }));
    // Exactly one entry: the connection's watch went, while the listener's stays for the next
    // case.
    EXPECT_EQ(log, std::vector<std::string>{"closed by its watch"});
    EXPECT_EQ(read_until_closed(client), c.reply);
    ::close(client);
  }

  // A connection still open when the server goes is closed by its watch too, and so is the listener.
  log.clear();
  int client = connect_raw(path);
  ASSERT_GE(client, 0);
  Driver driver{*server};
  ASSERT_TRUE(driver.run_until([&] { return server->connection_count() == 1; }));
  server.reset();
  // Two entries, one for the open connection and one for the listener, and neither descriptor was
  // closed ahead of its watch.
  EXPECT_EQ(log, (std::vector<std::string>{"closed by its watch", "closed by its watch"}));
  EXPECT_EQ(read_until_closed(client), "");
  ::close(client);
}

TEST_F(InstanceServerTest, ADeadSocketOfOursIsReplaced) {
  int dead = bare_socket(path, false);
  ASSERT_GE(dead, 0);
  ::close(dead);  // as a killed owner leaves it
  // Closing a bound Unix socket does not remove its file, so the path is still taken and a plain
  // bind there would fail.
  ASSERT_TRUE(fs::is_socket(path));
  auto server = start();
  ASSERT_NE(server, nullptr);
  bool answered = false;
  std::string err;
  std::thread client([&] { answered = core::request_raise(path, EVENT_WAIT_MS, &err); });
  Driver driver{*server};
  EXPECT_TRUE(driver.run_until([&] { return driver.completed == 1; }));
  client.join();
  EXPECT_TRUE(answered) << err;
}

TEST_F(InstanceServerTest, AnythingElseInTheWayIsLeftAlone) {
  struct Case {
    const char* label;
    std::function<void()> place;
    // Checked after the refusal, since an error message alone would not show that the object at
    // the path was spared.
    std::function<bool()> still_there;
    std::string reason;
  } cases[] = {
      {"a regular file", [&] { write_text(path, "keep me"); }, [&] { return read_text(path) == "keep me"; },
       "Something other than a socket is in the way; left as it is"},
      {"a directory", [&] { fs::create_directory(path); }, [&] { return fs::is_directory(path); },
       "Something other than a socket is in the way; left as it is"},
      {"a link to a dead socket",
       [&] {
         std::string target = temp.path / "target.sock";
         ::close(bare_socket(target, false));
         // The target by itself would be a dead socket that may be replaced, so the refusal shows
         // that the server judges the link and does not follow it.
         fs::create_symlink(target, path);
       },
       [&] { return fs::is_symlink(path); }, "Something other than a socket is in the way; left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.place();
    std::string err;
    EXPECT_EQ(core::InstanceServer::start(path, &err), nullptr);
    EXPECT_EQ(err, c.reason + ": '" + path + "'");
    EXPECT_TRUE(c.still_there());
    fs::remove_all(path);
  }
}

TEST_F(InstanceServerTest, ALiveSocketInTheWayKeepsWorking) {
  int other = bare_socket(path, true);
  ASSERT_GE(other, 0);
  std::string err;
  // A socket that still accepts connections has a living owner. Replacing its file would cut that
  // owner off from new clients, so the start fails instead.
  EXPECT_EQ(core::InstanceServer::start(path, &err), nullptr);
  EXPECT_EQ(err, "Another program is listening on the socket: '" + path + "'");
  // Connecting by path works only if the file still leads to the other listener, which shows that
  // it was not removed or replaced.
  int client = connect_raw(path);
  EXPECT_GE(client, 0);
  ::close(client);
  ::close(other);
}

TEST_F(InstanceServerTest, AnotherUsersSocketInTheWayIsLeftAlone) {
  if (!is_root()) GTEST_SKIP() << "only root can give a socket away";
  ::close(bare_socket(path, false));
  // The socket is as dead as one that would be replaced; its owner is the only difference.
  ASSERT_EQ(::chown(path.c_str(), NOBODY, NOBODY), 0);
  std::string err;
  EXPECT_EQ(core::InstanceServer::start(path, &err), nullptr);
  EXPECT_EQ(err, "Another user's socket is in the way; left as it is: '" + path + "'");
  EXPECT_TRUE(fs::is_socket(path));
}

TEST_F(InstanceServerTest, AnotherUsersConnectionIsClosedUnanswered) {
  if (!is_root()) GTEST_SKIP() << "only root can connect as another user";
  auto server = start();
  ASSERT_NE(server, nullptr);
  // Opened up only so the other user can reach it at all.
  ::chmod(temp.path.c_str(), 0755);
  ::chmod(path.c_str(), 0666);
  int output_fd;
  pid_t child = spawn_as_nobody(
      [&] {
        std::string err;
        // Returns the error text, so the parent can tell in which way the client was shut out.
        return core::request_raise(path, EVENT_WAIT_MS, &err) ? std::string("answered") : err;
      },
      &output_fd);
  ASSERT_GE(child, 0);
  // The event loop runs until the other user's client has finished.
  for (;;) {
    // The child's output is put first and the server's descriptors follow from index 1. The child
    // writes once its request has ended, and that is the sign to stop.
    std::vector<pollfd> watches{{output_fd, POLLIN, 0}};
    for (int fd : server->fds()) watches.push_back({fd, POLLIN, 0});
    ASSERT_GT(::poll(watches.data(), watches.size(), EVENT_WAIT_MS), 0);
    if (watches[0].revents != 0) break;
    for (size_t i = 1; i < watches.size(); ++i) {
      if (watches[i].revents != 0) {
        // Zero for each event: nothing the other user sends may count as a completed raise
        // request.
        EXPECT_EQ(server->handle_readable(watches[i].fd, 0), 0);
      }
    }
  }
  std::string output = collect(child, output_fd);
  if (output == "no setuid") GTEST_SKIP() << "cannot drop root rights here";
  // Depending on how far the client got before it was shut out.
  std::set<std::string> shut_out = {
      "The running Pennywren closed the connection without answering: '" + path + "'",
      "Broken pipe: '" + path + "'",
      "Connection reset by peer: '" + path + "'",
  };
  EXPECT_EQ(shut_out.count(output), 1u) << output;
  EXPECT_EQ(server->connection_count(), 0u);
}

TEST_F(InstanceServerTest, TheSocketFileGoesWithTheServerUnlessSomethingReplacedIt) {
  auto server = start();
  ASSERT_NE(server, nullptr);
  server.reset();
  // symlink_status looks at the path itself, so even a dangling link left there would be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));

  server = start();
  ASSERT_NE(server, nullptr);
  // Another file takes the path while the server runs. On its way out the server must see that the
  // file is no longer its socket, or it would delete what belongs to someone else.
  fs::remove(path);
  write_text(path, "someone else's");
  server.reset();
  EXPECT_EQ(read_text(path), "someone else's");
}

TEST_F(InstanceServerTest, APathTooLongForASocketFailsCleanly) {
  // A single name of 120 bytes is too long for a socket address before the directory is even
  // counted, though a file system takes it.
  std::string long_path = (temp.path / std::string(120, 's')).string();
  std::string err;
  EXPECT_EQ(core::InstanceServer::start(long_path, &err), nullptr);
  EXPECT_EQ(err, "Socket path is too long (" + std::to_string(long_path.size()) + " bytes, at most 107): '" +
                     long_path + "'");
  err.clear();
  EXPECT_FALSE(core::request_raise(long_path, EVENT_WAIT_MS, &err));
  EXPECT_EQ(err.rfind("Socket path is too long", 0), 0u) << err;
}

// ---- the asking end ------------------------------------------------------

struct RequestRaiseTest : InstanceServerTest {};

TEST_F(RequestRaiseTest, NobodyListeningIsReportedAtOnce) {
  std::string err;
  EXPECT_FALSE(core::request_raise(path, EVENT_WAIT_MS, &err));
  // No file at the path and a file without a listener are told apart by the system's own message.
  // Both come back without using up the time allowed.
  EXPECT_EQ(err, "No such file or directory: '" + path + "'");
  ::close(bare_socket(path, false));
  EXPECT_FALSE(core::request_raise(path, EVENT_WAIT_MS, &err));
  EXPECT_EQ(err, "Connection refused: '" + path + "'");
}

TEST_F(RequestRaiseTest, AnOwnerThatNeverAnswersIsGivenUpOnAfterTheTimeout) {
  int silent = bare_socket(path, true);  // listens, never accepts
  ASSERT_GE(silent, 0);
  struct Case {
    int timeout_ms;
    // The message names the time in whole seconds where it can, so 1000 ms reads as "1 second". A
    // timeout of 0 is raised to 1 ms and reported as such.
    const char* said;
  } cases[] = {{150, "150 ms"}, {1000, "1 second"}, {0, "1 ms"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout_ms);
    std::string err;
    EXPECT_FALSE(core::request_raise(path, c.timeout_ms, &err));
    EXPECT_EQ(err, std::string("the running Pennywren did not answer within ") + c.said);
  }
  ::close(silent);
}

TEST_F(RequestRaiseTest, AnyAnswerButTheReplyIsAFailure) {
  struct Case {
    const char* label;
    std::string reply;
    std::string reason;
  } cases[] = {
      {"a refusal", "no\n", "Unexpected answer from the running Pennywren"},
      {"the reply and more", "ok\nmore", "Unexpected answer from the running Pennywren"},
      {"the reply without its end", "ok", "The running Pennywren closed the connection without answering"},
      {"silence, then closing", "", "The running Pennywren closed the connection without answering"},
  };
  // One listener serves all cases; each thread accepts one connection from it and closes that
  // connection again.
  int listener = bare_socket(path, true);
  ASSERT_GE(listener, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string received;
    std::thread fake_owner([&] {
      int connection = ::accept(listener, nullptr, nullptr);
      // Six bytes hold "raise" and its newline. The loop gathers them over short reads, and the
      // request is taken in whole before the answer, so the close that follows leaves no unread
      // input behind.
      char buffer[6];
      size_t got = 0;
      while (got < sizeof buffer) {
        ssize_t n = ::read(connection, buffer + got, sizeof buffer - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      received.assign(buffer, got);
      ::write(connection, c.reply.data(), c.reply.size());
      ::close(connection);
    });
    std::string err;
    EXPECT_FALSE(core::request_raise(path, EVENT_WAIT_MS, &err));
    // Joined before `received` is looked at, since the thread writes it.
    fake_owner.join();
    EXPECT_EQ(received, "raise\n");
    EXPECT_EQ(err, c.reason + ": '" + path + "'");
  }
  ::close(listener);
}

// ---- claiming at start-up ------------------------------------------------

struct ClaimTest : InstanceLockTest {};

TEST_F(ClaimTest, TheSecondStartAsksTheFirstToComeToTheFront) {
  core::InstanceClaim first = core::claim_instance(data, runtime.c_str());
  ASSERT_EQ(first.outcome, core::ClaimOutcome::owner) << first.reason;
  EXPECT_TRUE(first.lock.held());
  ASSERT_NE(first.server, nullptr) << first.reason;
  EXPECT_EQ(fs::path(first.socket_path).parent_path(), runtime);
  EXPECT_EQ(first.server->path(), first.socket_path);
  EXPECT_EQ(first.reason, "");

  core::InstanceClaim second = core::claim_instance(data, runtime.c_str());
  EXPECT_EQ(second.outcome, core::ClaimOutcome::another_running);
  // Both starts arrive at the same path from the same two directories; the first hands nothing
  // over to the second.
  EXPECT_EQ(second.socket_path, first.socket_path);
  bool answered = false;
  std::string err;
  std::thread client([&] { answered = core::request_raise(second.socket_path, EVENT_WAIT_MS, &err); });
  Driver driver{*first.server};
  EXPECT_TRUE(driver.run_until([&] { return driver.completed == 1; }));
  client.join();
  EXPECT_TRUE(answered) << err;
}

TEST_F(ClaimTest, WithoutARuntimeDirectoryTheSocketSitsInTheDataDirectory) {
  core::InstanceClaim claim = core::claim_instance(data, nullptr);
  ASSERT_EQ(claim.outcome, core::ClaimOutcome::owner) << claim.reason;
  ASSERT_NE(claim.server, nullptr) << claim.reason;
  EXPECT_EQ(claim.socket_path, (fs::path(data) / "pennywren.sock").string());
}

TEST_F(ClaimTest, AnOwnerWithoutARaiseChannelStillOwnsTheDirectory) {
  std::string blocked_socket = (fs::path(data) / "pennywren.sock").string();
  std::string unsafe_runtime = temp.path / "open-run";
  fs::create_directory(unsafe_runtime);
  fs::permissions(unsafe_runtime, fs::perms::all);
  struct Case {
    const char* label;
    const char* runtime_dir;
    std::string reason;
  } cases[] = {
      {"a file where the socket goes", nullptr,
       "Something other than a socket is in the way; left as it is: '" + blocked_socket + "'"},
      {"an unsafe runtime directory and a file where the socket goes", unsafe_runtime.c_str(),
       "Something other than a socket is in the way; left as it is: '" + blocked_socket + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written anew for each case and removed at its end, because a regular file at the socket's
    // path is what keeps the server from starting.
    write_text(blocked_socket, "");
    core::InstanceClaim first = core::claim_instance(data, c.runtime_dir);
    // The lock alone decides who owns the directory. Without a server the owner merely cannot be
    // asked to come forward, and the reason says why.
    EXPECT_EQ(first.outcome, core::ClaimOutcome::owner);
    EXPECT_TRUE(first.lock.held());
    EXPECT_EQ(first.server, nullptr);
    EXPECT_EQ(first.socket_path, blocked_socket);
    EXPECT_EQ(first.reason, c.reason);

    core::InstanceClaim second = core::claim_instance(data, c.runtime_dir);
    EXPECT_EQ(second.outcome, core::ClaimOutcome::another_running);
    // The second start still lists the place where a socket would be. Connecting to a regular file
    // is refused, so its raise request fails at once with that path in the message.
    EXPECT_EQ(second.socket_paths, std::vector<std::string>{blocked_socket});
    std::string err;
    EXPECT_FALSE(core::request_raise(second.socket_paths, EVENT_WAIT_MS, &err));
    EXPECT_EQ(err, "Connection refused: '" + blocked_socket + "'");
    fs::remove(blocked_socket);
  }
}

TEST_F(ClaimTest, WithNowhereForTheSocketTheOwnerSaysWhy) {
  std::string unsafe_runtime = temp.path / "open-run";
  std::string linked_data = temp.path / "linked-data";
  fs::create_directory(unsafe_runtime);
  fs::permissions(unsafe_runtime, fs::perms::all);
  fs::create_directory_symlink(data, linked_data);
  // The lock is taken through the link without trouble; only the socket is refused there, so this
  // start owns the directory but has no path to offer.
  core::InstanceClaim first = core::claim_instance(linked_data, unsafe_runtime.c_str());
  EXPECT_EQ(first.outcome, core::ClaimOutcome::owner);
  EXPECT_EQ(first.server, nullptr);
  EXPECT_TRUE(first.socket_paths.empty());
  EXPECT_EQ(first.socket_path, "");
  EXPECT_EQ(first.reason, "Can be written by other users: '" + unsafe_runtime +
                              "'; Is a symbolic link, not a directory: '" + linked_data + "'");
  core::InstanceClaim second = core::claim_instance(linked_data, unsafe_runtime.c_str());
  EXPECT_EQ(second.outcome, core::ClaimOutcome::another_running);
  // There is no socket to ask, so the second start reports the same two reasons as the first.
  EXPECT_EQ(second.reason, first.reason);
}

// A runtime directory that cannot hold the socket sends it to the data directory, where a second
// start, whose runtime directory is just as unusable, finds it and brings the first to the front.
TEST_F(ClaimTest, AnUnusableRuntimeDirectoryStillLetsTheSecondStartRaiseTheFirst) {
  std::string in_data = (fs::path(data) / "pennywren.sock").string();
  struct Case {
    const char* label;
    std::function<void()> make;  // makes `runtime` unusable
    bool only_as_root;
  } cases[] = {
      {"missing", [&] { fs::remove(runtime); }, false},
      {"writable by all, sticky like /tmp",
       [&] { fs::permissions(runtime, fs::perms::all | fs::perms::sticky_bit); }, false},
      {"writable by the group", [&] { fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_all); }, false},
      {"another user's", [&] { ASSERT_EQ(::chown(runtime.c_str(), NOBODY, NOBODY), 0); }, true},
      // Root may write anywhere; a mode cannot make this one unwritable to it.
      {"not writable", [&] { fs::permissions(runtime, fs::perms::owner_read | fs::perms::owner_exec); }, false},
      {"something else where the socket goes",
       [&] {
         std::vector<std::string> paths;
         std::string err;
         ASSERT_TRUE(core::instance_socket_paths(data, runtime.c_str(), &paths, &err)) << err;
         // The path is worked out while the runtime directory is still good and stays first in the
         // list. Here the fallback happens later, when a server cannot be started at that path.
         write_text(paths.front(), "");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.only_as_root && !is_root()) continue;
    // Rebuilds the directory, since the case before may have removed it, filled it or changed its
    // mode or owner.
    fs::remove_all(runtime);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    c.make();
    core::InstanceClaim first = core::claim_instance(data, runtime.c_str());
    ASSERT_EQ(first.outcome, core::ClaimOutcome::owner) << first.reason;
    ASSERT_NE(first.server, nullptr) << first.reason;
    // For root the mode is no hindrance and the socket may sit in the runtime directory, so only
    // the check of its place is left out; raising the first start must work either way.
    bool root_writes_anyway = is_root() && std::string(c.label) == "not writable";
    if (!root_writes_anyway) {
      EXPECT_EQ(first.socket_path, in_data);
    }

    core::InstanceClaim second = core::claim_instance(data, runtime.c_str());
    EXPECT_EQ(second.outcome, core::ClaimOutcome::another_running);
    bool answered = false;
    std::string err;
    // Passes the whole list of paths, not just the first, so the owner is found even when it had
    // to fall back to a later one.
    std::thread client([&] { answered = core::request_raise(second.socket_paths, EVENT_WAIT_MS, &err); });
    Driver driver{*first.server};
    EXPECT_TRUE(driver.run_until([&] { return driver.completed == 1; }));
    client.join();
    EXPECT_TRUE(answered) << err;
    std::error_code ignored;
    // Gives the permissions back for the next case and the cleanup. The error is ignored because
    // the "missing" case leaves no directory to change.
    fs::permissions(runtime, fs::perms::owner_all, ignored);
  }
}

// ---- keeping the claim ---------------------------------------------------

// The data directory deleted and restored from a copy while the owner runs, as `rm -rf` then `cp -a`
// do: the copy has a lock file of its own, nobody's lock, and a dead copy of a socket found there.
struct RenewTest : ClaimTest {
  std::string backup = temp.path / "backup";
  std::string lock_path = core::join_path(data, core::INSTANCE_LOCK_NAME);

  void replace_data_dir(bool with_lock_file = true) {
    fs::remove_all(backup);
    fs::create_directory(backup);
    for (const auto& entry : fs::directory_iterator(data)) {
      std::string name = entry.path().filename();
      if (entry.is_regular_file() && (with_lock_file || name != core::INSTANCE_LOCK_NAME)) {
        // The copy is a new file, and a lock belongs to the file it was taken on. The owner keeps
        // its lock on the deleted original while the file now at the path is free.
        fs::copy_file(entry.path(), fs::path(backup) / name);
      } else if (entry.is_socket()) {
        ::close(bare_socket(backup + "/" + name, false));
      }
    }
    fs::remove_all(data);
    // The copy arrives under the old name in one step, so the path is the same but the directory
    // behind it is another.
    fs::rename(backup, data);
  }

  // True when another process (or another open file) cannot lock the directory.
  bool locked() {
    // Lives only for this call: if the probe does get the lock, it lets go again on return and
    // leaves the directory as it was.
    core::InstanceLock probe;
    std::string err;
    return core::lock_data_dir(data, &probe, &err) == core::LockOutcome::held;
  }

  // True when the owner answers a second start that asks the way it would.
  bool answers(core::InstanceClaim& owner) {
    // Asks as a real second start would, by claiming first. If that claim does not find the
    // directory held, there is no owner to ask and the answer is false.
    core::InstanceClaim second = core::claim_instance(data, runtime_dir);
    if (second.outcome != core::ClaimOutcome::another_running) return false;
    bool answered = false;
    std::string err;
    std::thread client([&] { answered = core::request_raise(second.socket_paths, EVENT_WAIT_MS, &err); });
    Driver driver{*owner.server};
    driver.run_until([&] { return driver.completed == 1; });
    client.join();
    return answered;
  }

  const char* runtime_dir = nullptr;
};

TEST_F(RenewTest, AReplacedDirectoryIsClaimedAgainWithItsRaiseChannel) {
  struct Case {
    const char* label;
    const char* runtime_dir;
    bool same_server;  // the socket outside the data directory is still in place
  } cases[] = {
      {"socket in the runtime directory", runtime.c_str(), true},
      {"socket in the data directory", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    runtime_dir = c.runtime_dir;
    core::InstanceClaim owner = core::claim_instance(data, runtime_dir);
    ASSERT_EQ(owner.outcome, core::ClaimOutcome::owner) << owner.reason;
    ASSERT_NE(owner.server, nullptr) << owner.reason;
    // With nothing changed on disk a look must do nothing; it would otherwise swap the server
    // under a running event loop.
    core::Renewal nothing = core::renew_claim(owner);
    EXPECT_EQ(nothing.outcome, core::RenewOutcome::unchanged);
    EXPECT_FALSE(nothing.server_replaced);

    replace_data_dir();
    EXPECT_FALSE(locked()) << "the owner's lock went with the old directory";
    core::Renewal renewal = core::renew_claim(owner);
    EXPECT_EQ(renewal.outcome, core::RenewOutcome::renewed) << renewal.reason;
    // A socket in the runtime directory is untouched by the replacement and its server carries on.
    // One in the data directory went with it, so a new server is made and the caller has to watch
    // new descriptors.
    EXPECT_EQ(renewal.server_replaced, !c.same_server);
    ASSERT_NE(owner.server, nullptr);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(answers(owner));
    // The renewed claim now belongs to the new directory, so the next look is quiet again.
    EXPECT_EQ(core::renew_claim(owner).outcome, core::RenewOutcome::unchanged);
    owner = core::InstanceClaim();
    fs::remove_all(data);
    fs::create_directory(data);
  }
}

TEST_F(RenewTest, AMissingDirectoryIsWaitedForAndOneWithoutALockFileGetsOneAtTheSecondLook) {
  core::InstanceClaim owner = core::claim_instance(data, nullptr);
  ASSERT_NE(owner.server, nullptr) << owner.reason;
  fs::rename(data, backup);
  // While the directory is gone the owner waits; it must not create the directory itself, as that
  // could get in the way of whoever is restoring it.
  EXPECT_EQ(core::renew_claim(owner).outcome, core::RenewOutcome::unchanged);
  EXPECT_FALSE(fs::exists(data));

  fs::create_directory(data);
  // Maybe a directory on its way out: nothing is made in it yet.
  EXPECT_EQ(core::renew_claim(owner).outcome, core::RenewOutcome::unchanged);
  EXPECT_TRUE(fs::is_empty(data));
  // The second look finds the directory still there without a lock file, and only now makes one
  // and locks it.
  core::Renewal renewal = core::renew_claim(owner);
  EXPECT_EQ(renewal.outcome, core::RenewOutcome::renewed) << renewal.reason;
  EXPECT_TRUE(locked());
  EXPECT_TRUE(answers(owner));
}

TEST_F(RenewTest, ALockThatCannotBeTakenIsReportedOnceAndTheOwnerRunsOn) {
  struct Case {
    const char* label;
    std::function<void(core::InstanceLock*)> take;  // what the replaced directory's lock file meets
    core::RenewOutcome outcome;
    std::string reason;
  } cases[] = {
      {"another process got there first",
       [&](core::InstanceLock* other) {
         std::string err;
         ASSERT_EQ(core::lock_data_dir(data, other, &err), core::LockOutcome::acquired) << err;
       },
       core::RenewOutcome::held, lock_path},
      {"a FIFO as the lock file",
       [&](core::InstanceLock*) {
         fs::remove(lock_path);
         ASSERT_EQ(::mkfifo(lock_path.c_str(), 0600), 0);
       },
       core::RenewOutcome::failed, "Is not a regular file: '" + lock_path + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    core::InstanceClaim owner = core::claim_instance(data, runtime.c_str());
    ASSERT_NE(owner.server, nullptr) << owner.reason;
    replace_data_dir();
    // Declared outside `take` so that a lock taken there lasts through the looks below, until it
    // is released on purpose.
    core::InstanceLock other;
    c.take(&other);
    core::Renewal renewal = core::renew_claim(owner);
    EXPECT_EQ(renewal.outcome, c.outcome);
    EXPECT_EQ(renewal.reason, c.reason);
    EXPECT_FALSE(renewal.server_replaced);
    EXPECT_NE(owner.server, nullptr);
    EXPECT_TRUE(owner.lock.held());  // the old lock, for what it is worth
    // The same obstacle is reported only once. Later looks give "unchanged", so a caller that
    // looks again and again does not repeat its warning.
    for (int look = 0; look < 3; ++look) EXPECT_EQ(core::renew_claim(owner).outcome, core::RenewOutcome::unchanged);

    // Once the lock file can be had, the next look takes it.
    other.release();
    // In the FIFO case releasing the other lock changes nothing, so a regular file has to take the
    // FIFO's place before the lock can be had.
    if (!fs::is_regular_file(lock_path)) {
      fs::remove(lock_path);
      write_text(lock_path, "");
    }
    EXPECT_EQ(core::renew_claim(owner).outcome, core::RenewOutcome::renewed);
    EXPECT_TRUE(locked());
    // Lets go of lock and server while their directory still exists, then the next case gets an
    // empty one.
    owner = core::InstanceClaim();
    fs::remove_all(data);
    fs::create_directory(data);
  }
}

}  // namespace
