// The program's life beyond its windows, on the real event loop: the raise
// channel a second start talks to, the claim on a data directory replaced
// under the running program, and the note watch when the data directory
// goes away.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <tcl.h>

#include "app/lifecycle.h"
#include "app/views.h"
#include "core/console.h"
#include "core/data_files.h"
#include "core/single_instance.h"
#include "gui_fixture.h"
#include "storage/note_store.h"
#include "tk/event_loop.h"

namespace {

namespace fs = std::filesystem;

/// Handles ready events until none is left; false when they never stop coming (the loop spins).
bool settle() {
  for (int i = 0; i < 10000; ++i) {
    if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) return true;
  }
  return false;
}

/// How many descriptors this process has open.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the iterator's own
}

struct RaiseChannelTest : GuiTest {
  app::Lifecycle life;

  void SetUp() override {
    GuiTest::SetUp();
    use_fake_time();
    start();
    life.claim = core::claim_instance(dir, nullptr);
    ASSERT_EQ(life.claim.outcome, core::ClaimOutcome::owner) << life.claim.reason;
    ASSERT_NE(life.claim.server, nullptr) << life.claim.reason;
    app::serve_raise_requests(state, life);
    ASSERT_TRUE(settle());
  }

  void TearDown() override {
    if (life.stale_timer) state.timers->cancel(*life.stale_timer);
    if (life.claim_timer) state.timers->cancel(*life.claim_timer);
    life.claim.server.reset();
    GuiTest::TearDown();
  }

  /// A client's connection to the running program's raise socket.
  int connect_client() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", life.claim.socket_path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    return fd;
  }

  /// Runs the program's events one at a time and reads what it sends on `client` after each, as a
  /// second start does: until `reply_size` bytes came, or else until the program ends the connection.
  /// Nothing when neither happens within a few seconds.
  std::optional<std::string> read_answer(int client, std::size_t reply_size) {
    std::string received;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
      bool handled = Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0;
      char buffer[16];
      ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got == 0) return received;
      if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
        if (reply_size > 0 && received.size() >= reply_size) return received;
        continue;
      }
      if (errno != EAGAIN && errno != EINTR) return received;
      if (handled) continue;
      pollfd ready{client, POLLIN, 0};
      ::poll(&ready, 1, 20);
    }
    return std::nullopt;
  }
};

// Each connection ends as soon as the program is done with it: its descriptor is closed, the client
// sees the end, and the event loop goes back to waiting, even when the client hangs up right after
// the reply, before the program's next turn. The listener serves the next one after it.
TEST_F(RaiseChannelTest, AConnectionEndsWhenServedAndTheLoopGoesIdle) {
  struct Case {
    const char* name;
    std::string sent;
    bool stalls;        // sends part of the request, then nothing until its deadline passes
    std::string reply;  // what the client reads before the end
  };
  const Case cases[] = {
      {"request", core::RAISE_REQUEST, false, core::RAISE_REPLY},
      {"anything else", "hello\n", false, ""},
      {"half a request", "rai", true, ""},
      {"request after the others", core::RAISE_REQUEST, false, core::RAISE_REPLY},
  };
  const int descriptors = open_descriptors();
  for (const Case& c : cases) {
    tcl({"wm", "withdraw", state.window.top});
    ASSERT_TRUE(settle()) << c.name;
    int client = connect_client();
    ASSERT_EQ(::send(client, c.sent.data(), c.sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.sent.size()));
    if (c.stalls) {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (life.claim.server->connection_count() == 0 && std::chrono::steady_clock::now() < deadline) {
        settle();
        pollfd ready{life.claim.server->listen_fd(), POLLIN, 0};
        ::poll(&ready, 1, 20);
      }
      ASSERT_TRUE(settle()) << c.name;
      ASSERT_EQ(life.claim.server->connection_count(), 1u) << c.name;
      fake_timers.advance(core::REQUEST_DEADLINE_MS + 100);  // past its deadline
    }
    std::optional<std::string> received = read_answer(client, c.reply.size());
    ::close(client);
    ASSERT_TRUE(received.has_value()) << c.name << ": the program neither answered nor ended the connection";
    EXPECT_EQ(*received, c.reply) << c.name;
    EXPECT_TRUE(settle()) << c.name << ": the event loop did not go idle";
    EXPECT_EQ(life.claim.server->connection_count(), 0u) << c.name;
    EXPECT_EQ(open_descriptors(), descriptors) << c.name;
    EXPECT_EQ(tcl({"wm", "state", state.window.top}), c.reply.empty() ? "withdrawn" : "normal") << c.name;
  }
}

