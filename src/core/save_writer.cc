#include "core/save_writer.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/atomic_write.h"

namespace core {

namespace {

/// Appends `steps` to `into`, skipping steps of a kind `into` already holds.
void merge_steps(std::vector<SaveStep>* into, std::vector<SaveStep> steps) {
  for (SaveStep& step : steps) {
    bool already = false;
    if (step.kind != 0) {
      for (const SaveStep& held : *into) already = already || held.kind == step.kind;
    }
    if (!already) into->push_back(std::move(step));
  }
}

/// Runs one step, turning an exception into a failure so none escapes the writer thread.
StepOutcome run_step(SaveStep& step) {
  StepOutcome outcome;
  outcome.name = step.name;
  outcome.kind = step.kind;
  Error message;
  try {
    outcome.ok = step.run ? step.run(&message) : true;
  } catch (const std::exception& e) {
    outcome.ok = false;
    message = Error{NO_CODE, e.what()};
  } catch (...) {
    outcome.ok = false;
    message = Error{NO_CODE, "unknown error"};
  }
  outcome.message = std::move(message.text);
  if (!outcome.ok) outcome.code = message.code;
  return outcome;
}

/// The failure of a stopping step, as the save's own: its message, or its name when it gave none.
Error step_failure(const SaveStep& step, const StepOutcome& outcome) {
  if (outcome.message.empty()) return Error{outcome.code, step.name + " failed"};
  return Error{outcome.code, outcome.message};
}

// Rounds of before_replace steps that each found something to do before a save gives up: the file
// kept changing under them.
constexpr int MOST_REPLACE_ROUNDS = 5;

/// Runs `job`'s before_replace steps into `result` until a round has nothing to do; false with `err`
/// when a stopping step failed or the rounds ran out.
bool run_replace_steps(SaveJob& job, SaveResult* result, Error* err) {
  for (int round = 0; round < MOST_REPLACE_ROUNDS; ++round) {
    bool did_something = false;
    for (SaveStep& step : job.before_replace) {
      result->steps.push_back(run_step(step));
      const StepOutcome& outcome = result->steps.back();
      if (!outcome.ok && step.stops_save) {
        *err = step_failure(step, outcome);
        return false;
      }
      did_something = did_something || (outcome.ok && !outcome.message.empty());
    }
    if (!did_something) return true;
  }
  *err = with_path(Error{CHANGED_ELSEWHERE, "another program kept changing the file"}, job.path);
  return false;
}

}  // namespace

SaveWriter::SaveWriter(Env& env, WakeWith wake) : disk_(env.disk()) {
  if (wake == WakeWith::eventfd) wake_ = FileHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  int ends[2];
  if (!wake_.is_open() && ::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    // Without an eventfd a byte in a pipe says the same.
    wake_ = FileHandle(ends[0]);
    wake_write_ = FileHandle(ends[1]);
  }
  // No thread to be had: submit then writes in the caller's thread, which
  // freezes the window during a save but loses nothing.
  Error ignored;
  threaded_ = env.start_thread([this] { run(); }, &thread_, &ignored);
}

SaveWriter::~SaveWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t SaveWriter::submit(SaveJob job) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!threaded_) {
    changed_.wait(lock, [this] { return !running_; });
    running_ = true;
    // Numbered only now, so results keep seq order even with several callers.
    job.seq = next_seq_++;
    std::uint64_t seq = job.seq;
    lock.unlock();
    SaveResult result = perform(job);
    lock.lock();
    publish_locked({}, std::move(result));
    return seq;
  }
  if (job.path.empty() && queued_) {
    // Work without a note rides along with the waiting save: replacing that
    // save would lose its note.
    merge_steps(&queued_->job.before_write, std::move(job.before_write));
    merge_steps(&queued_->job.before_replace, std::move(job.before_replace));
    return queued_->job.seq;
  }
  if (job.bytes_from && queued_ && !queued_->job.path.empty() && !queued_->job.bytes_from) {
    // A rewrite of the file as it stands is older than the note waiting here, which
    // is written instead. Of the rewrite's steps only those that never stop a save
    // (a snapshot, a pruning) join it: a stopping one guards the rewrite, not the note.
    auto stops = [](const SaveStep& step) { return step.stops_save; };
    std::erase_if(job.before_write, stops);
    std::erase_if(job.before_replace, stops);
    merge_steps(&queued_->job.before_write, std::move(job.before_write));
    merge_steps(&queued_->job.before_replace, std::move(job.before_replace));
    return queued_->job.seq;
  }
  job.seq = next_seq_++;
  std::uint64_t seq = job.seq;
  Pending pending;
  if (queued_) {
    // The waiting job's note is stale, but its steps were asked for because
    // of what is on disk now (a copy of another program's version), so they
    // still run, first.
    pending.replaced = std::move(queued_->replaced);
    SaveResult marker;
    marker.seq = queued_->job.seq;
    marker.superseded = true;
    marker.path = std::move(queued_->job.path);
    pending.replaced.push_back(std::move(marker));
    std::vector<SaveStep> steps = std::move(queued_->job.before_write);
    merge_steps(&steps, std::move(job.before_write));
    job.before_write = std::move(steps);
    std::vector<SaveStep> replace_steps = std::move(queued_->job.before_replace);
    merge_steps(&replace_steps, std::move(job.before_replace));
    job.before_replace = std::move(replace_steps);
  }
  pending.job = std::move(job);
  queued_ = std::move(pending);
  lock.unlock();
  changed_.notify_all();
  return seq;
}

