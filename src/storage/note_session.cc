#include "storage/note_session.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "core/atomic_write.h"
#include "core/conflict_copy.h"
#include "core/byte_order_mark.h"
#include "core/console.h"
#include "core/data_files.h"
#include "core/history.h"
#include "core/kept_copy.h"
#include "core/kept_text.h"

namespace storage {

namespace {

/// The kinds of step a save runs on the writer before it replaces the note; finish_save tells their
/// outcomes apart by them.
enum class Step : core::StepKind {
  data_dir = 1,     // makes the data directory again
  still_ours,       // an unchanged note is written again only while the file is still the one last seen
  unreadable_copy,  // keeps the note file that failed to load
  conflict_copy,    // keeps another program's version
  snapshot,         // keeps an earlier version
  prune,            // prunes the earlier versions after a snapshot
  // Its own kind, so that joining a waiting save it is not taken for that save's own pruning.
  prune_at_start,
  // Exports take the kinds from here up, one each: two exports waiting together both run.
  first_export = 1000,
};

core::StepKind kind_of(Step step) { return static_cast<core::StepKind>(step); }

/// Exports get this many kinds in turn.
constexpr std::uint32_t EXPORT_KINDS = 1'000'000;

bool is_export(core::StepKind kind) {
  return kind >= kind_of(Step::first_export) && kind < kind_of(Step::first_export) + static_cast<core::StepKind>(EXPORT_KINDS);
}


/// Returns a step of `kind`, named `name` for people, that runs `run` on the writer.
core::SaveStep make_step(Step kind, const char* name, std::function<bool(core::Error*)> run, bool stops_save) {
  core::SaveStep step{name, std::move(run), stops_save};
  step.kind = kind_of(kind);
  return step;
}

// How long a burst of outside writes must be quiet before the note is looked at again.
constexpr int OUTSIDE_CHANGE_SETTLE_MS = 250;

// How often the note file is looked at while it cannot be watched (its folder went away).
constexpr int WATCH_POLL_MS = 1000;

/// Keeps the file at `from` as a new file in `dir` named by `name_for`, with `from`'s permissions; sets
/// `copy` to it. False with `err` on failure.
bool copy_file(core::Disk& disk, const std::string& from, const std::string& dir, const core::CopyNamer& name_for,
               std::string* copy, core::Error* err) {
  std::string bytes;
  core::Error reason;
  if (!disk.read_file(from, &bytes, &reason)) {
    *err = core::with_path(reason, from);
    return false;
  }
  return core::keep_copy(disk, dir, name_for, bytes, from, copy, err);
}

/// A data directory that went away (moved or deleted by another program) is made again, so the save
/// that follows can write the note where it belongs.
core::SaveStep data_dir_step(core::Env& env, const std::string& data_dir) {
  return make_step(
      Step::data_dir, "make the data directory again",
      [&env, data_dir](core::Error* message) {
        core::Disk& disk = env.disk();
        if (disk.kind(data_dir) != core::FileKind::missing) return true;
        core::Error reason;
        if (core::make_private_dirs(disk, data_dir, &reason)) return true;
        *message = core::with_path(reason, data_dir);
        return false;
      },
      /*stops_save=*/false);
}

/// A note file that failed to load is copied before the save overwrites it.
core::SaveStep unreadable_copy_step(core::Env& env, const std::string& filepath) {
  return make_step(
      Step::unreadable_copy, "keep the unreadable note",
      [&env, filepath](core::Error* message) {
        core::Disk& disk = env.disk();
        if (disk.kind(filepath) != core::FileKind::file) return true;
        std::filesystem::path note(filepath);
        std::string dir = note.parent_path().empty() ? "." : note.parent_path().string();
        std::string stamp = core::local_stamp(env.now_s());
        auto name_for = [name = note.filename().string(), stamp](int ordinal) {
          return core::unreadable_copy_name(name, stamp, ordinal);
        };
        std::string copy;
        if (!copy_file(disk, filepath, dir, name_for, &copy, message)) return false;
        message->text = copy;
        return true;
      },
      /*stops_save=*/true);
}

/// When another program wrote the note since this program last loaded or wrote it, its version is
/// kept beside the note right before the save replaces it: nothing of either side is lost.
core::SaveStep conflict_copy_step(core::Env& env, const std::string& data_dir, const std::string& filepath,
                                  std::shared_ptr<core::KnownIdentity> known) {
  core::SaveStep step =
      core::conflict_copy_step(env.disk(), [&env] { return env.now_s(); }, data_dir, filepath, std::move(known),
                               "keep the other program's version");
  step.kind = kind_of(Step::conflict_copy);
  return step;
}

/// Deletes the earlier versions the retention rules no longer keep; when `only_after` is given, only
/// once that snapshot step has taken a snapshot.
core::SaveStep prune_step(core::Env& env, const std::string& data_dir, std::shared_ptr<const bool> only_after) {
  bool at_start = only_after == nullptr;
  return make_step(
      at_start ? Step::prune_at_start : Step::prune,
      at_start ? "prune the earlier versions at start-up" : "prune the earlier versions",
      [&env, data_dir, only_after](core::Error* message) {
        if (only_after && !*only_after) return true;
        core::PruneOutcome outcome;
        return core::prune_history(env.disk(), data_dir, env.now_s(), &outcome, message);
      },
      /*stops_save=*/false);
}

/// The file a save replaces goes to the history first, when one is due; a snapshot taken prunes the
/// history after it.
std::vector<core::SaveStep> snapshot_steps(core::Env& env, const std::string& data_dir, const std::string& filepath,
                                           bool force) {
  auto taken = std::make_shared<bool>(false);
  core::SaveStep snapshot = make_step(
      Step::snapshot, "keep an earlier version",
      [&env, data_dir, filepath, force, taken](core::Error* message) {
        core::SnapshotOutcome outcome;
        if (!core::take_snapshot_if_due(env.disk(), data_dir, filepath, env.now_s(), force, &outcome, message))
          return false;
        *taken = outcome.result == core::SnapshotResult::taken;
        if (*taken) message->text = outcome.path;
        return true;
      },
      /*stops_save=*/false);
  return {std::move(snapshot), prune_step(env, data_dir, taken)};
}

/// Prints a history failure once per cause. `own` holds the causes this kind of step (snapshot or
/// pruning) met since it last succeeded, `other` those of the other kind: a cause both meet (a file in
/// place of history/) is printed by whichever meets it first, and not again while either still meets it.
void report_history_step(const core::StepOutcome& step, std::set<std::string>* own,
                         const std::set<std::string>& other) {
  if (step.ok)
    own->clear();
  else if (own->insert(step.message).second && other.count(step.message) == 0)
    core::print(core::SNAPSHOT_FAILED, step.message);
}

/// Reads the plain-text note of the older layout; false with `err` on failure.
bool read_legacy_note(core::Disk& disk, const std::string& legacy, std::string* text, std::string* err) {
  std::string bytes;
  core::Error reason;
  if (!disk.read_file(legacy, &bytes, &reason)) {
    *err = core::with_path(reason.text, legacy);
    return false;
  }
  if (!core::is_valid_utf8(bytes)) {
    *err = core::with_path("the file is not valid UTF-8 text", legacy);
    return false;
  }
  // Editors on some systems begin a UTF-8 text file with a byte-order mark; it is no part of the note.
  if (bytes.starts_with(core::BYTE_ORDER_MARK)) bytes.erase(0, core::BYTE_ORDER_MARK.size());
  text->clear();
  text->reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text->push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text->push_back(bytes[i]);
    }
  }
  return true;
}

}  // namespace

