#include "storage/note_store.h"

#include <array>
#include <exception>
#include <memory>

#include "core/format_kinds.h"
#include "core/note_file.h"
#include "core/plain_words.h"
#include "widgets/banner.h"

namespace storage {

namespace {

// Stands for the type in the tag name of an entry without a string "type".
constexpr const char* UNTYPED = "untyped";
// Every format tag's name starts with this.
constexpr std::string_view FORMAT_PREFIX = core::FORMAT_TAG_PREFIX;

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
void apply_plan(const widgets::Editor& editor, const core::NotePlan& plan) {
  if (plan.status == core::NoteReadStatus::not_object) {
    widgets::editor_delete(editor, {"1.0", "end"});
    return;
  }
  widgets::editor_replace_text(editor, plan.content, FORMAT_PREFIX);
  const LoadStyles styles;
  widgets::TagLoader tags(editor);
  for (const core::PlannedRange& range : plan.ranges) {
    std::string name = core::format_tag_name(range.type ? *range.type : UNTYPED, range.start, range.end);
    tags.add(name, styles.of(range.type), range.start, range.end);
  }
}

/// The main editor and the banner above it, as the note session sees them.
class EditorWindow final : public NoteEditor {
 public:
  explicit EditorWindow(app::AppState& state) : state_(state) {}

  core::NoteData read_note() override { return read_editor(state_.editor); }
  void load_plan(const core::NotePlan& plan) override { apply_plan(state_.editor, plan); }
  void load_text(const std::string& text) override {
    widgets::editor_replace_text(state_.editor, text, FORMAT_PREFIX);
  }
  std::string cursor() override { return widgets::editor_insert_mark(state_.editor); }
  void set_cursor(const std::string& position) override { widgets::editor_set_insert(state_.editor, position); }
  void show_save_failure(const std::optional<core::Error>& err) override { storage::show_save_failure(state_, err); }

  void show_load_refused(const core::Error& err) override {
    try {
      widgets::show_banner(state_.interp, state_.window.save_banner, state_.window.toolbar,
                           "Not loaded: your unsaved text could not be kept (" + plain_reason(err) + "). It is still here.");
    } catch (const std::exception&) {
      // The window is going away: the console line has said it.
    }
  }

  void show_deleted_outside() override {
    try {
      widgets::show_banner(state_.interp, state_.window.save_banner, state_.window.toolbar,
                           "The note file was deleted by another program; your text is kept in Earlier versions.");
    } catch (const std::exception&) {
      // The window is going away.
    }
  }

 private:
  app::AppState& state_;
};

}  // namespace

std::unique_ptr<NoteEditor> editor_window(app::AppState& state) { return std::make_unique<EditorWindow>(state); }

void save_note_debounced(app::AppState& state) { state.session->save_debounced(); }

void note_changed(app::AppState& state) { state.session->changed(); }

void save_note(app::AppState& state) { state.session->save(); }

void load_note(app::AppState& state, const std::optional<std::string>& path) { state.session->load(path); }

void prune_earlier_versions(app::AppState& state) { state.session->prune_earlier_versions(); }

void export_note(app::AppState& state, const std::string& path, core::Paper paper) {
  state.session->export_note(path, paper);
}

void finish_background_saves(app::AppState& state) { state.session->finish_background_saves(); }

void enable_background_saves(app::AppState& state) { state.session->enable_background_saves(); }

void watch_note_file(app::AppState& state) { state.session->watch_note_file(); }

void wait_for_saves(app::AppState& state) { state.session->wait_for_saves(); }

bool holds_unsaved_work(const app::AppState& state) { return state.session->holds_unsaved_work(); }

void reload_note(app::AppState& state) { state.session->reload(); }

void check_outside_change(app::AppState& state) { state.session->check_outside_change(); }

bool save_pending_changes(app::AppState& state) { return state.session->save_now(); }

bool keep_editor_note(app::AppState& state, core::Error* err) { return state.session->keep_editor_note(err); }

void refuse_load(app::AppState& state, const core::Error& err) { state.session->refuse_load(err); }

bool load_other_note(app::AppState& state, const std::string& path) { return state.session->load_other_note(path); }

bool flush_for_close(app::AppState& state) {
  if (state.session->flush_for_close()) return true;
  state.exit_status = 1;
  return false;
}

}  // namespace storage
