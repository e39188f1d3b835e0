/*
 * Tests the writer that saves notes in the background, by controlling when and how its disk calls
 * finish. A test submits jobs, the writer runs each job's steps and then writes its note, and
 * take_results hands back one result per sequence number. The tests of waiting jobs share an
 * order: shut the gate, submit, wait until that write has begun, submit more, release, wait until
 * idle. Without the wait for the first write, the first job might still be queued and be replaced
 * by the next. Other tests use a disk that fails or an environment that refuses threads.
 */
#include "core/save_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/atomic_write.h"
#include "core/data_files.h"
#include "core/env.h"
#include "core/failing_disk.h"

namespace {

namespace fs = std::filesystem;

/// Holds every write_all while the gate is shut, so a test can keep one save
/// running while it submits others.
struct GateDisk : ForwardingDisk {
  // Guards open and entered, which both the writer's thread and the test's thread use.
  std::mutex mutex;
  // Serves both directions: the test waits for entered to rise while the writer waits for open.
  // Waiters can therefore have different conditions, hence notify_all.
  std::condition_variable changed;
  bool open = true;
  int entered = 0;  // write_all calls that have started

  // The call is counted and announced before it blocks, so wait_entered can return while the write
  // is still held. The inner scope gives up the lock before the real write, so the other methods
  // do not wait for the disk.
  bool write_all(const core::FileHandle& handle, std::span<const std::string_view> pieces, core::Error* err) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      ++entered;
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
    }
    return real.write_all(handle, pieces, err);
  }
  // Stops only writes that reach the gate afterwards; one that has already passed it carries on.
  void shut() {
    std::lock_guard<std::mutex> lock(mutex);
    open = false;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    changed.notify_all();
  }
  // The count is a total since construction and shutting the gate does not reset it.
  // wait_entered(1) therefore marks the start of the held write only if the disk has seen no
  // earlier one.
  void wait_entered(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return entered >= count; });
  }
  int writes_started() {
    std::lock_guard<std::mutex> lock(mutex);
    return entered;
  }
};

/// True if `fd` is readable within `timeout_ms`.
bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  // poll returns 0 on a timeout, and a descriptor that reports only an error does not count as
  // readable. A timeout of 0 asks about this moment without waiting.
  return ::poll(&entry, 1, timeout_ms) == 1 && (entry.revents & POLLIN);
}

/// The kind of the tests' steps: one per name, so steps named alike are of one kind; none without a name.
core::StepKind kind_named(const std::string& name) {
  static const char* const NAMES[] = {"keep copy", "history", "first", "second", "prune"};
  // The kind is the position plus one, because 0 means no kind: "history" at index 1 gives 2. A
  // name outside the list, such as "look", gives 0 like the empty name.
  for (std::size_t i = 0; i < std::size(NAMES); ++i)
    if (name == NAMES[i]) return static_cast<core::StepKind>(i + 1);
  return 0;
}

/// A step that records its name in `log` and succeeds or fails with `message` (and, failing, `code`).
core::SaveStep step(std::string name, std::vector<std::string>* log, bool ok, std::string message,
                    bool stops_save = false, int code = core::NO_CODE) {
  core::SaveStep s;
  s.name = name;
  s.kind = kind_named(name);
  s.stops_save = stops_save;
  // Captures by copy because the step runs after this function has returned. Only the pointer to
  // the log is copied, so the vector must live until the step has run.
  s.run = [=](core::Error* out) {
    // Nothing locks the log. Tests whose writer has a thread read it only after wait_idle.
    log->push_back(name);
    *out = core::Error{code, message};
    return ok;
  };
  return s;
}

/// The system's clock over a test's disk, but no thread can be had: env.start_thread always refuses,
/// as it does when the process is out of threads.
struct ThreadlessEnv : core::Env {
  core::Disk& files;
  // Lets a test check how often the writer asked for a thread.
  int refusals = 0;
  explicit ThreadlessEnv(core::Disk& disk) : files(disk) {}
  core::Disk& disk() override { return files; }
  std::int64_t now_s() override { return 1781000000; }
  // The function handed over is neither run nor kept and the thread object is left alone, so the
  // caller has to do the work itself.
  bool start_thread(std::function<void()>, std::thread*, core::Error* err) override {
    ++refusals;
    *err = core::system_error(EAGAIN);
    return false;
  }
};