NoteSession::NoteSession(std::unique_ptr<NoteEditor> editor, core::Env& env, tk::Timers& timers,
                         const core::DataPaths& paths, app::EditorChanges& changes)
    : editor_(std::move(editor)),
      env_(env),
      timers_(timers),
      data_dir_(paths.data_dir),
      filepath_(paths.filepath),
      changes_(changes) {
  changes_.listen([this](app::EditorChange change) {
    // A format change alone arms nothing: whoever made it arms the save (a toolbar button does).
    if (change == app::EditorChange::format)
      unsaved_format_change_ = true;
    else
      changed();
  });
}

NoteSession::~NoteSession() {
  changes_.listen(nullptr);
  stop_timers();
}

void NoteSession::changed() {
  if (changes_.loading()) return;
  unsaved_changes_ = true;
  save_debounced();
}

void NoteSession::save_debounced() {
  if (save_timer_) timers_.cancel(*save_timer_);
  // A pause of debounce_delay saves; so does the oldest unsaved change growing
  // too old, or someone typing steadily would never be saved until they stop.
  std::int64_t now = timers_.now_ms();
  if (!unsaved_since_ms_) unsaved_since_ms_ = now;
  std::int64_t left = *unsaved_since_ms_ + longest_unsaved_ms_ - now;
  int delay = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(debounce_delay_, left)));
  save_timer_ = timers_.start(delay, [this] {
    save_timer_.reset();
    save_armed_note();
  });
}

