#include "storage/note_store.h"

#include <ctime>
#include <exception>
#include <unordered_set>

#include "app/console.h"
#include "editing/format_kinds.h"
#include "storage/atomic_write.h"
#include "storage/note_file.h"
#include "tk/call.h"

namespace storage {

namespace {

// Stands for the type in the tag name of an entry without a string "type".
constexpr const char* UNTYPED = "untyped";

NoteData read_editor(app::AppState& state) {
  NoteData note;
  note.content = tk::call(state.interp, {state.textbox, "get", "1.0", "end"});
  for (const std::string& tag : tk::call_list(state.interp, {state.textbox, "tag", "names"})) {
    if (!editing::is_format_tag(tag)) continue;
    const editing::FormatKind* kind = editing::kind_of_tag(tag);
    if (kind == nullptr) continue;
    std::vector<std::string> bounds = tk::call_list(state.interp, {state.textbox, "tag", "ranges", tag});
    if (bounds.empty()) continue;
    FormatEntry entry{std::string(kind->name), {}};
    for (size_t i = 0; i + 1 < bounds.size(); i += 2) entry.ranges.emplace_back(bounds[i], bounds[i + 1]);
    note.formatting.push_back(std::move(entry));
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

// Copies a note file that failed to load before a save overwrites it.
bool keep_unreadable_copy(app::AppState& state, std::string* err) {
  if (state.disk->kind(state.filepath) != FileKind::file) return true;
  std::string bytes;
  std::string reason;
  if (!state.disk->read_file(state.filepath, &bytes, &reason)) {
    *err = with_path(reason, state.filepath);
    return false;
  }
  std::string copy = state.filepath + ".unreadable-" + local_timestamp();
  if (!write_file_atomic(*state.disk, copy, bytes, err)) return false;
  console::print_line("Kept a copy of the unreadable note file at: " + copy);
  return true;
}

void empty_editor(app::AppState& state) { tk::call(state.interp, {state.textbox, "delete", "1.0", "end"}); }

void insert_text(app::AppState& state, const std::string& text) {
  tk::call(state.interp, {state.textbox, "insert", "1.0", text});
}

// Loads the plain-text note of the older layout while no note file exists.
void migrate_legacy_note(app::AppState& state) {
  std::string legacy = join_path(state.data_dir, "notes.txt");
  if (state.disk->kind(legacy) == FileKind::missing) return;
  std::string bytes;
  std::string reason;
  if (!state.disk->read_file(legacy, &bytes, &reason)) {
    console::print_line("Error loading note: " + with_path(reason, legacy));
    return;
  }
  if (!is_valid_utf8(bytes)) {
    console::print_line("Error loading note: " + with_path("the file is not valid UTF-8 text", legacy));
    return;
  }
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(bytes[i]);
    }
  }
  empty_editor(state);
  insert_text(state, text);
  tk::call(state.interp, {state.textbox, "edit", "reset"});
  console::print_line("Migrated from old note format: " + legacy);
}

// Puts the plan's text and tags into the editor; returns false after printing a failure.
bool apply_plan(app::AppState& state, const NotePlan& plan) {
  empty_editor(state);
  if (plan.status == NoteReadStatus::not_object) {
    console::print_line("Error loading note: " + plan.error);
    return false;
  }
  // Format tags are stripped while the editor is empty: its closing newline is
  // then the only character a tag can still be on, and inserted text takes no
  // tags from an empty editor.
  for (const std::string& tag : tk::call_list(state.interp, {state.textbox, "tag", "names", "1.0"}))
    if (editing::is_format_tag(tag)) tk::call(state.interp, {state.textbox, "tag", "remove", tag, "1.0", "end"});
  std::vector<std::string> names = tk::call_list(state.interp, {state.textbox, "tag", "names"});
  std::unordered_set<std::string> existing(names.begin(), names.end());

  // The editor supplies the final newline itself, so the stored one is not inserted again.
  std::string content = plan.content;
  if (!content.empty() && content.back() == '\n') content.pop_back();
  insert_text(state, content);

  for (const PlannedRange& range : plan.ranges) {
    std::string name = format_tag_name(range.type ? *range.type : UNTYPED, range.start, range.end);
    if (existing.insert(name).second) {
      const editing::FormatKind* kind = range.type ? editing::find_kind(*range.type) : nullptr;
      if (kind != nullptr && !kind->load_font.empty())
        tk::call(state.interp, {state.textbox, "tag", "configure", name, "-font", kind->load_font});
      else if (kind != nullptr && !kind->decoration.empty())
        tk::call(state.interp, {state.textbox, "tag", "configure", name, kind->decoration, 1});
      else
        tk::call(state.interp, {state.textbox, "tag", "configure", name});
    }
    tk::call(state.interp, {state.textbox, "tag", "add", name, range.start, range.end});
  }
  tk::call(state.interp, {state.textbox, "edit", "reset"});
  if (plan.status == NoteReadStatus::bad_shape) {
    console::print_line("Error loading note: " + plan.error);
    return false;
  }
  return true;
}

}  // namespace

void save_note_debounced(app::AppState& state) {
  if (state.save_timer) tk::cancel_timer(*state.save_timer);
  state.save_timer = tk::start_timer(state.debounce_delay, [&state] {
    state.save_timer.reset();
    save_note(state);
  });
}

void save_note(app::AppState& state) {
  try {
    NoteData note = read_editor(state);
    std::string bytes = write_note_json(note);
    std::string err;
    if (state.note_file_unreadable) {
      if (!keep_unreadable_copy(state, &err)) {
        console::print_line("Error saving note: " + err);
        return;
      }
      state.note_file_unreadable = false;
    }
    if (!write_file_atomic(*state.disk, state.filepath, bytes, &err)) {
      console::print_line("Error saving note: " + err);
      return;
    }
    state.unsaved_format_change = false;
    console::print_line("Notes with formatting saved to: " + state.filepath);
  } catch (const std::exception& error) {
    console::print_line(std::string("Error saving note: ") + error.what());
  }
}

void load_note(app::AppState& state, const std::optional<std::string>& path) {
  const std::string& source = path ? *path : state.filepath;
  bool own_file = source == state.filepath;
  try {
    if (state.disk->kind(source) == FileKind::missing) {
      migrate_legacy_note(state);
      return;
    }
    // The note file counts as unreadable until its load completes.
    if (own_file) state.note_file_unreadable = true;
    std::string bytes;
    std::string reason;
    if (!state.disk->read_file(source, &bytes, &reason)) {
      console::print_line("Error loading note: " + with_path(reason, source));
      return;
    }
    NotePlan plan = read_note_json(bytes);
    if (plan.status == NoteReadStatus::invalid_json) {
      console::print_line("Error decoding JSON file. The file might be corrupted.");
      return;
    }
    if (plan.status == NoteReadStatus::unreadable) {
      console::print_line("Error loading note: " + with_path(plan.error, source));
      return;
    }
    if (!apply_plan(state, plan)) return;
    if (own_file) state.note_file_unreadable = false;
    console::print_line("Note loaded with formatting from: " + source);
  } catch (const std::exception& error) {
    console::print_line(std::string("Error loading note: ") + error.what());
  }
}

void save_pending_changes(app::AppState& state) {
  bool pending = state.save_timer && tk::cancel_timer(*state.save_timer);
  state.save_timer.reset();
  if (pending || state.unsaved_format_change) save_note(state);
}

}  // namespace storage
