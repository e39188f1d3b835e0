// Starting the system's opener with real processes: a stand-in opener on
// PATH records what it was given, and the test watches the child through the
// pidfd the start hands back.
#include "core/opener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

/// A private folder on PATH (and nothing else on it) holding a stand-in opener that records its
/// arguments, its process ids and its descriptors, then waits on a FIFO when one is there.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "pennywren-opener-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir_ = base;
    fs::create_directory(dir_ / "bin");
    const char* path = std::getenv("PATH");
    if (path != nullptr) saved_path_ = path;
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }

  void TearDown() override {
    if (saved_path_) {
      setenv("PATH", saved_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  /// Writes the stand-in opener under the name the system's has, with `mode`.
  void install_stand_in(fs::perms mode = fs::perms::owner_all) {
    const fs::path opener = dir_ / "bin" / std::string(core::opener_program());
    std::ofstream out(opener);
    out << "#!/bin/sh\n"
        << "PATH=/usr/bin:/bin\n"
        << "out='" << dir_.string() << "'\n"
        << "printf '%s' \"$1\" > \"$out/arg\"\n"
        << "echo \"$#\" > \"$out/count\"\n"
        << "cut -d' ' -f1,5,6 /proc/$$/stat > \"$out/ids\"\n"
        << "ls -l /proc/$$/fd > \"$out/fds\"\n"
        << "if [ -p \"$out/fifo\" ]; then cat \"$out/fifo\" > /dev/null; fi\n"
        << "touch \"$out/done\"\n";
    out.close();
    fs::permissions(opener, mode);
  }

  /// Waits, for at most five seconds, until the started opener has ended; true once it has.
  static bool wait_ended(const core::StartedOpener& started) {
    pollfd ready{started.ended.fd(), POLLIN, 0};
    return ::poll(&ready, 1, 5000) == 1;
  }

  static bool process_exists(int pid) { return fs::exists("/proc/" + std::to_string(pid)); }

  /// The process's state letter from /proc ('Z' for a zombie), or 0 when it is gone.
  static char process_state(int pid) {
    std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
  }

  fs::path dir_;
  std::optional<std::string> saved_path_;
};

TEST_F(OpenerTest, TheAddressIsOneArgumentThatNoShellReads) {
  install_stand_in();
  const std::string marker = (dir_ / "pwned").string();
  const std::string addresses[] = {
      "https://example.com/a?b=c&d=e#f",
      "https://example.com/$(touch " + marker + ")",
      "https://example.com/`touch " + marker + "`",
      "https://example.com/; touch " + marker,
      "https://example.com/[exec touch " + marker + "]",
      "https://example.com/'single' \"double\" two  spaces",
      "https://example.com/line\nbreak",
      "mailto:someone@example.com",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    fs::remove(dir_ / "arg");
    core::StartedOpener started;
    core::Error err;
    ASSERT_TRUE(core::start_opener(address, &started, &err)) << err.text;
    ASSERT_TRUE(wait_ended(started));
    EXPECT_TRUE(core::reap_opener(started.pid));
    EXPECT_EQ(read_all(dir_ / "count"), "1\n");
    EXPECT_EQ(read_all(dir_ / "arg"), address);
    EXPECT_FALSE(fs::exists(marker));
  }
}

TEST_F(OpenerTest, TheOpenerRunsInASessionOfItsOwnWithOnlyTheStandardDescriptors) {
  install_stand_in();
  // A pipe opened without close-on-exec, as a library might leave one.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  struct stat pipe_stat {};
  ASSERT_EQ(::fstat(ends[1], &pipe_stat), 0);
  core::StartedOpener started;
  core::Error err;
  ASSERT_TRUE(core::start_opener("https://example.com", &started, &err)) << err.text;
  ASSERT_TRUE(wait_ended(started));
  ASSERT_TRUE(core::reap_opener(started.pid));
  ::close(ends[0]);
  ::close(ends[1]);
  // Its own process, group and session: a Control+C in the program's terminal does not reach it.
  const std::string pid = std::to_string(started.pid);
  EXPECT_EQ(read_all(dir_ / "ids"), pid + " " + pid + " " + pid + "\n");
  const std::string fds = read_all(dir_ / "fds");
  EXPECT_EQ(fds.find("pipe:[" + std::to_string(pipe_stat.st_ino) + "]"), std::string::npos) << fds;
}

TEST_F(OpenerTest, StartingDoesNotWaitAndReapingLeavesNoZombie) {
  install_stand_in();
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  core::StartedOpener started;
  core::Error err;
  ASSERT_TRUE(core::start_opener("https://example.com", &started, &err)) << err.text;
  // Back here while the opener still waits on the FIFO.
  ASSERT_TRUE(started.ended.is_open());
  pollfd ready{started.ended.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&ready, 1, 0), 0);
  EXPECT_FALSE(core::reap_opener(started.pid));
  EXPECT_TRUE(process_exists(started.pid));
  EXPECT_FALSE(fs::exists(dir_ / "done"));

  // Opening the FIFO's other end waits for the opener to open it; closing it lets the opener end.
  int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ::close(writer);
  ASSERT_TRUE(wait_ended(started));
  EXPECT_EQ(process_state(started.pid), 'Z');  // ended, not yet reaped
  EXPECT_TRUE(core::reap_opener(started.pid));
  EXPECT_FALSE(process_exists(started.pid));
  EXPECT_TRUE(fs::exists(dir_ / "done"));
  // A pid that is no child of ours any more counts as gone.
  EXPECT_TRUE(core::reap_opener(started.pid));
}

TEST_F(OpenerTest, AnOpenerThatCannotStartIsAnErrorWithTheSystemsReason) {
  struct Case {
    const char* name;
    bool install;
    fs::perms mode;
    int code;
  };
  const Case cases[] = {
      {"missing", false, fs::perms::none, ENOENT},
      {"not_executable", true, fs::perms::owner_read | fs::perms::owner_write, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir_ / "bin" / std::string(core::opener_program()));
    if (c.install) install_stand_in(c.mode);
    core::StartedOpener started;
    core::Error err;
    EXPECT_FALSE(core::start_opener("https://example.com", &started, &err));
    EXPECT_EQ(err.code, c.code);
    EXPECT_EQ(err.text, std::string(core::opener_program()) + ": " + std::strerror(c.code));
    EXPECT_EQ(started.pid, -1);
    EXPECT_FALSE(started.ended.is_open());
  }
}

}  // namespace
