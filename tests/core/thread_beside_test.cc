#include "core/thread_beside.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <stdexcept>

namespace core {
namespace {

/// Gives the calling thread back the processors it had before the test.
class ThreadBesideTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, sched_getaffinity(0, sizeof had_, &had_)); }
  void TearDown() override { sched_setaffinity(0, sizeof had_, &had_); }

  /// Returns the processors the calling thread may use.
  static cpu_set_t allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
  }
  /// Keeps the calling thread to the one processor `cpu`.
  static void pin_to(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    ASSERT_EQ(cpu, sched_getcpu());
  }
  /// Returns the lowest processor in `set`.
  static int first_of(const cpu_set_t& set) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) return cpu;
    return -1;
  }

  cpu_set_t had_;
};

TEST_F(ThreadBesideTest, TheThreadStartsOnAnotherProcessorThenMayUseAll) {
  const cpu_set_t mine = allowed();
  if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "one processor: nowhere else to start";
  std::atomic<int> started_on{-1};
  cpu_set_t its;
  CPU_ZERO(&its);
  std::atomic<bool> returned{false};
  const int before = sched_getcpu();
  std::thread thread = start_beside([&] {
    started_on = sched_getcpu();
    // What it may use is looked at once start_beside has returned.
    returned.wait(false);
    its = allowed();
  });
  const int after = sched_getcpu();
  returned = true;
  returned.notify_one();
  thread.join();
  if (before == after) EXPECT_NE(before, started_on.load()) << "started on its starter's processor";
  EXPECT_TRUE(CPU_EQUAL(&mine, &its)) << "every processor its starter may use";
}

TEST_F(ThreadBesideTest, AThreadThatEndsAtOnceLeavesItsStarterWhereItWas) {
  const cpu_set_t mine = allowed();
  // Many times: some threads end before they are moved (one in a few hundred here).
  for (int i = 0; i < 5000; ++i) {
    std::thread thread = start_beside([] {});
    thread.join();
    const cpu_set_t now = allowed();
    ASSERT_TRUE(CPU_EQUAL(&mine, &now)) << "after " << i << " threads";
  }
}

TEST_F(ThreadBesideTest, WithOneProcessorTheThreadRunsThere) {
  const int only = first_of(allowed());
  pin_to(only);
  std::atomic<int> ran_on{-1};
  std::thread thread = start_beside([&] { ran_on = sched_getcpu(); });
  thread.join();
  EXPECT_EQ(only, ran_on.load());
}

// Both calls run, the second on a thread of its own; what either throws reaches the caller, what the first
// threw when both did (the other thread is joined first either way).
TEST_F(ThreadBesideTest, RunBothRunsTheCallsAtOnceAndHandsOnTheirFailures) {
  std::atomic<bool> beside_began = false;
  std::thread::id beside_on;
  run_both([&] { beside_began.wait(false); },  // returns only once the other call runs beside it
           [&] {
             beside_on = std::this_thread::get_id();
             beside_began = true;
             beside_began.notify_all();
           });
  EXPECT_NE(beside_on, std::this_thread::get_id());

  struct Case {
    bool here_throws;
    bool beside_throws;
    const char* reaches;
  };
  for (const Case& c : {Case{true, false, "here"}, Case{false, true, "beside"}, Case{true, true, "here"}}) {
    try {
      run_both([&] { if (c.here_throws) throw std::runtime_error("here"); },
               [&] { if (c.beside_throws) throw std::runtime_error("beside"); });
      ADD_FAILURE() << "nothing thrown, expected " << c.reaches;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.reaches);
    }
  }
}

}  // namespace
}  // namespace core