struct SaveWriterTest : ::testing::Test {
  fs::path dir;
  std::string path;
  void SetUp() override {
    // mkdtemp fills in the X characters inside this string, so dir may be set only after the call.
    std::string base = fs::temp_directory_path() / "pennywren-writer-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    dir = base;
    path = dir / core::NOTE_FILE_NAME;
  }
  void TearDown() override { fs::remove_all(dir); }

  // The formatting is the same for every job, so two jobs with equal content give equal bytes.
  core::SaveJob job(const std::string& content) {
    core::SaveJob j;
    j.note.content = content;
    j.note.formatting = {{"bold", {{"1.0", "1.4"}}}};
    j.path = path;
    return j;
  }
  // The bytes expected on disk, made by the program's own serializer. Comparing with them shows
  // which note was written, not that the format itself is right.
  std::string json(const std::string& content) { return core::write_note_json(job(content).note); }
  // A missing file reads as an empty string, which differs from any note's JSON, so comparisons
  // fail rather than crash.
  std::string read() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
  // Writes through the real disk, past any GateDisk or FailingDisk in the test, so it is neither
  // held, failed nor counted.
  void put(const std::string& content) {
    core::Error err;
    ASSERT_TRUE(core::write_file_atomic(core::real_disk(), path, json(content), &err)) << err.text;
  }
  // Sorted because directory iteration has no set order. Listing the whole directory exposes a
  // leftover temporary file.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// With note 0 held in its write, notes 1 to 999 compete to be the one waiting job. Of these, 998
// are superseded and note 999 is written, yet all 1000 submits get a result.
TEST_F(SaveWriterTest, ManySubmitsDuringASlowWriteLeaveTheNewestNoteAndOrderedResults) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  disk.shut();
  std::vector<std::uint64_t> seqs;
  seqs.push_back(writer.submit(job("note 0\n")));
  disk.wait_entered(1);
  for (int i = 1; i < 1000; ++i) seqs.push_back(writer.submit(job("note " + std::to_string(i) + "\n")));
  EXPECT_TRUE(std::is_sorted(seqs.begin(), seqs.end()));
  // is_sorted accepts equal neighbours, so the set's size is what proves that no number was given
  // twice.
  EXPECT_EQ(std::set<std::uint64_t>(seqs.begin(), seqs.end()).size(), seqs.size());

  disk.release();
  writer.wait_idle();
  EXPECT_EQ(read(), json("note 999\n"));
  EXPECT_EQ(disk.writes_started(), 2);  // the running one and the newest; nothing in between

  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), seqs.size());
  std::set<std::uint64_t> submitted(seqs.begin(), seqs.end());
  std::vector<std::uint64_t> written;
  for (size_t i = 0; i < results.size(); ++i) {
    const core::SaveResult& r = results[i];
    EXPECT_TRUE(submitted.count(r.seq)) << r.seq;
    if (i > 0) {
      // Results come in submit order, even though the superseded jobs were settled while the first
      // write was still held.
      EXPECT_LT(results[i - 1].seq, r.seq);
    }
    EXPECT_EQ(r.path, path);
    // A superseded save is not ok but carries no error either, so a reader of results must look at
    // superseded before treating a false ok as a failure.
    if (r.superseded) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.text, "");
      EXPECT_TRUE(r.steps.empty());
    } else {
      EXPECT_TRUE(r.ok) << r.error.text;
      written.push_back(r.seq);
    }
  }
  EXPECT_EQ(written, (std::vector<std::uint64_t>{seqs.front(), seqs.back()}));
}