std::vector<SaveResult> SaveWriter::take_results() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (wake_.is_open()) {
    // Non-blocking: fails with EAGAIN when nothing was signalled, which is fine. An eventfd is
    // drained by one read; a pipe holds at most one byte (see publish_locked).
    std::uint64_t count;
    [[maybe_unused]] ssize_t got = ::read(wake_.fd(), &count, sizeof count);
  }
  return std::exchange(results_, {});
}

bool SaveWriter::idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queued_ && !running_;
}

void SaveWriter::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !queued_ && !running_; });
}

bool SaveWriter::wait_idle_for(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !queued_ && !running_; });
}

void SaveWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queued_ || stopping_; });
    // A queued job is written even when stopping: closing must not lose it.
    if (!queued_) return;
    Pending pending = std::move(*queued_);
    queued_.reset();
    running_ = true;
    lock.unlock();
    SaveResult result = perform(pending.job);
    lock.lock();
    publish_locked(std::move(pending.replaced), std::move(result));
  }
}

SaveResult SaveWriter::perform(SaveJob& job) { return run_save_job(disk_, job); }

SaveResult run_save_job(Disk& disk, SaveJob& job) {
  SaveResult result;
  result.seq = job.seq;
  result.path = job.path;
  for (SaveStep& step : job.before_write) {
    result.steps.push_back(run_step(step));
    const StepOutcome& outcome = result.steps.back();
    if (!outcome.ok && step.stops_save) {
      result.error = step_failure(step, outcome);
      return result;
    }
  }
  if (job.path.empty()) {
    // Steps alone (pruning the history): there is no note to write.
    result.ok = true;
    return result;
  }
  try {
    std::string bytes = job.bytes_from ? job.bytes_from() : write_note_json(job.note);
    // The note can be megabytes and is not needed once serialised.
    job.note = NoteData();
    WriteOptions options;
    if (!job.before_replace.empty())
      options.before_replace = [&job, &result](Error* err) { return run_replace_steps(job, &result, err); };
    // From the written file itself, so a file another program puts at the
    // path right after this write is not mistaken for the program's own.
    options.written = &result.written;
    result.ok = write_file_atomic(disk, job.path, bytes, options, &result.error);
    if (result.ok && job.after_write) job.after_write(result);
  } catch (const std::exception& e) {
    // Text that is not UTF-8, or no memory for the file's bytes.
    result.ok = false;
    result.error = Error{NO_CODE, with_path(e.what(), job.path)};
  }
  return result;
}

void SaveWriter::publish_locked(std::vector<SaveResult> replaced, SaveResult result) {
  bool was_empty = results_.empty();
  for (SaveResult& marker : replaced) results_.push_back(std::move(marker));
  results_.push_back(std::move(result));
  running_ = false;
  if (wake_.is_open() && was_empty) {
    // Signalled under the lock and only when the first result arrives, so the
    // fd is readable exactly while results wait (a pipe holds one byte at
    // most): take_results drains both together.
    std::uint64_t one = 1;
    bool pipe = wake_write_.is_open();
    [[maybe_unused]] ssize_t put = ::write(pipe ? wake_write_.fd() : wake_.fd(), &one, pipe ? 1 : sizeof one);
  }
  changed_.notify_all();
}

}  // namespace core