void NoteSession::cancel_armed_save() {
  if (save_timer_) timers_.cancel(*save_timer_);
  save_timer_.reset();
  unsaved_since_ms_.reset();
}

void NoteSession::snapshot_next_save() { force_snapshot_ = true; }

bool NoteSession::holds_unsaved_edits() const {
  return unsaved_changes_ || unsaved_format_change_ || loaded_other_file_;
}

bool NoteSession::holds_unsaved_work() const { return holds_unsaved_edits() || (writer_ && !writer_->idle()); }

void NoteSession::mark_saved() {
  unsaved_changes_ = false;
  unsaved_format_change_ = false;
  unsaved_since_ms_.reset();
}

void NoteSession::run(core::SaveJob job) {
  if (writer_) {
    writer_->submit(std::move(job));
    return;
  }
  finish_save(core::run_save_job(env_.disk(), job));
}

void NoteSession::finish_save(const core::SaveResult& result) {
  if (result.superseded) return;  // its steps ran with the save that replaced it
  // Exports that ran with this job say how they went, whatever became of the note's own write.
  for (const core::StepOutcome& step : result.steps) {
    if (!is_export(step.kind)) continue;
    if (step.ok)
      core::print(core::NOTE_EXPORTED, step.message);
    else
      core::print(core::EXPORT_FAILED, step.message);
  }
  bool snapshot_taken = false;    // the pruning after a snapshot runs only once one is taken
  for (const core::StepOutcome& step : result.steps) {
    // When the note itself could not be written, its own line says why, and a history step is
    // tried again with the next save. A pruning that did not run neither failed nor succeeded.
    switch (static_cast<Step>(step.kind)) {
      case Step::first_export:
        break;
      case Step::still_ours:
        if (!step.ok) return;  // nothing was changed, nothing written: a reload follows
        break;
      case Step::data_dir:
        break;  // a failure shows in the note's own write
      case Step::snapshot:
        snapshot_taken = step.ok && !step.message.empty();
        if (result.ok) report_history_step(step, &snapshot_errors_shown_, prune_errors_shown_);
        break;
      case Step::prune:
        if (result.ok && snapshot_taken) report_history_step(step, &prune_errors_shown_, snapshot_errors_shown_);
        break;
      case Step::prune_at_start:
        if (result.ok) report_history_step(step, &prune_errors_shown_, snapshot_errors_shown_);
        break;
      case Step::conflict_copy:
        if (step.ok && !step.message.empty()) core::print(core::CONFLICT_KEPT, step.message);
        break;
      case Step::unreadable_copy:
        if (step.ok && !step.message.empty()) core::print(core::UNREADABLE_NOTE_KEPT, step.message);
        break;
    }
  }
  if (result.path.empty()) return;  // the history was pruned; no note was written
  if (!result.ok) {
    // Nothing was written: the editor still holds work that the next change, or closing, saves.
    unsaved_changes_ = true;
    bool copy_failed = !result.steps.empty() && result.steps.back().kind == kind_of(Step::unreadable_copy) &&
                       !result.steps.back().ok;
    if (copy_failed) note_file_unreadable_ = true;
    core::print(core::NOTE_SAVE_FAILED, result.error.text);
    if (!closing_) editor_->show_save_failure(result.error);
    return;
  }
  loaded_other_file_ = false;
  core::print(core::NOTE_SAVED, filepath_);
  editor_->show_save_failure(std::nullopt);
}