TEST_F(SaveWriterTest, WakeFdIsReadableExactlyWhileResultsWait) {
  // Where no eventfd can be made the writer wakes its reader through a pipe, to the same effect.
  for (core::WakeWith wake : {core::WakeWith::eventfd, core::WakeWith::pipe}) {
    SCOPED_TRACE(wake == core::WakeWith::pipe ? "pipe" : "eventfd");
    GateDisk disk;
    core::SystemEnv env(disk);
    core::SaveWriter writer(env, wake);
    int fd = writer.wake_fd();
    ASSERT_GE(fd, 0);
    struct stat info;
    ASSERT_EQ(fstat(fd, &info), 0);
    // The descriptor's file type shows that the requested kind was really made, so the two rounds
    // do not test the same thing twice.
    EXPECT_EQ(S_ISFIFO(info.st_mode), wake == core::WakeWith::pipe);
    EXPECT_FALSE(readable(fd, 0));

    disk.shut();
    std::uint64_t seq = writer.submit(job("hello\n"));
    disk.wait_entered(1);
    EXPECT_FALSE(readable(fd, 0));  // the write has not finished
    EXPECT_TRUE(writer.take_results().empty());

    disk.release();
    // The minute is only a ceiling for slow machines; poll returns as soon as the result is
    // announced.
    ASSERT_TRUE(readable(fd, 60000));
    std::vector<core::SaveResult> results = writer.take_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].seq, seq);
    EXPECT_TRUE(results[0].ok) << results[0].error.text;
    // Taking the results also clears the wake-up. The test never reads from the descriptor itself.
    EXPECT_FALSE(readable(fd, 0));
    EXPECT_TRUE(writer.take_results().empty());

    // Two writes before anyone looks: one wake-up, both results.
    writer.submit(job("one\n"));
    writer.wait_idle();
    writer.submit(job("two\n"));
    writer.wait_idle();
    EXPECT_TRUE(readable(fd, 0));
    EXPECT_EQ(writer.take_results().size(), 2u);
    EXPECT_FALSE(readable(fd, 0));
  }
}

// One case fails in the disk and carries the system's code. The other fails because of the note's
// own bytes, with a disk that works, so it has a text but no code.
TEST_F(SaveWriterTest, AFailedSaveReportsTheReasonKeepsTheOldFileAndTheNextSaveSucceeds) {
  struct Case {
    const char* name;
    DiskStep fail_at;
    std::string content;
    std::string err_part;  // the reason names this; the path follows it
    int code;              // the failure's code, with the text
  } cases[] = {
      {"full disk", DiskStep::write_all, "new\n", "No space left on device", ENOSPC},
      {"text that is not UTF-8", DiskStep::none, "bad \xff byte\n", "not valid UTF-8", core::NO_CODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the starting file, since the previous round ended with "later" on disk.
    put("old\n");
    FailingDisk disk;
    disk.fail_at = c.fail_at;
    core::SystemEnv env(disk);
    core::SaveWriter writer(env);
    writer.submit(job(c.content));
    writer.wait_idle();
    std::vector<core::SaveResult> results = writer.take_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_FALSE(results[0].superseded);
    EXPECT_NE(results[0].error.text.find(c.err_part), std::string::npos) << results[0].error.text;
    std::string suffix = ": '" + path + "'";
    EXPECT_TRUE(results[0].error.text.ends_with(suffix)) << results[0].error.text;
    EXPECT_EQ(results[0].error.code, c.code);
    EXPECT_EQ(read(), json("old\n"));
    // The note must be the only file left, so a failed attempt may not leave a temporary file
    // behind.
    EXPECT_EQ(names(), std::vector<std::string>{core::NOTE_FILE_NAME});

    disk.fail_at = DiskStep::none;  // the writer is idle, so this does not race it
    writer.submit(job("later\n"));
    writer.wait_idle();
    results = writer.take_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok) << results[0].error.text;
    EXPECT_EQ(read(), json("later\n"));
  }
}

