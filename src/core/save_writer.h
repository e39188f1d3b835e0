// Saves off the UI thread: the UI reads the editor into a NoteData and hands
// it over; one writer thread builds the JSON and writes it crash-safely, so a
// large note never freezes the window. Only the newest pending save matters,
// so a save that is still waiting is replaced by a newer one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/disk.h"
#include "core/env.h"
#include "core/error.h"
#include "core/file_handle.h"
#include "core/file_identity.h"
#include "core/note_file.h"
#include "core/thread_annotations.h"

namespace core {

/// Tells a caller's steps apart in their outcomes: a tag the caller chooses for each kind of step it runs.
/// 0 is no kind.
using StepKind = int;

/// Work done on the writer just before the note is written (keeping a copy, a history snapshot).
struct SaveStep {
  /// Names the step for people: in the reason of a failure that gave none.
  std::string name;
  /// Does the work on the writer thread; false with `message` set to the reason (its code and text); on
  /// success it may set `message->text` to what it did.
  std::function<bool(Error* message)> run;
  /// When true, a failure of this step cancels the note write.
  bool stops_save = false;
  /// The step's kind, handed back in its outcome; a step of a kind already waiting runs only once
  /// (a step of no kind always runs).
  StepKind kind = 0;
};

/// How one step went.
struct StepOutcome {
  /// The step's name.
  std::string name;
  /// True if the step succeeded.
  bool ok = false;
  /// The step's message: its reason on failure, anything it said on success.
  std::string message;
  /// The step's kind.
  StepKind kind = 0;
  /// The failure's code (see Error), kept with `message`; NO_CODE on success.
  int code = NO_CODE;
};

struct SaveResult;

/// One save handed to the writer.
struct SaveJob {
  /// The note as read from the editor; moved to the writer.
  NoteData note;
  /// The file to replace; empty for work on the writer without a note (only the steps run, `ok` is true).
  std::string path;
  /// Steps run in order on the writer before the note is written.
  std::vector<SaveStep> before_write;
  /// Steps run once the new file is written and flushed, as the last thing before it replaces the note
  /// (keeping another program's version found there). A step that did something says so in its message:
  /// then they all run again, so that the last look at the file is the one right before the rename. A
  /// failing step with stops_save cancels the write and leaves the file as it is.
  std::vector<SaveStep> before_replace;
  /// When set, gives the bytes to write, on the writer once `before_write` has run, instead of `note`
  /// (a file written again as it is).
  std::function<std::string()> bytes_from;
  /// Runs on the writer right after a successful write, with its result (e.g. to note the file's identity).
  std::function<void(const SaveResult&)> after_write;
  /// Set by SaveWriter::submit; any value given is overwritten.
  std::uint64_t seq = 0;
};

/// How one submitted save ended.
struct SaveResult {
  /// The job's sequence number, as submit returned it.
  std::uint64_t seq = 0;
  /// True if a newer save replaced this one before it started: its note is not written (its steps run with the newer save's), `ok` is false.
  bool superseded = false;
  /// True if the note file was written.
  bool ok = false;
  /// Why the note was not written (the reason and the path, or a stopping step's message) with the
  /// failure's code; empty when ok or superseded.
  Error error;
  /// The file the job targeted.
  std::string path;
  /// The outcome of each step that ran, in order.
  std::vector<StepOutcome> steps;
  /// The written file's identity (when ok), from its own handle: never that of a file another program
  /// put at the path right after the rename.
  FileIdentity written;
};

/// Runs one job's steps and write on the calling thread; what the writer thread does with each job.
/// Thread: any thread; it shares nothing but what the job's steps capture.
SaveResult run_save_job(Disk& disk, SaveJob& job);

/// What wakes the reader of SaveWriter's results.
enum class WakeWith {
  eventfd,  // an eventfd, falling back to a pipe when none can be made
  pipe,     // a pipe from the start (tests of the fallback)
};

/// Writes saves one at a time on its own thread; results come back through a wake fd.
/// Thread: every member may be called from any thread, guarded by `mutex_`; the disk and the steps are
/// used on the writer thread only. If no thread can be started, submit writes the job itself before returning.
class SaveWriter {
 public:
  /// Starts the writer thread with env.start_thread; every file access goes through env.disk(). `env`
  /// must outlive the writer.
  explicit SaveWriter(Env& env, WakeWith wake = WakeWith::eventfd);
  /// Finishes the running and the queued job, then stops the thread; blocks until then.
  ~SaveWriter();
  /// Not copyable: the thread holds `this`.
  SaveWriter(const SaveWriter&) = delete;
  /// Not assignable: the thread holds `this`.
  SaveWriter& operator=(const SaveWriter&) = delete;