void NoteSession::save() {
  if (note_deleted_outside_) {
    // Another program deleted the note and its text is in the history: the file is written again only
    // when the note changes, not by a key that changed nothing.
    if (changes_.count() == changes_at_deletion_) {
      mark_saved();
      return;
    }
    note_deleted_outside_ = false;
  }
  core::NoteData note;
  try {
    ++editor_reads_;
    note = editor_->read_note();
  } catch (const std::exception& error) {
    core::print(core::NOTE_SAVE_FAILED, error.what());
    if (!closing_) editor_->show_save_failure(core::Error{core::NO_CODE, error.what()});
    return;
  }
  // From here the editor's content is on its way to the file; a failure puts the flags back.
  mark_saved();

  core::SaveJob job;
  job.note = std::move(note);
  job.path = filepath_;
  job.before_write.push_back(data_dir_step(env_, data_dir_));
  if (note_file_unreadable_) {
    job.before_write.push_back(unreadable_copy_step(env_, filepath_));
    note_file_unreadable_ = false;
  }
  job.before_replace.push_back(conflict_copy_step(env_, data_dir_, filepath_, note_identity_));
  for (core::SaveStep& step : snapshot_steps(env_, data_dir_, filepath_, force_snapshot_))
    job.before_write.push_back(std::move(step));
  force_snapshot_ = false;
  job.after_write = [known = note_identity_](const core::SaveResult& result) { known->set(result.written); };
  run(std::move(job));
}

/// A save with nothing changed since the last save or load: the note file is written again from its own
/// bytes, on the writer, without reading the editor, provided it is still the file this program last
/// wrote or loaded. When another program changed it meanwhile, nothing is written and the outside
/// version is then reloaded: nothing in the editor would be lost.
void NoteSession::save_unchanged_note() {
  unsaved_since_ms_.reset();
  core::SaveJob job;
  job.path = filepath_;
  auto bytes = std::make_shared<std::string>();
  job.before_write.push_back(make_step(
      Step::still_ours, "find the note file as it was",
      [&env = env_, path = filepath_, known = note_identity_, bytes](core::Error* message) {
        core::Disk& disk = env.disk();
        std::optional<core::FileIdentity> expected = known->get();
        core::Error reason;
        if (!expected || !core::same_identity(core::identify(disk, path), *expected) ||
            !disk.read_file(path, bytes.get(), &reason) ||
            !core::same_identity(core::identify(disk, path), *expected)) {
          *message = core::Error{core::CHANGED_ELSEWHERE, "the note file changed on disk"};
          return false;
        }
        return true;
      },
      /*stops_save=*/true));
  for (core::SaveStep& step : snapshot_steps(env_, data_dir_, filepath_, force_snapshot_))
    job.before_write.push_back(std::move(step));
  force_snapshot_ = false;
  // The last look before the rename: a file another program put there meanwhile is not overwritten.
  job.before_replace.push_back(make_step(
      Step::still_ours, "find the note file as it was",
      [&env = env_, path = filepath_, known = note_identity_](core::Error* message) {
        std::optional<core::FileIdentity> expected = known->get();
        if (expected && core::same_identity(core::identify(env.disk(), path), *expected)) return true;
        *message = core::Error{core::CHANGED_ELSEWHERE, "the note file changed on disk"};
        return false;
      },
      /*stops_save=*/true));
  job.bytes_from = [bytes] { return std::move(*bytes); };
  job.after_write = [known = note_identity_](const core::SaveResult& result) { known->set(result.written); };
  bool inline_save = !writer_;
  run(std::move(job));
  if (inline_save) check_outside_change();
}