TEST_F(SaveWriterTest, StepsRunInOrderBeforeTheNoteIsWrittenAndReportTheirMessages) {
  put("old\n");
  core::SaveWriter writer(core::real_env());
  std::vector<std::string> log;
  std::vector<std::string> seen_on_disk;
  core::SaveJob j = job("new\n");
  j.before_write.push_back(step("keep copy", &log, true, "kept a copy"));
  core::SaveStep look;
  look.name = "look";
  // Reads the note's file from inside a step: finding the old content there proves that steps run
  // before the note is replaced. It captures local variables by reference, so they must live until
  // wait_idle returns.
  look.run = [&](core::Error*) {
    seen_on_disk.push_back(read());
    return true;
  };
  j.before_write.push_back(look);
  j.before_write.push_back(step("history", &log, true, ""));
  std::uint64_t seq = writer.submit(std::move(j));
  writer.wait_idle();

  EXPECT_EQ(log, (std::vector<std::string>{"keep copy", "history"}));
  EXPECT_EQ(seen_on_disk, std::vector<std::string>{json("old\n")});
  EXPECT_EQ(read(), json("new\n"));
  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].seq, seq);
  EXPECT_TRUE(results[0].ok);
  ASSERT_EQ(results[0].steps.size(), 3u);
  EXPECT_EQ(results[0].steps[0].name, "keep copy");
  EXPECT_TRUE(results[0].steps[0].ok);
  EXPECT_EQ(results[0].steps[0].message, "kept a copy");
  EXPECT_EQ(results[0].steps[1].name, "look");
  EXPECT_EQ(results[0].steps[2].name, "history");
  // A step with nothing to say still gets an outcome, so outcomes line up with the steps as they
  // were added.
  EXPECT_EQ(results[0].steps[2].message, "");
}

TEST_F(SaveWriterTest, AFailingStepStopsTheSaveOnlyWhenItSaysSo) {
  struct Case {
    const char* name;
    bool stops_save;
    std::string message;
    bool throws;
    bool written;
    std::string err;  // when not written
    int code;         // the save's failure code: the stopping step's
    // The names that steps logged. A throwing step has its run replaced and so logs nothing, which
    // is why "first" is missing from those rows.
    std::vector<std::string> ran;
  } cases[] = {
      {"optional step fails", false, "no room for the copy", false, true, "", core::NO_CODE, {"first", "second"}},
      {"stopping step fails", true, "no room for the copy", false, false, "no room for the copy", ENOSPC, {"first"}},
      {"stopping step fails silently", true, "", false, false, "first failed", ENOSPC, {"first"}},
      {"optional step throws", false, "", true, true, "", core::NO_CODE, {"second"}},
      {"stopping step throws", true, "", true, false, "thrown here", core::NO_CODE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("old\n");
    core::SaveWriter writer(core::real_env());
    std::vector<std::string> log;
    core::SaveJob j = job("new\n");
    // This step fails with ENOSPC in each row that does not throw, but the code reaches the save's
    // error only if the step stops the save.
    core::SaveStep first = step("first", &log, false, c.message, c.stops_save, ENOSPC);
    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // An exception brings a text but no code, hence NO_CODE in the last row.
    if (c.throws) first.run = [](core::Error*) -> bool { throw std::runtime_error("thrown here"); };
    j.before_write.push_back(first);
    j.before_write.push_back(step("second", &log, true, "done"));
    writer.submit(std::move(j));
    writer.wait_idle();

    EXPECT_EQ(log, c.ran);
    EXPECT_EQ(read(), json(c.written ? "new\n" : "old\n"));
    std::vector<core::SaveResult> results = writer.take_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ok, c.written);
    // A stopping step that gives no message still yields a reason, built from its name: "first
    // failed". Its own outcome keeps the empty message, as checked below.
    EXPECT_EQ(results[0].error.text, c.err);
    EXPECT_EQ(results[0].error.code, c.code);
    ASSERT_FALSE(results[0].steps.empty());
    EXPECT_FALSE(results[0].steps[0].ok);
    EXPECT_EQ(results[0].steps[0].message, c.throws ? "thrown here" : c.message);
    // A stopped save lists only the steps that ran, so one of the two; a failed optional step
    // leaves both listed.
    EXPECT_EQ(results[0].steps.size(), c.written ? 2u : 1u);
  }
}

