// The editor's change record: every load into the main editor and every change of its note,
// counted. Editing says here that something changed; what that means for saving is the listener's
// business (the note session), never editing's.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace app {

/// What changed in the editor.
enum class EditorChange {
  text,    // its text (typing, a paste, a drop, an undone or redone text step)
  format,  // one of its format tags (a toggle, an undone or redone format step)
};

/// Counts the editor's loads and changes and tells one listener of each change. Owned by the
/// application state; UI thread only.
class EditorChanges {
 public:
  /// Told of each change once it is counted.
  using Listener = std::function<void(EditorChange)>;

  /// Makes `listener` the one listener (an empty one takes it away).
  void listen(Listener listener) { listener_ = std::move(listener); }

  /// The editor's text changed. A load's own changes are no edits: ignored while a load runs.
  void text_changed() {
    if (loading_) return;
    ++text_changes_;
    tell(EditorChange::text);
  }

  /// A format tag of the note changed.
  void format_changed() {
    ++format_changes_;
    tell(EditorChange::format);
  }

  /// A load starts filling the editor: until end_load its changes are no edits, and undo never
  /// reaches back past it.
  void begin_load() {
    loading_ = true;
    ++loads_;
  }
  /// The load that began last is done: tells the load listener.
  void end_load() {
    loading_ = false;
    if (load_listener_) load_listener_();
  }

  /// Makes `listener` the one listener told when a load is done (an empty one takes it away). It must not
  /// throw: a LoadScope ends in a destructor.
  void listen_loads(std::function<void()> listener) { load_listener_ = std::move(listener); }

  /// True while a load fills the editor.
  bool loading() const { return loading_; }
  /// Counts the loads into the editor.
  std::uint64_t loads() const { return loads_; }
  /// Counts the changes of the editor's text (a load's not included).
  std::uint64_t text_changes() const { return text_changes_; }
  /// Counts the changes of a format tag.
  std::uint64_t format_changes() const { return format_changes_; }
  /// Counts every change of the note, text and formatting: equal counts mean no change in between.
  std::uint64_t count() const { return text_changes_ + format_changes_; }

 private:
  void tell(EditorChange change) {
    if (listener_) listener_(change);
  }

  bool loading_ = false;
  std::uint64_t loads_ = 0;
  std::uint64_t text_changes_ = 0;
  std::uint64_t format_changes_ = 0;
  Listener listener_;
  std::function<void()> load_listener_;
};

/// Marks the editor as being filled by a load for as long as it lives.
class LoadScope {
 public:
  explicit LoadScope(EditorChanges& changes) : changes_(changes) { changes_.begin_load(); }
  ~LoadScope() { changes_.end_load(); }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

 private:
  EditorChanges& changes_;
};

}  // namespace app