void NoteSession::save_armed_note() {
  std::optional<core::FileIdentity> known = note_identity_->get();
  if (holds_unsaved_edits() || note_file_unreadable_ || note_deleted_outside_ || !known || !known->exists) {
    save();
    return;
  }
  save_unchanged_note();
}

bool NoteSession::save_now() {
  bool pending = save_timer_ && timers_.cancel(*save_timer_);
  save_timer_.reset();
  if (holds_unsaved_edits())
    save();
  else if (pending)
    save_armed_note();
  wait_for_saves();
  return !holds_unsaved_edits();
}

bool NoteSession::flush_for_close() {
  // The window is going away, perhaps with its display: from here a failure is told by the console
  // alone (showing the banner, on a lost display, would abort the program before the note is kept).
  closing_ = true;
  if (save_now()) return true;
  // The note file cannot take the editor's note: it is kept as a note file of its own where one can be made.
  std::string bytes;
  try {
    bytes = core::write_note_json(editor_->read_note());
  } catch (const std::exception& error) {
    core::print(core::UNSAVED_NOTE_LOST, error.what());
    return false;
  }
  std::vector<std::string> dirs = unsaved_note_dirs_;
  if (dirs.empty()) dirs.push_back(data_dir_);
  std::string path;
  core::Error err;
  if (!core::keep_unsaved_note(env_.disk(), dirs, bytes, env_.now_s(), filepath_, &path, &err)) {
    core::print(core::UNSAVED_NOTE_LOST, err.text);
    return false;
  }
  core::print(core::UNSAVED_NOTE_KEPT, path);
  // Kept: a second close (a signal after the window's own) has nothing more to do.
  mark_saved();
  loaded_other_file_ = false;
  return true;
}

void NoteSession::prune_earlier_versions() {
  core::SaveJob job;
  job.before_write.push_back(prune_step(env_, data_dir_, nullptr));
  run(std::move(job));
}

void NoteSession::export_note(const std::string& path, core::Paper paper) {
  core::SaveJob job;
  core::SaveStep step;
  step.name = "export";
  step.kind = kind_of(Step::first_export) + static_cast<core::StepKind>(exports_++ % EXPORT_KINDS);
  step.run = [&env = env_, note = editor_->read_note(), path, paper](core::Error* message) {
    if (!core::export_note(env.disk(), note, path, paper, message)) return false;
    message->text = path;
    return true;
  };
  job.before_write.push_back(std::move(step));
  run(std::move(job));
}

void NoteSession::fill_editor(const core::NotePlan& plan) {
  app::LoadScope loading(changes_);
  editor_->load_plan(plan);
}

void NoteSession::loaded_other_file() {
  loaded_other_file_ = true;
  changes_at_other_load_ = changes_.count();
}

void NoteSession::migrate_legacy_note() {
  core::Disk& disk = env_.disk();
  std::string legacy = core::join_path(data_dir_, core::LEGACY_NOTE_FILE_NAME);
  if (disk.kind(legacy) == core::FileKind::missing) return;
  std::string text;
  std::string err;
  if (!read_legacy_note(disk, legacy, &text, &err)) {
    core::print(core::NOTE_LOAD_FAILED, err);
    return;
  }
  // The legacy file has no closing newline of the editor's own to drop.
  app::LoadScope loading(changes_);
  editor_->load_text(text + "\n");
  core::print(core::NOTE_MIGRATED, legacy);
}