  /// Queues `job`, replacing a queued job that has not started (its steps are kept); returns the job's seq.
  /// The replaced job's path is not compared: every save goes to the one note file. A job without a
  /// path never replaces a queued one: its steps join that job, and the seq returned is that job's. Nor
  /// does a job with `bytes_from` replace a queued note: only its steps that never stop a save join it.
  std::uint64_t submit(SaveJob job) EXCLUDES(mutex_);

  /// Returns a descriptor (an eventfd, else a pipe's reading end) that is readable while results wait in
  /// take_results; -1 only if neither could be made. It stays owned by the writer.
  int wake_fd() const { return wake_.fd(); }

  /// Returns the waiting results in the order they finished (increasing seq) and drains the wake fd; never blocks.
  std::vector<SaveResult> take_results() EXCLUDES(mutex_);

  /// True if no job is queued or being written.
  bool idle() EXCLUDES(mutex_);

  /// Blocks until no job is queued or being written. Only for closing, after a signal (never inside its
  /// handler) and the instance hand-over: it freezes the caller for as long as the write takes.
  void wait_idle() EXCLUDES(mutex_);

  /// Like wait_idle, but gives up after `timeout_ms`; true if the writer became idle.
  bool wait_idle_for(int timeout_ms) EXCLUDES(mutex_);

 private:
  /// A queued job together with the markers of the jobs it replaced.
  struct Pending {
    /// The job to write.
    SaveJob job;
    /// Superseded markers, published together with this job's result.
    std::vector<SaveResult> replaced;
  };

  /// The writer thread's loop: sleeps on the condition variable until work or shutdown.
  void run() EXCLUDES(mutex_);
  /// Runs one job's steps and write; touches no shared state.
  SaveResult perform(SaveJob& job);
  /// Publishes the markers of the jobs `result` replaced, then `result`; marks the writer idle.
  void publish_locked(std::vector<SaveResult> replaced, SaveResult result) REQUIRES(mutex_);

  /// Every file access of the writer: the env's disk.
  Disk& disk_;
  /// The descriptor the UI polls: the eventfd, or the pipe's reading end; holds nothing if neither could
  /// be made. Set in the constructor and never changed, so it is read without the mutex.
  FileHandle wake_;
  /// The pipe's writing end; holds nothing with an eventfd, which is written through `wake_` itself.
  FileHandle wake_write_;

  /// Guards everything below except `thread_` and `threaded_`.
  std::mutex mutex_;
  /// Notified when work arrives, a job finishes, or the writer is stopping.
  std::condition_variable changed_;
  /// The job waiting to be written, at most one.
  std::optional<Pending> queued_ GUARDED_BY(mutex_);
  /// True while a job is being written.
  bool running_ GUARDED_BY(mutex_) = false;
  /// Set by the destructor: the thread ends once the queue is empty.
  bool stopping_ GUARDED_BY(mutex_) = false;
  /// The seq the next submit hands out; 0 is never used.
  std::uint64_t next_seq_ GUARDED_BY(mutex_) = 1;
  /// Finished jobs waiting for take_results.
  std::vector<SaveResult> results_ GUARDED_BY(mutex_);

  /// The writer thread; started in the constructor's body, once every member above is set up, and joined
  /// by the destructor. Neither changes it otherwise, so it is read without the mutex.
  std::thread thread_;
  /// True if the thread started; false when env.start_thread refused, and submit writes inline.
  bool threaded_ = false;
};

}  // namespace core
