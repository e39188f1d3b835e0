#include "storage/note_store.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>

#include "core/atomic_write.h"
#include "core/conflict_copy.h"
#include "core/console.h"
#include "core/data_dir.h"
#include "core/format_kinds.h"
#include "core/history.h"
#include "core/kept_text.h"
#include "core/kept_copy.h"
#include "core/note_file.h"
#include "core/plain_words.h"
#include "widgets/banner.h"

namespace storage {

namespace {

// Stands for the type in the tag name of an entry without a string "type".
constexpr const char* UNTYPED = "untyped";
// Every format tag's name starts with this.
constexpr const char* FORMAT_PREFIX = "format_";

/// Reads the editor's text and its format tags that have a kind and cover some text.
core::NoteData read_editor(const widgets::Editor& editor) {
  core::NoteData note;
  note.content = widgets::editor_text(editor);
  auto take = [&note](std::string_view tag, std::vector<widgets::TextSpan>& spans) {
    const core::FormatKind* kind = core::kind_of_tag(tag);
    if (kind == nullptr || spans.empty()) return;
    note.formatting.push_back(core::FormatEntry{std::string(kind->name), std::move(spans)});
  };
  widgets::editor_visit_tag_spans(editor, FORMAT_PREFIX, take);
  return note;
}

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

// How long a burst of outside writes must be quiet before the note is looked at again.
constexpr int OUTSIDE_CHANGE_SETTLE_MS = 250;

// Names of the steps a save runs on the writer before it replaces the note.
constexpr const char* STEP_DATA_DIR = "make the data directory again";
// An unchanged note is written again only while the file is still the one this program last saw.
constexpr const char* STEP_STILL_OURS = "find the note file as it was";
constexpr const char* STEP_UNREADABLE_COPY = "keep the unreadable note";
constexpr const char* STEP_CONFLICT_COPY = "keep the other program's version";
constexpr const char* STEP_SNAPSHOT = "keep an earlier version";
constexpr const char* STEP_PRUNE = "prune the earlier versions";
// Its own name, so that joining a waiting save it is not taken for that save's own pruning.
constexpr const char* STEP_PRUNE_AT_START = "prune the earlier versions at start-up";

// How often the note file is looked at while it cannot be watched (its folder went away).
constexpr int WATCH_POLL_MS = 1000;

/// A data directory that went away (moved or deleted by another program) is made again, so the save
/// that follows can write the note where it belongs.
core::SaveStep data_dir_step(core::Disk& disk, const std::string& data_dir) {
  return {STEP_DATA_DIR,
          [&disk, data_dir](core::Error* message) {
            if (disk.kind(data_dir) != core::FileKind::missing) return true;
            core::Error reason;
            if (core::make_private_dirs(disk, data_dir, &reason)) return true;
            *message = core::with_path(reason, data_dir);
            return false;
          },
          /*stops_save=*/false};
}

/// A note file that failed to load is copied before the save overwrites it.
core::SaveStep unreadable_copy_step(core::Disk& disk, const std::string& filepath) {
  return {STEP_UNREADABLE_COPY,
          [&disk, filepath](core::Error* message) {
            if (disk.kind(filepath) != core::FileKind::file) return true;
            std::filesystem::path note(filepath);
            std::string dir = note.parent_path().empty() ? "." : note.parent_path().string();
            std::string stamp = core::local_stamp(std::time(nullptr));
            auto name_for = [name = note.filename().string(), stamp](int ordinal) {
              return core::unreadable_copy_name(name, stamp, ordinal);
            };
            std::string copy;
            if (!copy_file(disk, filepath, dir, name_for, &copy, message)) return false;
            message->text = copy;
            return true;
          },
          /*stops_save=*/true};
}

/// When another program wrote the note since this program last loaded or wrote it, its version is
/// kept beside the note right before the save replaces it: nothing of either side is lost.
core::SaveStep conflict_copy_step(core::Disk& disk, const std::string& data_dir, const std::string& filepath,
                                  std::shared_ptr<core::KnownIdentity> known) {
  return core::conflict_copy_step(
      disk, [] { return static_cast<std::int64_t>(std::time(nullptr)); }, data_dir, filepath, std::move(known),
      STEP_CONFLICT_COPY);
}

/// Deletes the earlier versions the retention rules no longer keep; when `only_after` is given, only
/// once that snapshot step has taken a snapshot.
core::SaveStep prune_step(core::Disk& disk, const std::string& data_dir, std::shared_ptr<const bool> only_after) {
  return {only_after ? STEP_PRUNE : STEP_PRUNE_AT_START,
          [&disk, data_dir, only_after](core::Error* message) {
            if (only_after && !*only_after) return true;
            core::PruneOutcome outcome;
            return core::prune_history(disk, data_dir, std::time(nullptr), &outcome, message);
          },
          /*stops_save=*/false};
}

/// The file a save replaces goes to the history first, when one is due; a snapshot taken prunes the
/// history after it.
std::vector<core::SaveStep> snapshot_steps(core::Disk& disk, const std::string& data_dir,
                                           const std::string& filepath, bool force) {
  auto taken = std::make_shared<bool>(false);
  core::SaveStep snapshot{STEP_SNAPSHOT,
                          [&disk, data_dir, filepath, force, taken](core::Error* message) {
                            core::SnapshotOutcome outcome;
                            if (!core::take_snapshot_if_due(disk, data_dir, filepath, std::time(nullptr), force,
                                                            &outcome, message))
                              return false;
                            *taken = outcome.result == core::SnapshotResult::taken;
                            if (*taken) message->text = outcome.path;
                            return true;
                          },
                          /*stops_save=*/false};
  return {std::move(snapshot), prune_step(disk, data_dir, taken)};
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

/// Says in plain words why a save failed, for the banner.
std::string plain_reason(const core::Error& err) { return core::plain_words(err); }

/// Shows or takes away the banner that says the latest save failed.
void show_save_failure(app::AppState& state, const std::optional<core::Error>& err) {
  try {
    if (err)
      widgets::show_banner(state.interp, state.window.save_banner, state.window.toolbar,
                           "Not saved: " + plain_reason(*err) + ". Your text is still here.");
    else
      widgets::hide_banner(state.interp, state.window.save_banner);
  } catch (const std::exception&) {
    // The window is going away: the console line has said it.
  }
}

/// Prints what a finished save did and keeps the state in step with it.
void finish_save(app::AppState& state, const core::SaveResult& result) {
  if (result.superseded) return;  // its steps ran with the save that replaced it
  bool snapshot_taken = false;  // the pruning after a snapshot runs only once one is taken
  for (const core::StepOutcome& step : result.steps) {
    if (step.name == STEP_STILL_OURS && !step.ok) return;  // nothing was changed, nothing written: a reload follows
    if (step.name == STEP_DATA_DIR) continue;  // a failure shows in the note's own write
    if (step.name == STEP_SNAPSHOT || step.name == STEP_PRUNE || step.name == STEP_PRUNE_AT_START) {
      bool snapshot = step.name == STEP_SNAPSHOT;
      if (snapshot) snapshot_taken = step.ok && !step.message.empty();
      // When the note itself could not be written either, its own line says why; the
      // snapshot is tried again with the next save. A pruning that did not run neither
      // failed nor succeeded.
      if (!result.ok || (step.name == STEP_PRUNE && !snapshot_taken)) continue;
      report_history_step(step, snapshot ? &state.snapshot_errors_shown : &state.prune_errors_shown,
                          snapshot ? state.prune_errors_shown : state.snapshot_errors_shown);
    } else if (step.ok && !step.message.empty()) {
      core::print(step.name == STEP_CONFLICT_COPY ? core::CONFLICT_KEPT : core::UNREADABLE_NOTE_KEPT, step.message);
    }
  }
  if (result.path.empty()) return;  // the history was pruned; no note was written
  if (!result.ok) {
    // Nothing was written: the editor still holds work that the next change, or closing, saves.
    state.unsaved_changes = true;
    bool copy_failed = !result.steps.empty() && result.steps.back().name == STEP_UNREADABLE_COPY &&
                       !result.steps.back().ok;
    if (copy_failed) state.note_file_unreadable = true;
    core::print(core::NOTE_SAVE_FAILED, result.error.text);
    show_save_failure(state, result.error);
    return;
  }
  state.loaded_other_file = false;
  core::print(core::NOTE_SAVED, state.filepath);
  show_save_failure(state, std::nullopt);
}

/// Counts every change of the note in the editor, text and formatting.
std::uint64_t change_count(const app::AppState& state) { return state.text_changes + state.format_changes; }

/// True while the editor holds a change, or a note from another file, that no save has written yet.
bool holds_unsaved_edits(const app::AppState& state) {
  return state.unsaved_changes || state.unsaved_format_change || state.loaded_other_file;
}

/// The editor now holds a note loaded from another file: the note file is to take it with the next save.
void loaded_other_file(app::AppState& state) {
  state.loaded_other_file = true;
  state.changes_at_other_load = change_count(state);
}

/// Marks the editor as being filled by a load for as long as it lives.
struct LoadingScope {
  app::AppState& state;
  explicit LoadingScope(app::AppState& s) : state(s) {
    state.loading = true;
    ++state.loads;
  }
  ~LoadingScope() { state.loading = false; }
};

}  // namespace

widgets::TagStyle load_style(const std::optional<std::string>& type) {
  widgets::TagStyle style;
  const core::FormatKind* kind = type ? core::find_kind(*type) : nullptr;
  if (kind == nullptr) return style;
  if (!kind->load_font.empty()) {
    style.font = {std::string(kind->load_font)};
  } else {
    style.underline = kind->decoration == "-underline";
    style.overstrike = kind->decoration == "-overstrike";
  }
  return style;
}

namespace {

/// Reads the plain-text note of the older layout while no note file exists; false with `err` on failure.
bool read_legacy_note(app::AppState& state, const std::string& legacy, std::string* text, std::string* err) {
  std::string bytes;
  core::Error reason;
  if (!state.disk->read_file(legacy, &bytes, &reason)) {
    *err = core::with_path(reason.text, legacy);
    return false;
  }
  if (!core::is_valid_utf8(bytes)) {
    *err = core::with_path("the file is not valid UTF-8 text", legacy);
    return false;
  }
  // Editors on some systems begin a UTF-8 text file with a byte-order mark; it is no part of the note.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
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

/// Takes over the legacy note into the editor; prints the outcome.
void migrate_legacy_note(app::AppState& state) {
  std::string legacy = core::join_path(state.data_dir, "notes.txt");
  if (state.disk->kind(legacy) == core::FileKind::missing) return;
  std::string text;
  std::string err;
  if (!read_legacy_note(state, legacy, &text, &err)) {
    core::print(core::NOTE_LOAD_FAILED, err);
    return;
  }
  // The legacy file has no closing newline of the editor's own to drop.
  LoadingScope loading(state);
  widgets::editor_replace_text(state.editor, text + "\n", FORMAT_PREFIX);
  core::print(core::NOTE_MIGRATED, legacy);
}

/// The style a load gives a new tag of each stored type (load_style's), worked out once per load
/// rather than once per range.
struct LoadStyles {
  std::array<widgets::TagStyle, core::FORMAT_KINDS.size()> of_kind;
  widgets::TagStyle untyped;  // any type that is no kind's, or none

  LoadStyles() {
    for (size_t i = 0; i < of_kind.size(); ++i) of_kind[i] = load_style(std::string(core::FORMAT_KINDS[i].name));
    untyped = load_style(std::nullopt);
  }

  /// Returns load_style(type).
  const widgets::TagStyle& of(const std::optional<std::string>& type) const {
    const core::FormatKind* kind = type ? core::find_kind(*type) : nullptr;
    return kind == nullptr ? untyped : of_kind[static_cast<size_t>(kind - core::FORMAT_KINDS.data())];
  }
};

/// Puts the plan's text and tags into the editor. Tk failures escape as tk::TclError.
void apply_plan(app::AppState& state, const core::NotePlan& plan) {
  LoadingScope loading(state);
  if (plan.status == core::NoteReadStatus::not_object) {
    widgets::editor_delete(state.editor, {"1.0", "end"});
    return;
  }
  widgets::editor_replace_text(state.editor, plan.content, FORMAT_PREFIX);
  const LoadStyles styles;
  widgets::TagLoader tags(state.editor);
  for (const core::PlannedRange& range : plan.ranges) {
    std::string name = core::format_tag_name(range.type ? *range.type : UNTYPED, range.start, range.end);
    tags.add(name, styles.of(range.type), range.start, range.end);
  }
}

}  // namespace

namespace {

/// A save with nothing changed since the last save or load: the note file is written again from its own
/// bytes, on the writer, without reading the editor, provided it is still the file this program last
/// wrote or loaded. When another program changed it meanwhile, nothing is written and the outside
/// version is then reloaded: nothing in the editor would be lost.
void save_unchanged_note(app::AppState& state) {
  state.unsaved_since_ms.reset();
  core::SaveJob job;
  job.path = state.filepath;
  auto bytes = std::make_shared<std::string>();
  job.before_write.push_back(core::SaveStep{
      STEP_STILL_OURS,
      [&disk = *state.disk, path = state.filepath, known = state.note_identity, bytes](core::Error* message) {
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
      /*stops_save=*/true});
  for (core::SaveStep& step : snapshot_steps(*state.disk, state.data_dir, state.filepath, state.force_snapshot))
    job.before_write.push_back(std::move(step));
  state.force_snapshot = false;
  // The last look before the rename: a file another program put there meanwhile is not overwritten.
  job.before_replace.push_back(core::SaveStep{
      STEP_STILL_OURS,
      [&disk = *state.disk, path = state.filepath, known = state.note_identity](core::Error* message) {
        std::optional<core::FileIdentity> expected = known->get();
        if (expected && core::same_identity(core::identify(disk, path), *expected)) return true;
        *message = core::Error{core::CHANGED_ELSEWHERE, "the note file changed on disk"};
        return false;
      },
      /*stops_save=*/true});
  job.bytes_from = [bytes] { return std::move(*bytes); };
  job.after_write = [known = state.note_identity](const core::SaveResult& result) { known->set(result.written); };
  if (state.writer) {
    state.writer->submit(std::move(job));
    return;
  }
  finish_save(state, core::run_save_job(*state.disk, job));
  check_outside_change(state);
}

/// The save a key release armed: from the editor when the note changed, else from the file's own bytes.
void save_armed_note(app::AppState& state) {
  std::optional<core::FileIdentity> known = state.note_identity->get();
  if (holds_unsaved_edits(state) || state.note_file_unreadable || state.note_deleted_outside || !known ||
      !known->exists) {
    save_note(state);
    return;
  }
  save_unchanged_note(state);
}

}  // namespace

void save_note_debounced(app::AppState& state) {
  if (state.save_timer) state.timers->cancel(*state.save_timer);
  // A pause of debounce_delay saves; so does the oldest unsaved change growing
  // too old, or someone typing steadily would never be saved until they stop.
  std::int64_t now = state.timers->now_ms();
  if (!state.unsaved_since_ms) state.unsaved_since_ms = now;
  std::int64_t left = *state.unsaved_since_ms + state.longest_unsaved_ms - now;
  int delay = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(state.debounce_delay, left)));
  state.save_timer = state.timers->start(delay, [&state] {
    state.save_timer.reset();
    save_armed_note(state);
  });
}

void note_changed(app::AppState& state) {
  if (state.loading) return;
  ++state.text_changes;
  state.unsaved_changes = true;
  save_note_debounced(state);
}

void save_note(app::AppState& state) {
  if (state.note_deleted_outside) {
    // Another program deleted the note and its text is in the history: the file is written again only
    // when the note changes, not by a key that changed nothing.
    if (change_count(state) == state.changes_at_deletion) {
      state.unsaved_changes = false;
      state.unsaved_format_change = false;
      state.unsaved_since_ms.reset();
      return;
    }
    state.note_deleted_outside = false;
  }
  core::NoteData note;
  try {
    ++state.editor_reads;
    note = read_editor(state.editor);
  } catch (const std::exception& error) {
    core::print(core::NOTE_SAVE_FAILED, error.what());
    show_save_failure(state, core::Error{core::NO_CODE, error.what()});
    return;
  }
  // From here the editor's content is on its way to the file; a failure puts the flags back.
  state.unsaved_changes = false;
  state.unsaved_format_change = false;
  state.unsaved_since_ms.reset();

  core::SaveJob job;
  job.note = std::move(note);
  job.path = state.filepath;
  job.before_write.push_back(data_dir_step(*state.disk, state.data_dir));
  if (state.note_file_unreadable) {
    job.before_write.push_back(unreadable_copy_step(*state.disk, state.filepath));
    state.note_file_unreadable = false;
  }
  job.before_replace.push_back(conflict_copy_step(*state.disk, state.data_dir, state.filepath, state.note_identity));
  for (core::SaveStep& step : snapshot_steps(*state.disk, state.data_dir, state.filepath, state.force_snapshot))
    job.before_write.push_back(std::move(step));
  state.force_snapshot = false;
  job.after_write = [known = state.note_identity](const core::SaveResult& result) { known->set(result.written); };

  if (state.writer) {
    state.writer->submit(std::move(job));
    return;
  }
  finish_save(state, core::run_save_job(*state.disk, job));
}

void prune_earlier_versions(app::AppState& state) {
  core::SaveJob job;
  job.before_write.push_back(prune_step(*state.disk, state.data_dir, nullptr));
  if (state.writer) {
    state.writer->submit(std::move(job));
    return;
  }
  finish_save(state, core::run_save_job(*state.disk, job));
}

void finish_background_saves(app::AppState& state) {
  if (!state.writer) return;
  std::vector<core::SaveResult> results = state.writer->take_results();
  for (const core::SaveResult& result : results) finish_save(state, result);
  // A change another program made while the save was being written was left for now.
  if (!results.empty()) check_outside_change(state);
}

void enable_background_saves(app::AppState& state) {
  state.writer_watch.reset();  // it borrows the old writer's descriptor
  state.writer = std::make_unique<core::SaveWriter>(core::real_env());
  if (state.writer->wake_fd() >= 0)
    state.writer_watch = std::make_unique<tk::FdWatch>(state.writer->wake_fd(), [&state] { finish_background_saves(state); });
}

namespace {

/// Looks at the note file once a second while its folder cannot be watched, and watches it again once
/// the folder is back (the next save makes it again).
void poll_note_file(app::AppState& state) {
  if (state.watch_poll_timer) state.timers->cancel(*state.watch_poll_timer);
  state.watch_poll_timer = state.timers->start(WATCH_POLL_MS, [&state] {
    state.watch_poll_timer.reset();
    if (state.disk->kind(state.data_dir) == core::FileKind::directory) watch_note_file(state);
    if (!state.note_watch) poll_note_file(state);
    check_outside_change(state);
  });
}

}  // namespace

void watch_note_file(app::AppState& state) {
  // The watch borrows the file watch's descriptor: it goes first.
  state.note_watch_fd.reset();
  std::string err;
  state.note_watch = core::FileWatch::start(state.filepath, &err);
  // Without a watch (no inotify, or no folder) outside changes are looked for once a second; and the
  // next save keeps the other program's version first, whatever the timing.
  if (!state.note_watch) {
    poll_note_file(state);
    return;
  }
  if (state.watch_poll_timer) state.timers->cancel(*state.watch_poll_timer);
  state.watch_poll_timer.reset();
  state.note_watch_fd = std::make_unique<tk::FdWatch>(state.note_watch->fd(), [&state] {
    bool touched = false;
    std::string ignored;
    if (!state.note_watch->drain(&touched, &ignored)) {
      // The data directory itself went away (moved, deleted): the watch ends here (a handler may end its
      // own watch), and the note is looked at once a second instead.
      state.note_watch_fd.reset();
      state.note_watch.reset();
      poll_note_file(state);
      return;
    }
    if (!touched) return;
    // Writers often replace a file in several steps; one reload after they settle.
    if (state.reload_timer) state.timers->cancel(*state.reload_timer);
    state.reload_timer = state.timers->start(OUTSIDE_CHANGE_SETTLE_MS, [&state] {
      state.reload_timer.reset();
      check_outside_change(state);
    });
  });
}

void wait_for_saves(app::AppState& state) {
  if (!state.writer) return;
  state.writer->wait_idle();
  finish_background_saves(state);
}

void load_note(app::AppState& state, const std::optional<std::string>& path) {
  const std::string& source = path ? *path : state.filepath;
  bool own_file = source == state.filepath;
  try {
    // What the program saw of its note file; a different file later is another program's.
    if (own_file) state.note_identity->set(core::identify(*state.disk, state.filepath));
    if (state.disk->kind(source) == core::FileKind::missing) {
      migrate_legacy_note(state);
      return;
    }
    // The note file counts as unreadable until its load completes.
    if (own_file) state.note_file_unreadable = true;
    std::string bytes;
    core::Error reason;
    if (!state.disk->read_file(source, &bytes, &reason)) {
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
        apply_plan(state, plan);
        if (!own_file) loaded_other_file(state);
        core::print(core::NOTE_LOAD_FAILED, plan.error);
        return;
      case core::NoteReadStatus::ok:
        break;
    }
    apply_plan(state, plan);
    if (own_file) state.note_file_unreadable = false;
    if (!own_file) loaded_other_file(state);
    core::print(core::NOTE_LOADED, source);
  } catch (const std::exception& error) {
    core::print(core::NOTE_LOAD_FAILED, error.what());
  }
}

bool holds_unsaved_work(const app::AppState& state) {
  // A save armed by a key that changed nothing is no unsaved work: it writes the file's own bytes again.
  return holds_unsaved_edits(state) || (state.writer && !state.writer->idle());
}

void reload_note(app::AppState& state) {
  try {
    core::FileIdentity identity = core::identify(*state.disk, state.filepath);
    // A note that vanished or cannot be read is left alone; the next save writes it again.
    if (state.disk->kind(state.filepath) != core::FileKind::file) return;
    std::string bytes;
    core::Error reason;
    if (!state.disk->read_file(state.filepath, &bytes, &reason)) return;
    core::NotePlan plan = core::read_note_json(bytes);
    if (plan.status != core::NoteReadStatus::ok) return;
    std::string cursor = widgets::editor_insert_mark(state.editor);
    apply_plan(state, plan);
    // The editor now holds the file as it is: a save armed by a key that changed nothing is owed no more.
    if (state.save_timer && !holds_unsaved_edits(state)) {
      state.timers->cancel(*state.save_timer);
      state.save_timer.reset();
      state.unsaved_since_ms.reset();
    }
    // Tk puts a position past the end of its line or of the text at that end.
    widgets::editor_set_insert(state.editor, cursor);
    state.note_identity->set(identity);
    state.note_file_unreadable = false;
    state.force_snapshot = true;
    core::print(core::NOTE_RELOADED, state.filepath);
  } catch (const std::exception& error) {
    core::print(core::NOTE_LOAD_FAILED, error.what());
  }
}

namespace {

/// Another program deleted the note file while the editor holds the note: the editor's note goes to the
/// history at once, and the file is written again only when the note changes.
void note_file_deleted(app::AppState& state) {
  // A data directory that went as a whole (moved away) took the note with it; the next save makes it again.
  if (state.disk->kind(state.data_dir) != core::FileKind::directory) return;
  state.note_identity->set(core::FileIdentity{});
  std::string path;
  core::Error err;
  try {
    if (!core::keep_as_snapshot(*state.disk, state.data_dir, core::write_note_json(read_editor(state.editor)),
                                std::time(nullptr), state.filepath, &path, &err)) {
      // Not kept in the history: the note file is written again at once instead.
      core::print(core::SNAPSHOT_FAILED, err.text);
      save_note(state);
      return;
    }
  } catch (const std::exception& error) {
    core::print(core::SNAPSHOT_FAILED, error.what());
    return;
  }
  state.note_deleted_outside = true;
  state.changes_at_deletion = change_count(state);
  try {
    widgets::show_banner(state.interp, state.window.save_banner, state.window.toolbar,
                         "The note file was deleted by another program; your text is kept in Earlier versions.");
  } catch (const std::exception&) {
    // The window is going away.
  }
}

}  // namespace

void check_outside_change(app::AppState& state) {
  std::optional<core::FileIdentity> known = state.note_identity->get();
  if (!known) return;
  core::FileIdentity now = core::identify(*state.disk, state.filepath);
  if (!now.exists) {
    if (known->exists && !holds_unsaved_edits(state)) note_file_deleted(state);
    return;
  }
  if (core::same_identity(now, *known)) return;
  // With unsaved work in the editor the next save keeps the other program's
  // version beside the note first; without, the editor takes the new version.
  if (holds_unsaved_work(state)) return;
  reload_note(state);
}

bool save_pending_changes(app::AppState& state) {
  bool pending = state.save_timer && state.timers->cancel(*state.save_timer);
  state.save_timer.reset();
  if (holds_unsaved_edits(state))
    save_note(state);
  else if (pending)
    save_armed_note(state);
  wait_for_saves(state);
  return !holds_unsaved_edits(state);
}

bool keep_editor_note(app::AppState& state, core::Error* err) {
  if (state.loaded_other_file && change_count(state) == state.changes_at_other_load) {
    // A note loaded from another file and not changed since: that file still holds it.
    if (state.save_timer) state.timers->cancel(*state.save_timer);
    state.save_timer.reset();
    wait_for_saves(state);
    return true;
  }
  if (save_pending_changes(state)) return true;
  // The save failed: the editor's note is kept in the history instead, where Earlier versions shows it.
  std::string path;
  try {
    return core::keep_as_snapshot(*state.disk, state.data_dir, core::write_note_json(read_editor(state.editor)),
                                  std::time(nullptr), state.filepath, &path, err);
  } catch (const std::exception& error) {
    *err = core::Error{core::NO_CODE, error.what()};
    return false;
  }
}

void refuse_load(app::AppState& state, const core::Error& err) {
  core::print(core::LOAD_REFUSED, err.text);
  try {
    widgets::show_banner(state.interp, state.window.save_banner, state.window.toolbar,
                         "Not loaded: your unsaved text could not be kept (" + plain_reason(err) + "). It is still here.");
  } catch (const std::exception&) {
    // The window is going away: the console line has said it.
  }
}

bool load_other_note(app::AppState& state, const std::string& path) {
  core::Error err;
  if (!keep_editor_note(state, &err)) {
    refuse_load(state, err);
    return false;
  }
  load_note(state, path);
  // The version this load replaces on disk goes to the history with the next save.
  state.force_snapshot = true;
  return true;
}

bool flush_for_close(app::AppState& state) {
  if (save_pending_changes(state)) return true;
  // The note file cannot take the editor's note: it is kept as a note file of its own where one can be made.
  std::string bytes;
  try {
    bytes = core::write_note_json(read_editor(state.editor));
  } catch (const std::exception& error) {
    core::print(core::UNSAVED_NOTE_LOST, error.what());
    state.exit_status = 1;
    return false;
  }
  std::vector<std::string> dirs = state.unsaved_note_dirs;
  if (dirs.empty()) dirs.push_back(state.data_dir);
  std::string path;
  core::Error err;
  if (!core::keep_unsaved_note(*state.disk, dirs, bytes, std::time(nullptr), state.filepath, &path, &err)) {
    core::print(core::UNSAVED_NOTE_LOST, err.text);
    state.exit_status = 1;
    return false;
  }
  core::print(core::UNSAVED_NOTE_KEPT, path);
  // Kept: a second close (a signal after the window's own) has nothing more to do.
  state.unsaved_changes = false;
  state.unsaved_format_change = false;
  state.loaded_other_file = false;
  state.unsaved_since_ms.reset();
  return true;
}

}  // namespace storage