void NoteSession::load(const std::optional<std::string>& path) {
  const std::string& source = path ? *path : filepath_;
  bool own_file = source == filepath_;
  try {
    core::Disk& disk = env_.disk();
    // What the program saw of its note file; a different file later is another program's.
    if (own_file) note_identity_->set(core::identify(disk, filepath_));
    if (disk.kind(source) == core::FileKind::missing) {
      migrate_legacy_note();
      return;
    }
    // The note file counts as unreadable until its load completes.
    if (own_file) note_file_unreadable_ = true;
    std::string bytes;
    core::Error reason;
    if (!disk.read_file(source, &bytes, &reason)) {
      core::print(core::NOTE_LOAD_FAILED, core::with_path(reason.text, source));
      return;
    }
    core::NotePlan plan = core::read_note_json(bytes);
    switch (plan.status) {
      case core::NoteReadStatus::invalid_json:
        core::print(core::NOTE_NOT_JSON);
        return;
      case core::NoteReadStatus::unreadable:
        core::print(core::NOTE_LOAD_FAILED, core::with_path(plan.error, source));
        return;
      case core::NoteReadStatus::not_object:
      case core::NoteReadStatus::bad_shape:
        fill_editor(plan);
        if (!own_file) loaded_other_file();
        core::print(core::NOTE_LOAD_FAILED, plan.error);
        return;
      case core::NoteReadStatus::ok:
        break;
    }
    fill_editor(plan);
    if (own_file) note_file_unreadable_ = false;
    if (!own_file) loaded_other_file();
    core::print(core::NOTE_LOADED, source);
  } catch (const std::exception& error) {
    core::print(core::NOTE_LOAD_FAILED, error.what());
  }
}

void NoteSession::reload() {
  try {
    core::Disk& disk = env_.disk();
    core::FileIdentity identity = core::identify(disk, filepath_);
    // A note that vanished or cannot be read is left alone; the next save writes it again.
    if (disk.kind(filepath_) != core::FileKind::file) return;
    std::string bytes;
    core::Error reason;
    if (!disk.read_file(filepath_, &bytes, &reason)) return;
    core::NotePlan plan = core::read_note_json(bytes);
    if (plan.status != core::NoteReadStatus::ok) return;
    std::string cursor = editor_->cursor();
    fill_editor(plan);
    // The editor now holds the file as it is: a save armed by a key that changed nothing is owed no more.
    if (save_timer_ && !holds_unsaved_edits()) cancel_armed_save();
    // Tk puts a position past the end of its line or of the text at that end.
    editor_->set_cursor(cursor);
    note_identity_->set(identity);
    note_file_unreadable_ = false;
    force_snapshot_ = true;
    core::print(core::NOTE_RELOADED, filepath_);
  } catch (const std::exception& error) {
    core::print(core::NOTE_LOAD_FAILED, error.what());
  }
}

/// Another program deleted the note file while the editor holds the note: the editor's note goes to the
/// history at once, and the file is written again only when the note changes.
void NoteSession::note_file_deleted() {
  core::Disk& disk = env_.disk();
  // A data directory that went as a whole (moved away) took the note with it; the next save makes it again.
  if (disk.kind(data_dir_) != core::FileKind::directory) return;
  note_identity_->set(core::FileIdentity{});
  std::string path;
  core::Error err;
  try {
    if (!core::keep_as_snapshot(disk, data_dir_, core::write_note_json(editor_->read_note()), env_.now_s(), filepath_,
                                &path, &err)) {
      // Not kept in the history: the note file is written again at once instead.
      core::print(core::SNAPSHOT_FAILED, err.text);
      save();
      return;
    }
  } catch (const std::exception& error) {
    core::print(core::SNAPSHOT_FAILED, error.what());
    return;
  }
  note_deleted_outside_ = true;
  changes_at_deletion_ = changes_.count();
  editor_->show_deleted_outside();
}

void NoteSession::check_outside_change() {
  std::optional<core::FileIdentity> known = note_identity_->get();
  if (!known) return;
  core::FileIdentity now = core::identify(env_.disk(), filepath_);
  if (!now.exists) {
    if (known->exists && !holds_unsaved_edits()) note_file_deleted();
    return;
  }
  if (core::same_identity(now, *known)) return;
  // With unsaved work in the editor the next save keeps the other program's
  // version beside the note first; without, the editor takes the new version.
  if (holds_unsaved_work()) return;
  reload();
}