// A second start on the same data directory, as the program makes it: it finds the directory claimed,
// asks at the raise socket and gets its answer while the running program goes on with its loop. The
// hidden window comes forward with the keyboard focus where typing goes on (the editor, or the window
// while another view is on show); several starts at once are each answered.
TEST_F(RaiseChannelTest, ASecondStartBringsTheWindowForwardWithTheFocus) {
  struct Case {
    const char* name;
    const char* view;
    int starts;  // at the same time
  };
  const Case cases[] = {
      {"editing", "textbox", 1},
      {"in the settings", "settings", 1},
      {"three starts at once", "textbox", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::set_current_view(state, c.view);
    // The focus elsewhere in the window, which is withdrawn rather than iconified (without a window
    // manager Tk waits seconds for an iconify).
    tcl({"focus", "-force", c.view == std::string("textbox") ? state.window.top : state.window.theme_button_widgets.at(0)});
    tcl({"wm", "withdraw", state.window.top});
    ASSERT_TRUE(settle());
    std::vector<std::future<std::string>> starts;
    for (int i = 0; i < c.starts; ++i)
      starts.push_back(std::async(std::launch::async, [this] {
        core::InstanceClaim second = core::claim_instance(dir, nullptr);
        if (second.outcome != core::ClaimOutcome::another_running) return "not refused: " + second.reason;
        std::string err;
        return core::request_raise(second.socket_paths, app::RAISE_TIMEOUT_MS, &err) ? std::string("answered") : err;
      }));
    for (std::future<std::string>& start : starts) {
      ASSERT_TRUE(pump_until([&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
      EXPECT_EQ(start.get(), "answered");
    }
    EXPECT_EQ(tcl({"wm", "state", state.window.top}), "normal");
    const std::string focus = c.view == std::string("textbox") ? state.window.textbox : state.window.top;
    EXPECT_TRUE(pump_until([&] { return tcl({"focus"}) == focus; })) << "the focus is on " << tcl({"focus"});
    EXPECT_TRUE(settle());
    EXPECT_EQ(life.claim.server->connection_count(), 0u);
  }
}

/// Deletes the data directory and restores it from a copy, as `rm -rf` then `cp -a` do: the copy's
/// lock file is nobody's lock, and its socket is a dead copy.
void replace_with_copy(const std::string& dir) {
  std::string backup = dir + "-backup";
  fs::create_directory(backup);
  for (const auto& entry : fs::directory_iterator(dir)) {
    fs::path to = fs::path(backup) / entry.path().filename();
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), to);
    } else if (entry.is_socket()) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", to.c_str());
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      ::close(fd);
    }
  }
  fs::remove_all(dir);
  fs::rename(backup, dir);
}

/// How the lock file in `dir` stands for a process that tries to take it now.
core::LockOutcome try_lock(const std::string& dir) {
  core::InstanceLock probe;
  std::string err;
  return core::lock_data_dir(dir, &probe, &err);
}

// The data directory deleted and restored from a copy while the program runs: at its next look the
// program holds the restored lock file and answers a second start on a socket of its own again.
TEST_F(RaiseChannelTest, AReplacedDataDirectoryIsClaimedAgainAtTheNextLook) {
  take_lines();
  replace_with_copy(dir);
  ASSERT_EQ(try_lock(dir), core::LockOutcome::acquired);  // a second start would own it now
  advance(app::CLAIM_CHECK_MS - 1);
  EXPECT_EQ(try_lock(dir), core::LockOutcome::acquired);
  advance(1);
  EXPECT_EQ(try_lock(dir), core::LockOutcome::held);

  tcl({"wm", "withdraw", state.window.top});
  ASSERT_TRUE(settle());
  int client = connect_client();
  ASSERT_EQ(::send(client, core::RAISE_REQUEST, 6, MSG_NOSIGNAL), 6);
  std::optional<std::string> received = read_answer(client, 3);
  ::close(client);
  EXPECT_EQ(received, std::optional<std::string>(core::RAISE_REPLY));
  EXPECT_EQ(tcl({"wm", "state", state.window.top}), "normal");
  EXPECT_TRUE(settle());
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

// Another process took the restored lock file first: the program says so once, runs on, and takes
// the lock at the first look after the other lets it go.
TEST_F(RaiseChannelTest, ALockAnotherProcessTookFirstIsReportedOnce) {
  take_lines();
  replace_with_copy(dir);
  core::InstanceLock other;
  std::string err;
  ASSERT_EQ(core::lock_data_dir(dir, &other, &err), core::LockOutcome::acquired) << err;
  advance(5 * app::CLAIM_CHECK_MS);
  EXPECT_EQ(take_lines(), std::vector<std::string>{std::string(core::LOCK_TAKEN.text) +
                                                   core::join_path(dir, core::INSTANCE_LOCK_NAME)});
  EXPECT_EQ(tcl({"winfo", "exists", state.window.textbox}), "1");

  other.release();
  advance(app::CLAIM_CHECK_MS);
  EXPECT_EQ(try_lock(dir), core::LockOutcome::held);
  EXPECT_EQ(take_lines(), std::vector<std::string>{});
}

// The data directory moved away while the program runs: the note watch ends itself from its own
// handler, and the program goes on.
TEST_F(GuiTest, MovingTheDataDirectoryAwayEndsTheNoteWatch) {
  use_fake_time();
  start();
  storage::watch_note_file(state);
  ASSERT_TRUE(state.session->watching_note_file());
  fs::rename(dir, dir + "-moved");
  while (state.session->watching_note_file() && tk::wait_for_event()) {
  }
  EXPECT_FALSE(state.session->note_watch_listened());
  EXPECT_TRUE(settle());
  EXPECT_EQ(tcl({"winfo", "exists", state.window.textbox}), "1");
}

}  // namespace