TEST_F(SaveWriterTest, AReplacedSaveHandsItsStepsToTheSaveThatReplacesIt) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  std::vector<std::string> log;
  disk.shut();
  writer.submit(job("running\n"));
  disk.wait_entered(1);

  core::SaveJob replaced = job("replaced\n");
  replaced.before_write.push_back(step("keep copy", &log, true, "copy of the other program's version"));
  replaced.before_write.push_back(step("history", &log, true, "older snapshot"));
  std::uint64_t replaced_seq = writer.submit(std::move(replaced));
  core::SaveJob newest = job("newest\n");
  // Shares its kind with the waiting save's "history" step, so it is dropped and "older snapshot"
  // is the one that runs. The unnamed step below has kind 0, matches nothing and is kept.
  newest.before_write.push_back(step("history", &log, true, "newer snapshot"));
  newest.before_write.push_back(step("", &log, true, "unnamed"));
  std::uint64_t newest_seq = writer.submit(std::move(newest));
  disk.release();
  writer.wait_idle();

  EXPECT_EQ(read(), json("newest\n"));
  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].seq, replaced_seq);
  EXPECT_TRUE(results[1].superseded);
  // The replaced save's steps are reported only by the save that took them over, so its own list
  // is empty.
  EXPECT_TRUE(results[1].steps.empty());
  EXPECT_EQ(results[2].seq, newest_seq);
  EXPECT_TRUE(results[2].ok);
  std::vector<std::string> messages;
  for (const core::StepOutcome& s : results[2].steps) messages.push_back(s.name + ": " + s.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"keep copy: copy of the other program's version",
                                                "history: older snapshot", ": unnamed"}));
  // The log confirms that the second "history" step did not run at all, rather than merely going
  // unreported.
  EXPECT_EQ(log, (std::vector<std::string>{"keep copy", "history", ""}));
}

TEST_F(SaveWriterTest, ARewriteOfTheFileAsItStandsNeverReplacesANoteWaitingToBeWritten) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  std::vector<std::string> log;
  disk.shut();
  writer.submit(job("running\n"));
  disk.wait_entered(1);

  std::uint64_t typed_seq = writer.submit(job("typed\n"));
  core::SaveJob rewrite;
  rewrite.path = job("").path;
  // This job supplies finished bytes through a callable instead of a note. Because a note is
  // already waiting, these bytes must never reach the file.
  rewrite.bytes_from = [] { return std::string("the file as it stood\n"); };
  core::SaveStep guard = step("still ours", &log, false, "changed on disk");
  // If this guard were carried over to the waiting note, its failure would stop that note from
  // being written. It must vanish with the rewrite, while the "history" step moves across.
  guard.stops_save = true;
  rewrite.before_write.push_back(std::move(guard));
  rewrite.before_write.push_back(step("history", &log, true, "snapshot"));
  // A job that joins another gets that job's number instead of a new one, so these three submits
  // give two results.
  EXPECT_EQ(writer.submit(std::move(rewrite)), typed_seq) << "the rewrite rides along with the waiting note";
  disk.release();
  writer.wait_idle();

  EXPECT_EQ(read(), json("typed\n"));
  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].seq, typed_seq);
  EXPECT_TRUE(results[1].ok);
  EXPECT_EQ(log, std::vector<std::string>{"history"}) << "the rewrite's guard does not stop the note";
}

