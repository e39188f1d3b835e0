#include "storage/note_store.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <unordered_set>

#include "core/atomic_write.h"
#include "core/console.h"
#include "core/format_kinds.h"
#include "core/note_file.h"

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
  for (widgets::TagSpans& tag : widgets::editor_tag_spans(editor, FORMAT_PREFIX)) {
    const core::FormatKind* kind = core::kind_of_tag(tag.tag);
    if (kind == nullptr || tag.spans.empty()) continue;
    note.formatting.push_back(core::FormatEntry{std::string(kind->name), std::move(tag.spans)});
  }
  return note;
}

std::string local_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
  return text;
}

/// Copies a note file that failed to load before a save overwrites it; `copy` is set when one was made.
bool keep_unreadable_copy(app::AppState& state, std::string* copy, std::string* err) {
  if (state.disk->kind(state.filepath) != core::FileKind::file) return true;
  std::string bytes;
  std::string reason;
  if (!state.disk->read_file(state.filepath, &bytes, &reason)) {
    *err = core::with_path(reason, state.filepath);
    return false;
  }
  std::string path = state.filepath + ".unreadable-" + local_timestamp();
  if (!core::write_file_atomic(*state.disk, path, bytes, err)) return false;
  *copy = path;
  return true;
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

/// The load-time style of a stored type: the kind's shared named font or its decoration; none for other types.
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

/// Reads the plain-text note of the older layout while no note file exists; false with `err` on failure.
bool read_legacy_note(app::AppState& state, const std::string& legacy, std::string* text, std::string* err) {
  std::string bytes;
  std::string reason;
  if (!state.disk->read_file(legacy, &bytes, &reason)) {
    *err = core::with_path(reason, legacy);
    return false;
  }
  if (!core::is_valid_utf8(bytes)) {
    *err = core::with_path("the file is not valid UTF-8 text", legacy);
    return false;
  }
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

/// Puts the plan's text and tags into the editor. Tk failures escape as tk::TclError.
void apply_plan(app::AppState& state, const core::NotePlan& plan) {
  LoadingScope loading(state);
  if (plan.status == core::NoteReadStatus::not_object) {
    widgets::editor_delete(state.editor, {"1.0", "end"});
    return;
  }
  widgets::editor_replace_text(state.editor, plan.content, FORMAT_PREFIX);
  std::vector<std::string> names = widgets::editor_tag_names(state.editor);
  std::unordered_set<std::string> existing(names.begin(), names.end());
  for (const core::PlannedRange& range : plan.ranges) {
    std::string name = core::format_tag_name(range.type ? *range.type : UNTYPED, range.start, range.end);
    if (existing.insert(name).second) widgets::editor_style_tag(state.editor, name, load_style(range.type));
    widgets::editor_add_tag(state.editor, name, {{range.start, range.end}});
  }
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
    save_note(state);
  });
}

void note_changed(app::AppState& state) {
  if (state.loading) return;
  save_note_debounced(state);
}

void save_note(app::AppState& state) {
  try {
    core::NoteData note = read_editor(state.editor);
    std::string bytes = core::write_note_json(note);
    std::string err;
    if (state.note_file_unreadable) {
      std::string copy;
      if (!keep_unreadable_copy(state, &copy, &err)) {
        core::print(core::NOTE_SAVE_FAILED, err);
        return;
      }
      if (!copy.empty()) core::print(core::UNREADABLE_NOTE_KEPT, copy);
      state.note_file_unreadable = false;
    }
    if (!core::write_file_atomic(*state.disk, state.filepath, bytes, &err)) {
      core::print(core::NOTE_SAVE_FAILED, err);
      return;
    }
    state.unsaved_format_change = false;
    state.unsaved_since_ms.reset();
    core::print(core::NOTE_SAVED, state.filepath);
  } catch (const std::exception& error) {
    core::print(core::NOTE_SAVE_FAILED, error.what());
  }
}

void load_note(app::AppState& state, const std::optional<std::string>& path) {
  const std::string& source = path ? *path : state.filepath;
  bool own_file = source == state.filepath;
  try {
    if (state.disk->kind(source) == core::FileKind::missing) {
      migrate_legacy_note(state);
      return;
    }
    // The note file counts as unreadable until its load completes.
    if (own_file) state.note_file_unreadable = true;
    std::string bytes;
    std::string reason;
    if (!state.disk->read_file(source, &bytes, &reason)) {
      core::print(core::NOTE_LOAD_FAILED, core::with_path(reason, source));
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
        core::print(core::NOTE_LOAD_FAILED, plan.error);
        return;
      case core::NoteReadStatus::ok:
        break;
    }
    apply_plan(state, plan);
    if (own_file) state.note_file_unreadable = false;
    core::print(core::NOTE_LOADED, source);
  } catch (const std::exception& error) {
    core::print(core::NOTE_LOAD_FAILED, error.what());
  }
}

void save_pending_changes(app::AppState& state) {
  bool pending = state.save_timer && state.timers->cancel(*state.save_timer);
  state.save_timer.reset();
  if (pending || state.unsaved_format_change) save_note(state);
}

}  // namespace storage