bool NoteSession::keep_editor_note(core::Error* err) {
  if (loaded_other_file_ && changes_.count() == changes_at_other_load_) {
    // A note loaded from another file and not changed since: that file still holds it.
    if (save_timer_) timers_.cancel(*save_timer_);
    save_timer_.reset();
    wait_for_saves();
    return true;
  }
  if (save_now()) return true;
  // The save failed: the editor's note is kept in the history instead, where Earlier versions shows it.
  std::string path;
  try {
    return core::keep_as_snapshot(env_.disk(), data_dir_, core::write_note_json(editor_->read_note()), env_.now_s(),
                                  filepath_, &path, err);
  } catch (const std::exception& error) {
    *err = core::Error{core::NO_CODE, error.what()};
    return false;
  }
}

void NoteSession::refuse_load(const core::Error& err) {
  core::print(core::LOAD_REFUSED, err.text);
  editor_->show_load_refused(err);
}

bool NoteSession::load_other_note(const std::string& path) {
  core::Error err;
  if (!keep_editor_note(&err)) {
    refuse_load(err);
    return false;
  }
  load(path);
  // The version this load replaces on disk goes to the history with the next save.
  force_snapshot_ = true;
  return true;
}

void NoteSession::enable_background_saves() {
  writer_watch_.reset();  // it borrows the old writer's descriptor
  writer_ = std::make_unique<core::SaveWriter>(env_);
  if (writer_->wake_fd() >= 0)
    writer_watch_ = std::make_unique<tk::FdWatch>(writer_->wake_fd(), [this] { finish_background_saves(); });
}

void NoteSession::stop_background_saves() {
  wait_for_saves();
  writer_watch_.reset();
  writer_.reset();
}

void NoteSession::finish_background_saves() {
  if (!writer_) return;
  std::vector<core::SaveResult> results = writer_->take_results();
  for (const core::SaveResult& result : results) finish_save(result);
  // A change another program made while the save was being written was left for now.
  if (!results.empty()) check_outside_change();
}

void NoteSession::wait_for_saves() {
  if (!writer_) return;
  writer_->wait_idle();
  finish_background_saves();
}

void NoteSession::poll_note_file() {
  if (watch_poll_timer_) timers_.cancel(*watch_poll_timer_);
  // Looks at the note file once a second while its folder cannot be watched, and watches it again once
  // the folder is back (the next save makes it again).
  watch_poll_timer_ = timers_.start(WATCH_POLL_MS, [this] {
    watch_poll_timer_.reset();
    if (env_.disk().kind(data_dir_) == core::FileKind::directory) watch_note_file();
    if (!note_watch_) poll_note_file();
    check_outside_change();
  });
}

void NoteSession::watch_note_file() {
  // The watch borrows the file watch's descriptor: it goes first.
  note_watch_fd_.reset();
  std::string err;
  note_watch_ = core::FileWatch::start(filepath_, &err);
  // Without a watch (no inotify, or no folder) outside changes are looked for once a second; and the
  // next save keeps the other program's version first, whatever the timing.
  if (!note_watch_) {
    poll_note_file();
    return;
  }
  if (watch_poll_timer_) timers_.cancel(*watch_poll_timer_);
  watch_poll_timer_.reset();
  note_watch_fd_ = std::make_unique<tk::FdWatch>(note_watch_->fd(), [this] {
    bool touched = false;
    std::string ignored;
    if (!note_watch_->drain(&touched, &ignored)) {
      // The data directory itself went away (moved, deleted): the watch ends here (a handler may end its
      // own watch), and the note is looked at once a second instead.
      note_watch_fd_.reset();
      note_watch_.reset();
      poll_note_file();
      return;
    }
    if (!touched) return;
    // Writers often replace a file in several steps; one reload after they settle.
    if (reload_timer_) timers_.cancel(*reload_timer_);
    reload_timer_ = timers_.start(OUTSIDE_CHANGE_SETTLE_MS, [this] {
      reload_timer_.reset();
      check_outside_change();
    });
  });
}

void NoteSession::stop_timers() {
  for (std::optional<tk::TimerId>* timer : {&save_timer_, &reload_timer_, &watch_poll_timer_}) {
    if (*timer) timers_.cancel(**timer);
    timer->reset();
  }
}

}  // namespace storage