TEST_F(SaveWriterTest, StepsJoinedFromAReplacedSaveRunOncePerKindWhateverTheirNames) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  std::vector<std::string> log;
  disk.shut();
  writer.submit(job("running\n"));
  disk.wait_entered(1);

  auto tagged = [&log](std::string name, core::StepKind kind) {
    core::SaveStep s = step(name, &log, true, name);
    // step() would give these names kind 0, so the kind is set by hand. "snapshot" and "snapshot
    // again" share kind 7 under different names, and the two "look" steps share a name but have no
    // kind.
    s.kind = kind;
    return s;
  };
  core::SaveJob replaced = job("replaced\n");
  replaced.before_write.push_back(tagged("snapshot", 7));
  replaced.before_write.push_back(tagged("look", 0));
  writer.submit(std::move(replaced));
  core::SaveJob newest = job("newest\n");
  newest.before_write.push_back(tagged("snapshot again", 7));
  newest.before_write.push_back(tagged("look", 0));
  newest.before_write.push_back(tagged("other", 8));
  writer.submit(std::move(newest));
  disk.release();
  writer.wait_idle();

  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), 3u);
  std::vector<std::pair<std::string, core::StepKind>> ran;
  // The waiting kinds 7, 0 meet the new kinds 7, 0, 8. The second 7 is dropped, which leaves 7, 0,
  // 0, 8 with the waiting job's steps first.
  for (const core::StepOutcome& s : results[2].steps) ran.emplace_back(s.name, s.kind);
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, core::StepKind>>{
                     {"snapshot", 7}, {"look", 0}, {"look", 0}, {"other", 8}}))
      << "one step of each kind, the waiting one's; steps of no kind all run";
}

TEST_F(SaveWriterTest, WorkWithoutANoteRunsAloneOrJoinsTheWaitingSaveWithoutReplacingIt) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  std::vector<std::string> log;
  put("on disk\n");

  // Alone: only its steps run, and nothing is written.
  core::SaveJob chore;
  // The job gets neither a path nor content, which makes it work without a note; its result then
  // has an empty path.
  chore.before_write.push_back(step("prune", &log, true, "pruned"));
  std::uint64_t chore_seq = writer.submit(std::move(chore));
  writer.wait_idle();
  std::vector<core::SaveResult> results = writer.take_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].seq, chore_seq);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].path, "");
  ASSERT_EQ(results[0].steps.size(), 1u);
  EXPECT_EQ(results[0].steps[0].message, "pruned");
  EXPECT_EQ(read(), json("on disk\n"));
  // The file put in place at the start went through the real disk, so a count of 0 shows that the
  // chore itself wrote nothing.
  EXPECT_EQ(disk.writes_started(), 0);

  // Behind a waiting save: it joins that save, whose note is still written.
  disk.shut();
  writer.submit(job("running\n"));
  // The chore wrote nothing, so the first write counted here is the one for "running".
  disk.wait_entered(1);
  std::uint64_t waiting_seq = writer.submit(job("waiting\n"));
  core::SaveJob late;
  late.before_write.push_back(step("prune", &log, true, "pruned later"));
  // The late work takes the waiting save's number and adds its step to it. Replacing that save
  // instead would lose the note "waiting".
  EXPECT_EQ(writer.submit(std::move(late)), waiting_seq);
  disk.release();
  writer.wait_idle();
  EXPECT_EQ(read(), json("waiting\n"));
  results = writer.take_results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].seq, waiting_seq);
  EXPECT_TRUE(results[1].ok) << results[1].error.text;
  ASSERT_EQ(results[1].steps.size(), 1u);
  EXPECT_EQ(results[1].steps[0].message, "pruned later");
  EXPECT_EQ(log, (std::vector<std::string>{"prune", "prune"}));
}

TEST_F(SaveWriterTest, WaitIdleReturnsOnceTheRunningSaveIsDone) {
  GateDisk disk;
  core::SystemEnv env(disk);
  core::SaveWriter writer(env);
  EXPECT_TRUE(writer.idle());
  // A timeout of 0 does not wait: it reports true when idle and, further down, false while a write
  // is held.
  EXPECT_TRUE(writer.wait_idle_for(0));

  disk.shut();
  writer.submit(job("slow\n"));
  disk.wait_entered(1);
  EXPECT_FALSE(writer.idle());
  EXPECT_FALSE(writer.wait_idle_for(0));

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    writer.wait_idle();
    returned = true;
  });
  // The gate may open before or after the other thread begins to wait, and wait_idle has to return
  // in both orders. If it missed the end of the save, the join below would hang.
  disk.release();
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(writer.idle());
  EXPECT_EQ(read(), json("slow\n"));
  EXPECT_TRUE(writer.wait_idle_for(60000));
}

