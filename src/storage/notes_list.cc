#include "storage/notes_list.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/data_files.h"
#include "core/note_file.h"
#include "tk/call.h"
#include "widgets/contrast.h"
#include "widgets/flat_button.h"
#include "widgets/label.h"
#include "widgets/style.h"

namespace storage {

namespace {

constexpr std::string_view NOTE_SUFFIX = core::NOTE_FILE_EXTENSION;
constexpr const char* HEADING_FONT = "Helvetica 20 bold";

/// One listed entry and its modification time.
struct ListedEntry {
  std::string name;
  std::int64_t modified_ns;
};

/// Lists the data directory's ".json" entries, newest first; ties keep the listing order.
bool list_notes_newest_first(app::AppState& state, std::vector<std::string>* sorted, std::string* err) {
  std::vector<std::string> names;
  core::Error reason;
  if (!state.env->disk().list_dir(state.data_dir, &names, &reason)) {
    *err = core::with_path(reason.text, state.data_dir);
    return false;
  }
  std::vector<ListedEntry> entries;
  for (const std::string& name : names) {
    if (!name.ends_with(NOTE_SUFFIX)) continue;
    std::string full_path = core::join_path(state.data_dir, name);
    std::int64_t modified_ns = 0;
    if (!state.env->disk().modification_time(full_path, &modified_ns, &reason)) {
      *err = core::with_path(reason.text, full_path);
      return false;
    }
    entries.push_back({name, modified_ns});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ListedEntry& a, const ListedEntry& b) { return a.modified_ns > b.modified_ns; });
  sorted->clear();
  sorted->reserve(entries.size());
  for (ListedEntry& entry : entries) sorted->push_back(std::move(entry.name));
  return true;
}

/// Returns the file name with every ".json" removed, scanning once from the left.
std::string entry_label(const std::string& name) {
  std::string label;
  size_t from = 0;
  for (size_t at = name.find(NOTE_SUFFIX); at != std::string::npos; at = name.find(NOTE_SUFFIX, from)) {
    label.append(name, from, at - from);
    from = at + NOTE_SUFFIX.size();
  }
  label.append(name, from);
  return label;
}

/// Destroys every widget inside the list.
void destroy_content(app::AppState& state) {
  const std::string& inner = state.window.notes_list_main_frame.inner;
  for (const std::string& child : tk::call_list(state.interp, {"winfo", "children", inner}))
    tk::call(state.interp, {"destroy", child});
}

/// Adds the "Your Notes" heading at the top of the list.
void add_heading(app::AppState& state) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  std::string heading = frame.inner + ".heading";
  widgets::create_label(state.interp, heading, "Your Notes", widgets::DEFAULT_TEXT_COLOR, HEADING_FONT);
  widgets::use_readable_text(state.interp, heading);
  tk::call(state.interp, {"pack", heading, "-pady", tk::make_list({10, 15})});
  widgets::scroll_with_wheel(state.interp, frame, heading);
}

/// Adds the line that stands for an empty list.
void add_empty_label(app::AppState& state) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  std::string empty = frame.inner + ".empty";
  widgets::create_label(state.interp, empty, "No notes found.", widgets::EMPTY_LIST_TEXT_COLOR);
  tk::call(state.interp, {"pack", empty, "-pady", 5});
  widgets::scroll_with_wheel(state.interp, frame, empty);
}

/// Adds the button that loads one entry; buttons are numbered, never named after their file.
void add_entry_button(app::AppState& state, int number, const std::string& name) {
  const widgets::ScrollFrame& frame = state.window.notes_list_main_frame;
  std::string button = frame.inner + ".note" + std::to_string(number);
  widgets::FlatButtonSpec spec;
  spec.text = entry_label(core::readable_utf8(name));
  std::string path = core::join_path(state.data_dir, name);
  if (!core::is_valid_utf8(path)) {
    std::string carried = tk::text_of(tk::make_string(path));
    state.notes_list_raw_paths[carried] = path;
    path = carried;
  }
  spec.command = {std::string(LOAD_COMMAND), path};
  spec.hover_color = std::string(widgets::DEFAULT_HOVER_COLOR);
  spec.transparent = true;
  spec.anchor = "w";
  widgets::create_flat_button(state.interp, button, spec);
  widgets::use_readable_text(state.interp, button);
  tk::call(state.interp, {"pack", button, "-fill", "x", "-pady", 2, "-padx", 10});
  widgets::scroll_with_wheel(state.interp, frame, button);
}

}  // namespace

bool populate_notes_list_frame(app::AppState& state, std::string* err) {
  // Listed before anything is destroyed, so a failed listing leaves the old content in place.
  std::vector<std::string> names;
  if (!list_notes_newest_first(state, &names, err)) return false;
  try {
    destroy_content(state);
    state.notes_list_raw_paths.clear();
    add_heading(state);
    if (names.empty()) {
      add_empty_label(state);
      return true;
    }
    for (size_t i = 0; i < names.size(); ++i) add_entry_button(state, static_cast<int>(i + 1), names[i]);
  } catch (const std::exception& error) {
    *err = error.what();
    return false;
  }
  return true;
}

}  // namespace storage
