#include "core/thread_beside.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>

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

TEST_F(ThreadBesideTest, TheThreadKeepsToTheProcessorsItsStarterIsNotOn) {
  const cpu_set_t mine = allowed();
  if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "one processor (" << CPU_COUNT(&mine) << "): nowhere else to start";
  std::atomic<int> ran_on{-1};
  cpu_set_t its;
  CPU_ZERO(&its);
  // The thread may run before it is moved; it looks once start_beside has returned.
  std::atomic<bool> returned{false};
  std::thread thread = start_beside([&] {
    returned.wait(false);
    its = allowed();
    ran_on = sched_getcpu();
  });
  returned = true;
  returned.notify_one();
  thread.join();
  // All the starter's processors but the one it was on: the thread never waits for its starter's.
  EXPECT_EQ(CPU_COUNT(&mine) - 1, CPU_COUNT(&its));
  cpu_set_t outside;
  CPU_AND(&outside, &its, &mine);
  EXPECT_TRUE(CPU_EQUAL(&outside, &its)) << "only processors the starter may use";
  EXPECT_TRUE(CPU_ISSET(ran_on.load(), &its));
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

}  // namespace
}  // namespace core