TEST_F(SaveWriterTest, TheDestructorWritesTheQueuedSaveBeforeReturning) {
  GateDisk disk;
  core::SystemEnv env(disk);
  auto writer = std::make_unique<core::SaveWriter>(env);
  disk.shut();
  writer->submit(job("running\n"));
  disk.wait_entered(1);
  writer->submit(job("queued\n"));

  // The destructor usually starts while the first write is held, so it meets
  // a queued job; either way the queued note must be on disk once it returns.
  std::latch closing(1);
  // The destructor blocks until the held write ends, and only this test can open the gate, so it
  // has to run in another thread.
  std::thread closer([&] {
    closing.count_down();
    writer.reset();
  });
  // The latch shows that the closing thread has started, not that it is already inside the
  // destructor.
  closing.wait();
  disk.release();
  closer.join();
  EXPECT_EQ(read(), json("queued\n"));
  // Two writes mean that the queued job neither was dropped nor replaced the one already running.
  EXPECT_EQ(disk.writes_started(), 2);
}

TEST_F(SaveWriterTest, WithoutAWakeFdResultsAreStillDelivered) {
  // Lower the open-file limit to the lowest free descriptor so the eventfd
  // cannot be made, then put it back before anything else needs a file.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // open returns the lowest free descriptor, and closing it frees that number again. The limit is
  // one above the highest descriptor allowed: if 5 is the lowest free, a limit of 5 leaves only 0
  // to 4, all taken.
  int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit low = saved;
  // Only the soft limit is lowered, so putting it back needs no privilege.
  low.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // The writer must be built between the two setrlimit calls, since its descriptor is made during
  // construction.
  auto writer = std::make_unique<core::SaveWriter>(core::real_env());
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

  // With no descriptor to watch, a caller has to ask for results itself, as this test does after
  // wait_idle.
  EXPECT_EQ(writer->wake_fd(), -1);
  writer->submit(job("still saved\n"));
  writer->wait_idle();
  std::vector<core::SaveResult> results = writer->take_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok) << results[0].error.text;
  EXPECT_EQ(read(), json("still saved\n"));
}

TEST_F(SaveWriterTest, WithoutAThreadEverySaveIsWrittenBeforeSubmitReturns) {
  put("old\n");
  ThreadlessEnv env(core::real_disk());
  core::SaveWriter writer(env);
  // The thread is asked for during construction, before anything is submitted.
  EXPECT_EQ(env.refusals, 1);
  std::vector<std::string> log;
  for (const char* content : {"first\n", "second\n"}) {
    SCOPED_TRACE(content);
    core::SaveJob j = job(content);
    j.before_write.push_back(step("history", &log, true, "kept"));
    std::uint64_t seq = writer.submit(std::move(j));
    // Reads the file with no wait_idle before it; the content can be there only if submit did the
    // writing itself.
    EXPECT_EQ(read(), json(content)) << "written in the caller's thread";
    EXPECT_TRUE(writer.idle());
    ASSERT_GE(writer.wake_fd(), 0);
    // The wake-up is raised even though the save ran in the caller's own thread, so code that
    // watches the descriptor works the same with and without a thread.
    EXPECT_TRUE(readable(writer.wake_fd(), 0));
    std::vector<core::SaveResult> results = writer.take_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].seq, seq);
    EXPECT_TRUE(results[0].ok) << results[0].error.text;
    ASSERT_EQ(results[0].steps.size(), 1u);
    EXPECT_EQ(results[0].steps[0].message, "kept");
    EXPECT_FALSE(readable(writer.wake_fd(), 0));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"history", "history"}));

  // A failure is reported the same way, with its code.
  FailingDisk full;
  full.fail_at = DiskStep::write_all;
  ThreadlessEnv full_env(full);
  core::SaveWriter full_writer(full_env);
  full_writer.submit(job("lost\n"));
  std::vector<core::SaveResult> results = full_writer.take_results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].error.code, ENOSPC);
  EXPECT_EQ(results[0].error.text, "No space left on device: '" + path + "'");
  // The first writer's last note is still in place: the failed save on the other writer did not
  // touch the file.
  EXPECT_EQ(read(), json("second\n"));
}

}  // namespace
